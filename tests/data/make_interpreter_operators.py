#!/usr/bin/python3
# Expected results of the interpreter's binary operators over every pair of operand
# kinds (real, int, long, bool, string), worked out from the operator tables alone.
# Writes interpreter_operators.inc: one row per case,
#   {"Op", 'left kind', "left", 'right kind', "right", 'result kind', "result"}
# where a result kind of 'E' means the run stops with the result text as its error
# (a failed parse raises its own report before the operator's).
# Reals are written in hexadecimal so the C++ side reads them exactly.
import math

OPS = ["Add", "Sub", "Mul", "Div", "Rem", "Mod", "And", "Or", "Xor", "Shl", "Shr"]
LEFT = {"r": 7.75, "i": -7, "l": 5000000000, "b": 1, "s": "12"}
RIGHT = {"r": 2.5, "i": 3, "l": -2, "b": 1, "s": "2.7"}
EXTRA = [  # (op, lk, lv, rk, rv): divisors of zero, wrap-around, string failures
    ("Div", "i", 7, "i", 0), ("Div", "l", 7, "l", 0), ("Div", "r", 7.0, "r", 0.0), ("Div", "i", -2147483648, "i", -1),
    ("Rem", "i", 1, "r", 0.4), ("Rem", "r", 7.9, "i", 2), ("Mod", "r", 1.0, "r", 1e-11), ("Mod", "i", -7, "i", 2),
    ("Mod", "r", 5.5, "i", 2), ("Mod", "i", 5, "i", 0), ("Mod", "l", 5, "l", 0), ("Add", "i", 2147483647, "i", 1),
    ("Mul", "i", -1, "s", "ab"), ("Mul", "r", 2.9, "s", "ab"), ("Sub", "s", "x", "i", 1), ("Add", "r", 1.5, "s", "2.7"),
    ("Shr", "i", -8, "i", 1), ("Shl", "i", 1, "i", 33), ("Shl", "l", 1, "i", 65), ("Add", "s", "ab", "s", "cd"),
    ("Rem", "l", -9, "i", 2), ("And", "r", 6.9, "b", 1), ("Xor", "b", 1, "b", 0), ("Or", "b", 0, "b", 0),
]

def wrap32(x): return ((x + 2**31) % 2**32) - 2**31
def wrap64(x): return ((x + 2**63) % 2**64) - 2**63
def trunc(d, bits):
    if math.isnan(d): return 0
    lo, hi = -2**(bits - 1), 2**(bits - 1) - 1
    if d >= hi + 1: return hi
    if d <= lo - 1: return lo
    return int(d)
def tdiv(a, b):  # integer division truncating toward zero
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q

class Err(Exception):
    pass

def result_kind(op, lk, rk):
    if "b" in (lk, rk):
        if lk == rk == "b": return "b" if op in ("And", "Or", "Xor") else None
        other = rk if lk == "b" else lk
        return "r" if other == "r" and op in ("And", "Or") else None
    if lk == rk == "i": return "i"
    if "r" not in (lk, rk): return "l"
    if lk == "r" and rk in ("r", "i"): return "r"
    if lk == "i" and rk == "r": return "r"
    if lk == "r" and rk == "l": return "l" if op in ("Rem", "And", "Or", "Xor") else "r"
    return "l" if op in ("And", "Or", "Xor") else "r"  # long by real

def to_real_string(op, v):
    try:
        return float(v)
    except ValueError:
        # The parse report is raised before the operator's own.
        raise Err('unable to convert string "%s" to float' % v)

def compute(op, lk, lv, rk, rv):
    name = "Do" + op
    refuse = "DoSub:: Execution Error" if op == "Sub" else name + " :: Execution Error"
    if op == "Add" and "s" in (lk, rk):
        if lk == rk == "s": return "s", lv + rv
        if rk != "s" or lk == "b": raise Err(refuse)
        if lk == "r": return "r", lv + trunc(float(rv), 32)
        try:
            n = int(rv)
        except ValueError:
            raise Err('unable to convert string "%s" to int64' % rv)
        return lk, wrap32(lv + n) if lk == "i" else wrap64(lv + n)
    if op == "Mul" and "s" in (lk, rk):
        if rk != "s" or lk not in ("r", "i"): raise Err(refuse)
        count = trunc(lv, 64) if lk == "r" else lv
        return "s", rv * max(count, 0)
    if lk == "s": lk, lv = "r", to_real_string(op, lv)
    if rk == "s": rk, rv = "r", to_real_string(op, rv)
    rt = result_kind(op, lk, rk)
    if rt is None: raise Err(refuse)
    real = "r" in (lk, rk)
    def as64(k, v): return trunc(v, 64) if k == "r" else v
    def fin(v):
        if rt == "r": return "r", float(v)
        if rt == "i": return "i", wrap32(v)
        if rt == "b": return "b", int(v)
        return "l", wrap64(v)
    if op in ("Add", "Sub", "Mul"):
        f = {"Add": lambda a, b: a + b, "Sub": lambda a, b: a - b, "Mul": lambda a, b: a * b}[op]
        return fin(f(float(lv), float(rv))) if rt == "r" else fin(f(lv, rv))
    if op == "Div":
        if rt == "r":
            if float(rv) == 0: return "r", math.copysign(math.inf, float(lv)) if lv != 0 else math.nan
            return "r", float(lv) / float(rv)
        if rv == 0: raise Err("DoDiv :: Divide by zero")
        if rt == "i" and lv == -2**31 and rv == -1: return "i", -2**31
        return fin(tdiv(lv, rv))
    if op == "Rem":
        if (trunc(abs(rv), 32) == 0) if rk == "r" else rv == 0: raise Err("DoRem :: Divide by zero")
        if lk == "i" and rk == "r": q = tdiv(lv, trunc(rv, 32))
        else: q = tdiv(as64(lk, lv), as64(rk, rv))
        return fin(q)
    if op == "Mod":
        if real:
            x, y = float(lv), float(rv)
            if (abs(y) < 1e-10) if rk == "r" else rv == 0: raise Err("DoMod :: Divide by zero")
            return "r", x - math.trunc(x / y) * y
        if rv == 0: raise Err("DoMod :: Divide by zero")
        return fin(lv - tdiv(lv, rv) * rv)
    if op in ("And", "Or", "Xor"):
        if rt == "b":
            a, b = lv != 0, rv != 0
            return "b", int({"And": a and b, "Or": a or b, "Xor": a != b}[op])
        a, b = as64(lk, lv), as64(rk, rv)
        v = {"And": a & b, "Or": a | b, "Xor": a ^ b}[op]
        return fin(v)
    # shifts
    wide = lk in ("r", "l") or rk == "l" or (real and lk != "i")
    bits = 64 if wide else 32
    a = trunc(lv, bits) if lk == "r" else lv
    n = (trunc(rv, bits) if rk == "r" else rv) % bits
    if op == "Shl":
        v = wrap64(a << n) if bits == 64 else wrap32(a << n)
        return ("r", float(v)) if rt == "r" else fin(v)
    v = a >> n
    if rt == "r": return "r", float(v % 2**bits)
    return fin(v)

def text(kind, v):
    if kind == "r": return float(v).hex() if not math.isnan(v) else "nan"
    if kind == "s": return v
    return str(v)

def c(t): return '"' + t.replace("\\", "\\\\").replace('"', '\\"') + '"'

rows = []
cases = [(op, lk, LEFT[lk], rk, RIGHT[rk]) for op in OPS for lk in "rilbs" for rk in "rilbs"] + EXTRA
for op, lk, lv, rk, rv in cases:
    try:
        k, v = compute(op, lk, lv, rk, rv)
        res = (k, text(k, v))
    except Err as e:
        res = ("E", str(e))
    rows.append("{%s, '%s', %s, '%s', %s, '%s', %s}," % (c(op), lk, c(text(lk, lv)), rk, c(text(rk, rv)), res[0], c(res[1])))
with open(__file__.replace("make_interpreter_operators.py", "interpreter_operators.inc"), "w") as f:
    f.write("// Made by make_interpreter_operators.py; do not edit.\n")
    f.write("\n".join(rows) + "\n")
