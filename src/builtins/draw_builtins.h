// Primitive drawing built-ins: points, lines, rectangles, rounded rectangles,
// triangles, circles, ellipses, arrows, buttons, health bars, paths, the circle
// precision and script-built primitives. They only convert their arguments; the
// drawing front end keeps the colour, alpha, precision and the primitive builder.
#pragma once

// Registers every drawing built-in of the graphics area: primitives, colour and
// drawing state, sprite drawing, text, font and texture rows, in that order.
void InitDrawingFunctions();

void InitPrimitiveDrawFunctions();
