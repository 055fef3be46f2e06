#!/usr/bin/python3
"""Writes snapshot_hashes.inc for tests/sequence/instance_track_test.cpp: the hash of a
copy of the walk's stack. For item k (its low 32 bits w), with s = (k + 7) mod 32,
h ^= (w >> s) | (w << (31 - s)) in unsigned 32-bit arithmetic; the map keeps
h & 0x7FFFFFFF. An empty copy hashes to 0.

Run from this folder: /usr/bin/python3 make_snapshot_hashes.py > snapshot_hashes.inc
"""
M = 0xFFFFFFFF


def snapshot_hash(items):
    h = 0
    for k, item in enumerate(items):
        w = item & M
        s = (k + 7) % 32
        h ^= ((w >> s) | (w << (31 - s))) & M
    return h


CASES = [
    [],
    [1],
    [0xFFFFFFFF],
    [0x123456789ABCDEF0],                              # only the low word counts
    [0x00007F3A12345680, 0x00007F3A12345700, 0x00007F3A9ABC0040, 0x00007F3AFF001230],
    [0x80000000, 0x80000000],                          # equal items at two places
    list(range(1, 27)),                                # places 24 and 25 turn by 31 and 0
    [0xDEADBEEF] * 33,                                 # the turn wraps after 32 places
]

print("// Made by make_snapshot_hashes.py; do not edit.")
print("struct SnapshotHashCase {")
print("    std::vector<uint64_t> items;")
print("    uint32_t hash;    // before the map clears the top bit")
print("    uint32_t kept;    // h & 0x7FFFFFFF")
print("};")
print("const SnapshotHashCase kSnapshotHashCases[] = {")
for items in CASES:
    h = snapshot_hash(items)
    text = ", ".join("0x%Xull" % i for i in items)
    print("    {{%s}, 0x%08Xu, 0x%08Xu}," % (text, h, h & 0x7FFFFFFF))
print("};")
