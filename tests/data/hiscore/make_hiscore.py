#!/usr/bin/python3
# Makes the "hiscore.dat" fixtures with Python's struct, independently of the runner:
#   written.dat   the file a table of adds must produce (scores 5 "alice", 9 "bob12345",
#                 7 "ÿé" and seven "<nobody>" places of 0)
#   good.dat      a whole table with names of 0, 5, 8 and 256 bytes
#   good.txt      what good.dat holds, "place<TAB>score<TAB>name" lines
#   long_name.dat place 3's length is 300: reading ends there
#   bad_*.dat     damaged files: those without the magic or shorter than their size
#                 field are not read; the others are read record by record up to the
#                 end of the file (the test's table says how many places each gives)
import struct

def record(name, score):
    b = name.encode('utf-8')
    pad = ((len(b) + 3) & ~3) - len(b)
    return struct.pack('<i', len(b)) + b + b'\xf0' * pad + struct.pack('<i', score if b else 0)

def table(places):
    body = b''.join(record(n, s) for n, s in places)
    return b'HISC' + struct.pack('<I', 8 + len(body)) + body

nobody = [('<nobody>', 0)] * 10

written = [('bob12345', 9), ('ÿé', 7), ('alice', 5)] + nobody[3:]
open('written.dat', 'wb').write(table(written))

good = [('Zed', 900), ('', 0), ('eight888', 700), ('x' * 256, 650), ('fives', -3),
        ('ümlaut', 2), ('<nobody>', 0), ('a', 1), ('bb', 1), ('ccc', 0)]
open('good.dat', 'wb').write(table(good))
with open('good.txt', 'w', encoding='utf-8') as f:
    for i, (n, s) in enumerate(good):
        f.write('%d\t%d\t%s\n' % (i + 1, s if n else 0, n))

long_name = table(good[:2]) [8:] + struct.pack('<i', 300) + b'y' * 300 + struct.pack('<i', 5)
open('long_name.dat', 'wb').write(b'HISC' + struct.pack('<I', 8 + len(long_name)) + long_name)

whole = table(good)
open('bad_magic.dat', 'wb').write(b'HISK' + whole[4:])
open('bad_size_past_end.dat', 'wb').write(whole[:4] + struct.pack('<I', len(whole) + 1) + whole[8:])
open('bad_size_small.dat', 'wb').write(whole[:4] + struct.pack('<I', 4) + whole[8:])
# The size field fits the file, but the file ends inside place 4's name (60 bytes) or
# inside place 3's score (42 bytes).
cut = whole[:60]
open('bad_records_cut.dat', 'wb').write(cut[:4] + struct.pack('<I', len(cut)) + cut[8:])
cut = whole[:42]
open('bad_score_cut.dat', 'wb').write(cut[:4] + struct.pack('<I', len(cut)) + cut[8:])
open('bad_no_size.dat', 'wb').write(b'HISC')
open('bad_empty.dat', 'wb').write(b'')
