#!/usr/bin/env python3
"""Writes array_edit_cases.txt: random sequences of array editing built-ins run
on a Python list model, with the array after each step.

The model keeps the storage beyond the length, as the runtime does: a slot
emptied by array_pop or a shrinking array_resize reads "u" (undefined) when it
is exposed again, the slot array_shift empties reads "x" (unset), slots emptied
by array_delete and storage never used read 0.

Lines:  new v0 v1 ...            a fresh array
        op args... = result | elements after the step   ("-" for no result)
        sort asc|desc v... = sorted elements            (distinct keys; Python's sorted)

Run from this folder: python3 make_array_edit_cases.py > array_edit_cases.txt
"""
import random


class Model:
    def __init__(self, values):
        self.store = list(values)
        self.length = len(values)

    def slot(self, i):
        return self.store[i] if i < len(self.store) else 0

    def set(self, i, v):
        self.put(i, v)
        self.length = max(self.length, i + 1)

    def put(self, i, v):
        """Writes storage without changing the length."""
        while len(self.store) <= i:
            self.store.append(0)
        self.store[i] = v

    def items(self):
        return [self.slot(i) for i in range(self.length)]

    def block(self, offset, length):
        n = self.length
        start = min(offset, n - 1) if offset >= 0 else max(offset + n, 0)
        if length >= 0:
            return start, min(length, n - start), 1
        return start, min(-length, start + 1), -1

    # ---- built-ins
    def push(self, *values):
        n = self.length
        for k, v in enumerate(values):
            self.set(n + k, v)
        return None

    def pop(self):
        if self.length == 0:
            return "u"
        v = self.slot(self.length - 1)
        self.put(self.length - 1, "u")
        self.length -= 1
        return v

    def shift(self):
        if self.length == 0:
            return "u"
        v = self.slot(0)
        items = self.items()[1:]
        for i, e in enumerate(items):
            self.put(i, e)
        self.put(self.length - 1, "x")
        self.length -= 1
        return v

    def insert(self, i, *values):
        n, k = self.length, len(values)
        if i < -n:
            i = -n
        if i < 0:
            i += n
        tail = self.items()[i:] if i < n else []
        self.length = n + k
        if i < n:
            for j, e in enumerate(tail):
                self.set(i + k + j, e)
            for j in range(k):
                self.set(i + j, 0)
        for j, v in enumerate(values):
            self.set(i + j, v)
        return None

    def delete(self, i, count):
        n = self.length
        if not (-n <= i < n):
            return "warn"
        start, c, step = self.block(i, count)
        low = start if step > 0 else start - c + 1
        items = self.items()
        kept = items[:low] + items[low + c:]
        for j, e in enumerate(kept):
            self.put(j, e)
        for j in range(n - c, n):
            self.put(j, 0)
        self.length = n - c
        return None

    def resize(self, size):
        size = max(size, 0)
        for j in range(size, self.length):
            self.put(j, "u")
        self.length = size
        return None


def text(v):
    return "-" if v is None else str(v)


def main():
    rng = random.Random(33)
    print(__doc__.split("\n\n")[2].replace("Lines:", "# Lines:").replace("\n        ", "\n#        "))
    print("# Made by make_array_edit_cases.py.")
    for _ in range(18):
        start = [rng.randint(0, 99) for _ in range(rng.randint(0, 6))]
        m = Model(start)
        print("new", *start)
        for _ in range(10):
            op = rng.choice(["push", "pop", "shift", "insert", "delete", "delete", "resize"])
            n = m.length
            if op == "push":
                args = [rng.randint(100, 199) for _ in range(rng.randint(1, 3))]
            elif op == "insert":
                args = [rng.randint(-n - 2, n + 2)] + [rng.randint(200, 299) for _ in range(rng.randint(1, 2))]
            elif op == "delete":
                args = [rng.randint(-n - 1, n), rng.randint(-4, 4)]
            elif op == "resize":
                args = [rng.randint(-1, n + 3)]
            else:
                args = []
            result = getattr(m, op)(*args)
            print(op, *args, "=", text(result), "|", *m.items())
    for _ in range(4):
        keys = rng.sample(range(-500, 500), rng.randint(2, 12))
        values = [k / 4 for k in keys]
        print("sort asc", *values, "=", *sorted(values))
        print("sort desc", *values, "=", *sorted(values, reverse=True))


if __name__ == "__main__":
    main()
