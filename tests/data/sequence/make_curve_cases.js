// Writes curve_cases.inc: reference points of Bezier and smooth animation-curve
// channels, for tests/sequence/anim_curve_test.cpp.
//
// Run from this folder with the two npm packages installed next to it (or on
// NODE_PATH):  npm install bezier-js curve-interpolator
//              node make_curve_cases.js > curve_cases.inc
//
// Bezier channels: bezier-js's cubic through P, P + out-handle, Q + in-handle, Q at
// t = j / (2 * iterations). Smooth channels: curve-interpolator's centripetal
// Catmull-Rom (alpha 0.5, tension 0) segment through four neighbouring points at
// u = j / iterations, on values scaled to (v - min) / max(max - min, 1) and scaled
// back (the range's top never below the smallest positive float). Only segments with a real point on either side are listed: the end segments
// lean on copies of the end points, which the reference spreads differently.
const { Bezier } = require("bezier-js");
const { calculateCoefficients, valueAtT } = require("curve-interpolator");

// type 1 smooth, 2 Bezier; points {x, value, in-x, in-value, out-x, out-value}
const channels = [
  { type: 2, it: 16, pts: [[0, 0, 0, 0, 0.2, 0.5], [0.5, 1, -0.1, 0.3, 0.1, -0.3], [1, 0.25, -0.25, 0, 0, 0]] },
  { type: 2, it: 5, pts: [[0, 10, 0, 0, 0.3, 40], [1, -20, -0.4, 25, 0, 0]] },
  { type: 2, it: 3, pts: [[0.1, 2, 0, 0, 0.05, 1], [0.4, -1, -0.05, 0.5, 0.1, 0], [0.7, 3, -0.1, -2, 0.1, 2], [0.95, 0, -0.1, 1, 0, 0]] },
  { type: 1, it: 16, pts: [[0, 0], [0.25, 0.8], [0.5, 0.1], [0.75, 0.9], [1, 0.3]] },
  { type: 1, it: 8, pts: [[0, 0], [0.2, 40], [0.45, -25], [0.7, 60], [1, 5]] },
  { type: 1, it: 12, pts: [[0, -3], [0.3, -7], [0.6, -2], [0.8, -9], [1, -4]] },
  { type: 1, it: 4, pts: [[0, 0.5], [0.1, 0.55], [0.5, 0.2], [0.6, 0.9], [0.9, 0.85], [1, 0.1]] },
];

const f = (v) => (Object.is(v, -0) ? "0.0" : v.toPrecision(9)) + "f";
const lines = [];
const refs = [];
let first = 0;
channels.forEach((c, ci) => {
  const pts = c.pts.map((p) => [p[0], p[1], p[2] || 0, p[3] || 0, p[4] || 0, p[5] || 0]);
  lines.push(`    {${c.type}, ${c.it}, ${first}, ${pts.length}},`);
  first += pts.length;
  if (c.type === 2) {
    const m = 2 * c.it;
    for (let i = 0; i + 1 < pts.length; i++) {
      const P = pts[i], Q = pts[i + 1];
      const b = new Bezier(P[0], P[1], P[0] + P[4], P[1] + P[5], Q[0] + Q[2], Q[1] + Q[3], Q[0], Q[1]);
      for (let j = 0; j < m; j++) {
        const p = b.get(j / m);
        refs.push(`    {${ci}, ${i * m + j}, ${f(p.x)}, ${f(p.y)}},`);
      }
    }
  } else {
    const vals = pts.map((p) => p[1]);
    // The range's top starts at the smallest positive float, not at -Infinity: an
    // all-negative channel is measured up to that number (the runtime's rule).
    let lo = Infinity, hi = 1.17549435e-38;
    for (const v of vals) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    const scale = Math.max(hi - lo, 1);
    const s = pts.map((p) => [p[0], (p[1] - lo) / scale]);
    for (let i = 1; i + 2 < pts.length; i++) {
      const co = calculateCoefficients(s[i - 1], s[i], s[i + 1], s[i + 2], { tension: 0, alpha: 0.5 });
      for (let j = 0; j < c.it; j++) {
        const u = j / c.it;
        refs.push(`    {${ci}, ${i * c.it + j}, ${f(valueAtT(u, co[0]))}, ${f(valueAtT(u, co[1]) * scale + lo)}},`);
      }
    }
  }
});

const out = [];
out.push("// Made by make_curve_cases.js (bezier-js, curve-interpolator); do not edit.");
out.push("// Channels: type, iterations, first point, point count.");
out.push("static const CurveChannelCase kCurveChannels[] = {");
out.push(...lines);
out.push("};");
out.push("// Points: x, value, in-handle x and value, out-handle x and value.");
out.push("static const float kCurvePoints[][6] = {");
channels.forEach((c) => c.pts.forEach((p) => {
  const q = [p[0], p[1], p[2] || 0, p[3] || 0, p[4] || 0, p[5] || 0];
  out.push(`    {${q.map(f).join(", ")}},`);
}));
out.push("};");
out.push("// Reference points: channel, cached point index, x, value.");
out.push("static const CurveReference kCurveReferences[] = {");
out.push(...refs);
out.push("};");
console.log(out.join("\n"));
