// The point-in-triangle test that the geometry built-ins and vector sprites' triangle
// masks share.
#pragma once

// Barycentric test in double precision: the edges from the first vertex count as
// inside, the edge between the second and third as outside; a degenerate triangle
// holds no point.
inline bool Point_In_Triangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double e0x = x3 - x1, e0y = y3 - y1;
    const double e1x = x2 - x1, e1y = y2 - y1;
    const double wx = px - x1, wy = py - y1;
    const double d00 = e0x * e0x + e0y * e0y;
    const double d01 = e0x * e1x + e0y * e1y;
    const double d02 = e0x * wx + e0y * wy;
    const double d11 = e1x * e1x + e1y * e1y;
    const double d12 = e1x * wx + e1y * wy;
    const double denominator = d00 * d11 - d01 * d01;
    if (denominator == 0.0) return false;
    const double k = 1.0 / denominator;
    const double u = (d11 * d02 - d01 * d12) * k;
    const double v = (d00 * d12 - d01 * d02) * k;
    return u >= 0.0 && v >= 0.0 && u + v < 1.0;
}
