// Writes js_conversions.inc: what Node.js says about script value conversions and
// comparisons, for tests/core/js_conversions_test.cpp.
//
// Run from this folder: node make_js_conversions.js > js_conversions.inc
// With --all nothing is left out (to see every difference the runtime makes).
//
// The table holds values (texts, numbers, booleans, null, undefined) with Number(v)
// and String(v), and, over a smaller set of them, the matrices of x == y, x === y,
// x < y and Object.is(x, y).
//
// The runtime departs from ECMAScript on purpose in the places below. Those results
// are left out ("checkNumber" 0, "checkString" 0, or "-" in a matrix); the C++ test
// checks the runtime's own answers for them in its table of edge cases.
//   Number(v)
//   - undefined converts to 0, not NaN.
//   - White space is ECMAScript's plus every code point from U+00A1 up in the
//     categories Cf, Co, Cs and Mc (U+00AD, U+200B, U+180E, U+E000, U+0903 ...):
//     texts holding one of those are left out.
//   - Text starting with a sign is read by C's strtod, which also takes hexadecimal
//     ("-0x10" is -16, "+0x1p3" is 8) and "inf" and "infinity" in any case.
//   - Hexadecimal text accumulates in 64 bits: from 2^63 up it wraps.
//   - Only "0x" introduces another base: "0b101" and "0o17" are not numbers.
//   String(v)
//   - Numbers whose shortest digits d1..dk have the decimal point at position n with
//     21 < n <= k + 20 are written without an exponent (1.5e21 is
//     "1500000000000000000000"); ECMAScript uses the exponent form from n > 21.
//   x === y
//   - Booleans and numbers are both numeric kinds: true === 1 holds.
//   x == y
//   - Texts that Number() reads differently (above) are left out.
//   x < y
//   - undefined converts to 0, so every comparison involving it is left out.
//   - Texts compare by code point, not by UTF-16 unit: a character above U+FFFF sorts
//     after U+E000..U+FFFF.
//   Object.is(x, y)
//   - SameValue compares reals with ==: NaN is never the same as NaN, +0 is -0.
'use strict';

const KEEP_ALL = process.argv.includes('--all');

// ---------------------------------------------------------------- the corpus

const SPACES = ['\t', '\n', '\v', '\f', '\r', ' ', '\u00A0', '\u1680', '\u2000', '\u2005', '\u200A',
    '\u2028', '\u2029', '\u202F', '\u205F', '\u3000', '\uFEFF'];
// Not white space anywhere: NEL (a control below U+00A1), a letter, a digit of
// another script.
const NOT_SPACES = ['\u0085', '\u00E9', '\u0661'];
// White space only to the runtime.
const RUNTIME_SPACES = ['\u00AD', '\u200B', '\u180E', '\u2060', '\uE000', '\u0903'];

const NUMBER_TEXTS = [
    '', ' ', '   ', '\t\n\v\f\r', '0', '-0', '+0', '00', '007', '1', '-1', '+1', '12', ' 12 ',
    '\t12\n', '12abc', 'abc', '1.5', '.5', '5.', '.', '-.5', '+.5', '1e3', '1E3', '1e+3', '1e-3',
    '1e', '1e+', 'e3', '1.2.3', '1 2', '--1', '+-1', '1_000', '1,5', '1d', '1f', '1e5x', ' 1 1 ',
    '0x1F', '0X1f', '0x', '0X', '0xg', '0x1g', ' 0x10 ', '0x10\u3000', '0x7FFFFFFF', '0x80000000',
    '0xFFFFFFFF', '0xFFFFFFFFF', '0x1FFFFFFFFFFFFF', '0x20000000000001', '0x7FFFFFFFFFFFFFFF',
    '0x8000000000000000', '0x10000000000000000', '0x1.8', '0x-1', '0x 1', '0b101', '0o17', '0B1', '0b2',
    '0o8', '00x10',
    '-0x', '+0x10', '-0x10', '+0x1p3', 'x10',
    'Infinity', '-Infinity', '+Infinity', 'Infinityx', 'Infinity ', ' -Infinity\t', 'Infinity1',
    '-Infinityx', 'infinity', 'INFINITY', 'Inf', '+Infinit', '+Inf', '-Inf', '-inf', '+infinity',
    '-INFINITY', 'NaN', 'nan', '+nan', '-NaN', 'undefined', 'null', 'true',
    '1e400', '-1e400', '1e-400', '2e-324', '3e-324', '5e-324', '4.9e-324', '2.2250738585072014e-308',
    '2.225073858507201e-308', '1.7976931348623157e308', '1.7976931348623158e308',
    '1.7976931348623159e308', '9007199254740993', '0.1', '0.30000000000000004',
    '123456789012345678901234567890', '1e21', '1e-7', '-1e-7', '0.000001', '0.0000001',
    '1.5e21', '000000000000000000000000000000000000000001', '1' + '0'.repeat(400) + 'e-400',
    '0.' + '0'.repeat(330) + '1e330', '-0.0', '+.0e-0', '1\u20AC', '\u0661\u0662',
    '\u00A0 42 \u00A0', '\u2028 7 \u2029', '\u30008', '\uFEFF9', '\u1680 1', '\u202F1\u205F',
];
for (const s of SPACES) NUMBER_TEXTS.push(s, s + '3' + s, s + '0x1f' + s, s + '-Infinity' + s, s + 'x' + s);
for (const s of NOT_SPACES) NUMBER_TEXTS.push(s, s + '3', '3' + s);
for (const s of RUNTIME_SPACES) NUMBER_TEXTS.push(s, s + '3', '3' + s);

// Reals: the edges, then random ones of every magnitude.
const NUMBERS = [
    0, -0, NaN, Infinity, -Infinity, 1, -1, 2, 9, 10, 100, 123, 0.1, 0.5, 1 / 3, 2 / 3, 123.456,
    -123.456, 4.35, 0.1 + 0.2, 1e21, 1e20, 1.2345678901234568e20, 1.5e21, 2 ** 70, 1.23456e25, 1e22,
    1e-7, 1e-6, 1.5e-7, 0.000001, 0.0000012345, 1e-5, -1e-7, 2 ** 31, 2 ** 31 - 1, 2 ** 32,
    2 ** 32 - 1, -(2 ** 31), 2 ** 53, 2 ** 53 + 2, 2 ** 63, 1.7976931348623157e308, 5e-324,
    2.2250738585072014e-308, 2.225073858507201e-308, 1e300, 1e-300, 1e100, 123e-20,
];

// xorshift, so that the table never changes.
let seed = 0x2545F491;
function random32() {
    seed ^= seed << 13; seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5; seed >>>= 0;
    return seed;
}
{
    const view = new DataView(new ArrayBuffer(8));
    for (let i = 0; i < 120; ++i) {
        view.setUint32(0, random32());
        view.setUint32(4, random32());
        const d = view.getFloat64(0);
        if (Number.isFinite(d)) NUMBERS.push(d);
    }
    // Short decimals, the kind games print.
    for (let i = 0; i < 60; ++i) {
        const digits = random32() % 100000;
        const exponent = (random32() % 50) - 25;
        NUMBERS.push(Number(`${digits}e${exponent}`));
    }
}

// The operands of the comparison matrices.
const PAIR_VALUES = [
    '', ' ', '0', '-0', '1', '01', '1.0', '1e0', '0x1', ' 1 ', '10', '9', '2', 'a', 'A', 'ab', 'abc',
    'b', 'B', 'aa', 'Infinity', '-Infinity', 'NaN', 'true', 'false', 'null', 'undefined',
    '\u00E9', '\uFFFD', '\uE000', '\u{1F600}', '\u{1F600}a', '0xFFFFFFFF', '\u00A01',
    0, -0, 1, -1, 0.5, 2, 9, 10, NaN, Infinity, -Infinity, 4294967295, 1e21,
    true, false, null, undefined,
];

// ---------------------------------------------------------------- departures

const RUNTIME_SPACE_RE = /[\p{Cf}\p{Co}\p{Cs}\p{Mc}]/u;

function hasRuntimeSpace(text) {
    for (const c of text) if (c !== '\uFEFF' && c.codePointAt(0) >= 0xA1 && RUNTIME_SPACE_RE.test(c)) return true;
    return false;
}

// Number(text) differs from the runtime's reading on purpose.
function numberDeparts(text) {
    if (hasRuntimeSpace(text)) return true;
    const trimmed = text.trim();
    if (/^[+-](0x([0-9a-f]+\.?[0-9a-f]*|\.[0-9a-f]+)(p[+-]?\d+)?|inf|infinity)$/i.test(trimmed) &&
        !/^[+-]Infinity$/.test(trimmed))
        return true;
    if (/^0x[0-9a-f]+$/i.test(trimmed) && BigInt(trimmed) >= 2n ** 63n) return true;
    if (/^0(b[01]+|o[0-7]+)$/i.test(trimmed)) return true;
    return false;
}

// Shortest digits k and decimal-point position n of a finite non-zero number.
function digitsOf(d) {
    const [mantissa, exponent] = Math.abs(d).toExponential().split('e');
    const k = mantissa.replace('.', '').length;
    return { k, n: Number(exponent) + 1 };
}

function stringDeparts(d) {
    if (!Number.isFinite(d) || d === 0) return false;
    const { k, n } = digitsOf(d);
    return n > 21 && n <= k + 20;
}

// Text whose code points compare otherwise than its UTF-16 units: a pair of texts
// whose first differing characters are one above U+FFFF and one in U+E000..U+FFFF.
function codeUnitOrderDiffers(a, b) {
    const x = [...a];
    const y = [...b];
    for (let i = 0; i < Math.min(x.length, y.length); ++i) {
        if (x[i] === y[i]) continue;
        const cx = x[i].codePointAt(0);
        const cy = y[i].codePointAt(0);
        return (cx > 0xFFFF) !== (cy > 0xFFFF) && Math.min(cx, cy) >= 0xE000;
    }
    return false;
}

function looseDeparts(x, y) {
    for (const [a, b] of [[x, y], [y, x]]) {
        if (typeof a === 'string' && typeof b !== 'string' && b !== null && b !== undefined && numberDeparts(a)) return true;
    }
    return false;
}

function strictDeparts(x, y) {
    return (typeof x === 'boolean' && typeof y === 'number') || (typeof x === 'number' && typeof y === 'boolean');
}

function lessDeparts(x, y) {
    if (x === undefined || y === undefined) return true;
    if (typeof x === 'string' && typeof y === 'string') return codeUnitOrderDiffers(x, y);
    return [x, y].some((v) => typeof v === 'string' && numberDeparts(v));
}

function sameDeparts(x, y) {
    if (typeof x !== 'number' || typeof y !== 'number') return false;
    return (Number.isNaN(x) && Number.isNaN(y)) || (x === 0 && y === 0 && !Object.is(x, y));
}

// ---------------------------------------------------------------- output

function bitsOf(d) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, d);
    return '0x' + view.getBigUint64(0).toString(16).padStart(16, '0') + 'ull';
}

// A C string literal of the UTF-8 bytes; octal escapes cannot run into what follows.
function cString(text) {
    let out = '"';
    for (const byte of Buffer.from(text, 'utf8')) {
        const c = String.fromCharCode(byte);
        if (byte >= 0x20 && byte < 0x7F && c !== '"' && c !== '\\' && c !== '?') out += c;
        else out += '\\' + byte.toString(8).padStart(3, '0');
    }
    return out + '"';
}

// JSON text of a string with everything outside printable ASCII escaped.
function asciiJson(text) {
    return JSON.stringify(text).replace(/[^\x20-\x7e]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function kindOf(v) {
    if (v === undefined) return 'u';
    if (v === null) return 'z';
    return { string: 's', number: 'n', boolean: 'b' }[typeof v];
}

// { kind, text, bits, number bits, check number, string, check string }
function valueRow(v) {
    const kind = kindOf(v);
    const text = kind === 's' ? cString(v) : 'nullptr';
    const bits = kind === 'n' ? bitsOf(v) : kind === 'b' ? (v ? '1' : '0') : '0';
    const checkNumber = KEEP_ALL || !(v === undefined || (kind === 's' && numberDeparts(v)));
    const checkString = KEEP_ALL || !(kind === 'n' && stringDeparts(v));
    const comment = kind === 's' ? asciiJson(v) : kind === 'n' ? (Object.is(v, -0) ? '-0' : String(v)) : String(v);
    return `    {'${kind}', ${text}, ${bits}, ${bitsOf(Number(v))}, ${checkNumber ? 1 : 0}, ${cString(String(v))}, ${checkString ? 1 : 0}},  // ${comment}`;
}

const values = [...NUMBER_TEXTS, ...NUMBERS, true, false, null, undefined];
const lines = [];
lines.push('// Generated by tests/data/make_js_conversions.js with Node.js ' + process.version + '; do not edit.');
lines.push('// Values: { kind (s text, n real, b bool, z null, u undefined), text, payload bits,');
lines.push('//          Number(v) bits, Number checked, String(v), String checked }.');
lines.push('const JsValueCase kJsValues[] = {');
for (const v of values) lines.push(valueRow(v));
lines.push('};');
lines.push('');
lines.push('// The operands of the matrices below.');
lines.push('const JsValueCase kJsPairValues[] = {');
for (const v of PAIR_VALUES) lines.push(valueRow(v));
lines.push('};');

function matrix(name, answer, departs) {
    lines.push('');
    lines.push(`const char* const ${name}[] = {`);
    for (const x of PAIR_VALUES) {
        let row = '';
        for (const y of PAIR_VALUES) row += !KEEP_ALL && departs(x, y) ? '-' : answer(x, y);
        lines.push(`    "${row}",`);
    }
    lines.push('};');
}
const bit = (b) => (b ? '1' : '0');
lines.push('');
lines.push('// Row x, column y (operands in the order above): 1 true, 0 false, u undefined');
lines.push('// (either side NaN), - a deliberate departure.');
matrix('kJsLooseEqual', (x, y) => bit(x == y), looseDeparts);
matrix('kJsStrictEqual', (x, y) => bit(x === y), strictDeparts);
matrix('kJsLessThan', (x, y) => (x < y ? '1' : x >= y ? '0' : 'u'), lessDeparts);
matrix('kJsSameValue', (x, y) => bit(Object.is(x, y)), sameDeparts);

process.stdout.write(lines.join('\n') + '\n');
