#!/usr/bin/env python3
"""An independent reader of the rollback game state, written from the layout alone.

Reads a state (zlib-compressed, as the session sends it, unless --raw) and prints
every field as one line "path value", for tests/rollback_state/state_reader_test.cpp.

The state, little-endian, no padding: u64 frame, s32 room, s32 instance count, the
instance records, the combined input (--input-bytes), 72 bytes of random state.

Regenerate the committed table after an intended change of the writer:
  ROLLBACK_STATE_SCENE_OUT=scene_state.z build/test/bin/rollback_state_tests --gtest_filter='*Scene*'
  /usr/bin/python3 read_state.py scene_state.z --input-bytes 4 > scene_fields.txt
"""
import argparse
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize('<' + fmt)
        if self.pos + size > len(self.data):
            raise ValueError('the state ends inside a field at byte %d' % self.pos)
        value = struct.unpack_from('<' + fmt, self.data, self.pos)[0]
        self.pos += size
        return value

    def u8(self): return self.take('B')
    def s16(self): return self.take('h')
    def u32(self): return self.take('I')
    def s32(self): return self.take('i')
    def u64(self): return self.take('Q')
    def f32(self): return self.take('f')
    def f64(self): return self.take('d')

    def string(self):
        end = self.data.index(b'\0', self.pos)
        text = self.data[self.pos:end].decode('utf-8', 'replace')
        self.pos = end + 1
        return text


KIND_NAMES = {0: 'real', 1: 'string', 2: 'array', 3: 'ptr', 5: 'undefined', 6: 'object', 7: 'int32',
              10: 'int64', 12: 'null', 13: 'bool', 15: 'ref'}
WHOLE_REFERENCE = 0x01000000


def num(f):
    return repr(float(f))


class StateDump:
    def __init__(self, reader, out):
        self.r = reader
        self.out = out

    def line(self, path, value):
        self.out.append('%s %s' % (path, value))

    def variables(self, path):
        count = self.r.s32()
        self.line(path + '.count', count)
        for _ in range(count):
            name = self.r.string()
            self.value(path + '.' + name)

    def ref_header(self, path):
        kind = self.r.u8()
        if kind in (0, 1):
            ref = self.r.s32()
            self.line(path + '.ref', '%s %d' % ('first' if kind == 0 else 'seen', ref))
            return kind == 0
        self.line(path + '.ref', {2: 'owner', 3: 'fresh'}.get(kind, 'bad %d' % kind))
        return kind == 3

    def value(self, path):
        word = self.r.u32()
        kind = word & 0xFFFFFF
        if kind == 15 and word & WHOLE_REFERENCE:
            bits = self.r.u64()
            self.line(path, 'reference %d %d' % (bits >> 32, bits & 0xFFFFFFFF))
            return
        name = KIND_NAMES.get(kind, 'kind%d' % kind)
        if kind in (0, 13):
            self.line(path, '%s %s' % (name, num(self.r.f64())))
        elif kind == 1:
            self.line(path, 'string %r' % self.r.string())
        elif kind == 2:
            self.line(path, 'array')
            if self.ref_header(path):
                length = self.r.s32()
                self.line(path + '.length', length)
                for i in range(length):
                    self.value('%s[%d]' % (path, i))
        elif kind in (3, 10):
            self.line(path, '%s %d' % (name, self.r.u64()))
        elif kind == 7:
            self.line(path, 'int32 %d' % self.r.s32())
        elif kind == 15:
            self.line(path, 'instance %d' % self.r.s32())
        elif kind == 6:
            self.obj(path)
        else:
            self.line(path, name)

    def points(self, path):
        x, v, a, b, c, d = (self.r.f32() for _ in range(6))
        self.line(path, ' '.join(num(f) for f in (x, v, a, b, c, d)))

    def channel(self, path):
        self.line(path + '.name', repr(self.r.string()))
        self.line(path + '.type', self.r.s32())
        self.line(path + '.iterations', self.r.s32())
        count = self.r.s32()
        self.line(path + '.points', count)
        for i in range(count):
            self.points('%s.points[%d]' % (path, i))

    def obj(self, path):
        if self.r.s32() == 1:
            self.line(path, 'object null')
            return
        kind = self.r.s32()
        if kind == 1:
            ident = self.r.s32()
            index = self.r.s32()
            self.line(path, 'object instance %d of %d' % (ident, index))
            return
        self.line(path, 'object kind %d' % kind)
        if not self.ref_header(path):
            return
        if kind == 3:
            self.line(path + '.function', self.r.s32())
            if self.r.s32() == 1:
                self.value(path + '.self')
        elif kind == 11:
            self.line(path + '.name', repr(self.r.string()))
            channels = self.r.s32()
            self.line(path + '.channels', channels)
            self.line(path + '.asset', self.r.s32())
            for i in range(channels):
                self.channel('%s.channels[%d]' % (path, i))
        elif kind == 12:
            self.channel(path)
        elif kind == 13:
            self.points(path + '.point')
        self.variables(path + '.varMap')

    def instance(self, path):
        r = self.r
        fields = [('m_Instflags', r.u32), ('i_objectindex', r.s32), ('i_spriteindex', r.s32)]
        for name in ['i_sequencePos', 'i_lastSequencePos', 'i_sequenceDir', 'i_imageindex', 'i_imagespeed',
                     'i_imagescalex', 'i_imagescaley', 'i_imageangle', 'i_imagealpha']:
            fields.append((name, r.f32))
        fields += [('i_imageblend', r.u32), ('i_maskindex', r.s32)]
        for name in ['i_depth', 'i_x', 'i_y', 'i_xstart', 'i_ystart', 'i_xprevious', 'i_yprevious', 'i_direction',
                     'i_speed', 'i_friction', 'i_gravitydir', 'i_gravity', 'i_hspeed', 'i_vspeed', 'i_bbox.left',
                     'i_bbox.right', 'i_bbox.top', 'i_bbox.bottom']:
            fields.append((name, r.f32))
        fields.append(('persistent', r.s32))
        fields += [('timer[%d]' % i, r.s32) for i in range(12)]
        for name, read in fields:
            v = read()
            self.line(path + '.' + name, num(v) if read == r.f32 else v)
        has_path = r.s32()
        self.line(path + '.path', has_path)
        if has_path == 1:
            for name, read in [('i_pathindex', r.s32), ('i_pathposition', r.f32), ('i_pathpositionprevious', r.f32),
                               ('i_pathspeed', r.f32), ('i_pathscale', r.f32), ('i_pathorientation', r.f32),
                               ('i_pathend', r.s32), ('i_pathxstart', r.f32), ('i_pathystart', r.f32),
                               ('i_timelineindex', r.s32), ('i_timelineprevposition', r.f32),
                               ('i_timelineposition', r.f32), ('i_timelinespeed', r.f32)]:
                v = read()
                self.line(path + '.pPath->' + name, num(v) if read == r.f32 else v)
        self.line(path + '.m_nMouseOver', r.s16())
        self.line(path + '.i_lastImageNumber', num(r.f32()))
        self.variables(path + '.varMap')

    def state(self, input_bytes):
        r = self.r
        self.line('frame', r.u64())
        self.line('room', r.s32())
        count = r.s32()
        self.line('instances', count)
        for i in range(count):
            self.instance('instance[%d]' % i)
        self.line('input', r.data[r.pos:r.pos + input_bytes].hex())
        r.pos += input_bytes
        words = [r.u32() for _ in range(16)]
        for i, w in enumerate(words):
            self.line('random.state[%d]' % i, w)
        self.line('random.index', r.u32())
        self.line('random.seed', r.s32())
        if r.pos != len(r.data):
            raise ValueError('%d bytes follow the state' % (len(r.data) - r.pos))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('state')
    parser.add_argument('--input-bytes', type=int, required=True)
    parser.add_argument('--raw', action='store_true', help='the state is not compressed')
    args = parser.parse_args()
    data = open(args.state, 'rb').read()
    if not args.raw:
        data = zlib.decompress(data)
    out = []
    StateDump(Reader(data), out).state(args.input_bytes)
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
