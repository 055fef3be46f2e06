#!/usr/bin/env python3
"""Writes json_corpus.txt: valid JSON documents, one per line, each followed by the
expected walk of its tree as Python's json module reads it, for the skeleton loader's
JSON reader. A walk line lists the nodes depth first: kind, member name (hex of its
UTF-8, or '-'), then for strings the hex of the UTF-8 text, for numbers the value rounded
to float32, as bits in hex (the reader's valueInt truncates its own double, which can
sit an ulp below Python's for an exponent form, so it is checked elsewhere), for arrays and objects the
child count. Run: python3 make_json_corpus.py > json_corpus.txt"""
import json
import random
import struct

rng = random.Random(20261213)


def f32_bits(x):
    try:
        return struct.unpack('<I', struct.pack('<f', x))[0]
    except OverflowError:
        return 0x7F800000 if x > 0 else 0xFF800000


def rand_text():
    pieces = []
    for _ in range(rng.randint(0, 8)):
        k = rng.random()
        if k < 0.5:
            pieces.append(rng.choice('abcXYZ 019_-/'))
        elif k < 0.65:
            pieces.append(chr(rng.randint(0x80, 0x7FF)))
        elif k < 0.8:
            c = rng.randint(0x800, 0xFFFF)
            if 0xD800 <= c <= 0xDFFF:
                c = 0x20AC
            pieces.append(chr(c))
        elif k < 0.9:
            pieces.append(chr(rng.randint(0x10000, 0x10FFFF)))
        else:
            pieces.append(rng.choice('"\\\b\f\n\r\t'))
    return ''.join(pieces)


def rand_number():
    k = rng.random()
    if k < 0.3:
        return rng.randint(-100000, 100000)
    if k < 0.6:
        return round(rng.uniform(-1000, 1000), rng.randint(0, 6))
    if k < 0.8:
        return float('%.4e' % rng.uniform(-1e6, 1e6))
    return rng.choice([0, -0.5, 0.25, 1e-3, 123456.75, 2.9, -2.9])


def rand_value(depth):
    k = rng.random()
    if depth > 3 or k < 0.5:
        return rng.choice([rand_text, rand_number, lambda: rng.choice([True, False, None])])()
    if k < 0.75:
        return [rand_value(depth + 1) for _ in range(rng.randint(0, 4))]
    return {rand_text(): rand_value(depth + 1) for _ in range(rng.randint(0, 4))}


def number_text(v):
    # The reader's own number syntax: no leading '+', exponents allowed.
    if isinstance(v, int):
        return str(v)
    return repr(v) if rng.random() < 0.5 else '%.6e' % v


def dump(v, escape):
    """JSON text with \\u escapes (surrogate pairs for astral characters) when escape."""
    if isinstance(v, bool) or v is None:
        return json.dumps(v)
    if isinstance(v, (int, float)):
        return number_text(v)
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=escape)
    if isinstance(v, list):
        return '[' + ' , '.join(dump(x, escape) for x in v) + ']'
    return '{\t' + ',\n'.join(json.dumps(k, ensure_ascii=escape) + ' : ' + dump(x, escape) for k, x in v.items()) + '}'


def walk(v, name, out):
    n = '-' if name is None else name.encode().hex() or '""'
    if v is True:
        out.append('t %s' % n)
    elif v is False:
        out.append('f %s' % n)
    elif v is None:
        out.append('z %s' % n)
    elif isinstance(v, (int, float)):
        out.append('n %s %08x' % (n, f32_bits(float(v))))
    elif isinstance(v, str):
        out.append('s %s %s' % (n, v.encode().hex() or '""'))
    elif isinstance(v, list):
        out.append('a %s %d' % (n, len(v)))
        for x in v:
            walk(x, None, out)
    else:
        out.append('o %s %d' % (n, len(v)))
        for k, x in v.items():
            walk(x, k, out)


for i in range(300):
    doc = rand_value(0) if i % 3 else {rand_text(): rand_value(1) for _ in range(rng.randint(1, 5))}
    text = dump(doc, escape=bool(i % 2)).replace('\n', ' ')
    back = json.loads(text)
    out = []
    walk(back, None, out)
    print(text.encode('utf-8', 'surrogatepass').decode('utf-8'))
    print(' '.join(out))
