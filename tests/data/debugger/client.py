#!/usr/bin/python3
"""A debugger over loopback for the debugger link's tests.

Usage: client.py PORT FACTS.json RESULTS.txt

FACTS names what the test made (structure ids, an instance, a buffer, a texture and
the PNG it came from, a bytecode script and its line offsets, expression bytecode).
The client logs in, drives the commands, decodes every reply and writes one
"key value" line per finding to RESULTS. On its standard output it prints "RUN" when
the test should run the script once; the test answers "DONE" on standard input.
"""
import json
import select
import socket
import struct
import sys
import time

from PIL import Image

MAGIC = 0xBE11C0DE


class Reader:
    def __init__(self, data, pos=0):
        self.d = data
        self.p = pos

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError('reply cut short at %d (+%d of %d)' % (self.p, n, len(self.d)))
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def u16(self): return struct.unpack('<H', self.take(2))[0]
    def u32(self): return struct.unpack('<I', self.take(4))[0]
    def s32(self): return struct.unpack('<i', self.take(4))[0]
    def u64(self): return struct.unpack('<Q', self.take(8))[0]
    def f32(self): return struct.unpack('<f', self.take(4))[0]
    def f64(self): return struct.unpack('<d', self.take(8))[0]

    def string(self):
        n = self.u32()
        return self.take(n).rstrip(b'\0').decode('utf-8', 'replace')

    def value(self):
        kind = self.u32() & 0xFFFFFF
        if kind in (0, 13):
            return ('real', self.f64())
        if kind == 1:
            return ('string', self.string())
        if kind in (2, 3, 10, 15):
            return ({2: 'array', 3: 'ptr', 10: 'int64', 15: 'ref'}[kind], self.u64())
        if kind == 6:
            return ('object', self.u64(), self.s32())
        if kind == 7:
            return ('int32', self.s32())
        return ('other', kind)

    def instance_ref(self):
        v = self.u32()
        if v != 0xFFFFFFFF:
            return ('instance', v)
        return self.value()


def s_field(text):
    b = text.encode() + b'\0'
    return struct.pack('<I', len(b)) + b


class Link:
    def __init__(self, port):
        self.s = socket.create_connection(('127.0.0.1', port))
        self.s.settimeout(20)
        self.buf = b''

    def recv_exact(self, n):
        while len(self.buf) < n:
            chunk = self.s.recv(65536)
            if not chunk:
                raise EOFError('connection closed')
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def send(self, command, body=b''):
        self.s.sendall(struct.pack('<IIII', MAGIC, 44, 16 + len(body), command) + body)

    def reply(self):
        head = self.recv_exact(8)
        magic, length = struct.unpack('<II', head)
        assert magic == MAGIC, hex(magic)
        return head + self.recv_exact(length - 8)

    def request(self, command, body=b''):
        self.send(command, body)
        r = self.reply()
        rd = Reader(r, 8)
        if command != 21:
            assert rd.u32() == command
        return r, rd


def expression(code, variables=(), functions=(), strings=()):
    out = struct.pack('<I', len(code)) + code
    out += struct.pack('<I', len(variables))
    for name, refs in variables:
        out += s_field(name) + struct.pack('<I', len(refs))
        for kind, offset in refs:
            out += struct.pack('<II', kind, offset)
    out += struct.pack('<I', len(functions))
    for name, offsets in functions:
        out += s_field(name) + struct.pack('<I', len(offsets))
        for offset in offsets:
            out += struct.pack('<I', offset)
    out += struct.pack('<I', len(strings))
    for s in strings:
        out += s_field(s)
    out += struct.pack('<I', 0)
    return out


def main():
    port = int(sys.argv[1])
    facts = json.load(open(sys.argv[2]))
    results = open(sys.argv[3], 'w')

    def put(key, value):
        results.write('%s %s\n' % (key, value))
        results.flush()

    link = Link(port)
    put('greeting', link.recv_exact(18).hex())
    link.s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
    put('login', link.recv_exact(12).hex())

    # A second debugger is turned away and the first stays.
    other = socket.create_connection(('127.0.0.1', port))
    other.settimeout(10)
    bye = b''
    try:
        while True:
            chunk = other.recv(64)
            if not chunk:
                break
            bye += chunk
    except OSError:
        pass
    put('second', bye.decode('ascii', 'replace'))

    # Ping: paused flag, echo, samples, fps, heap, tags, output, profile block.
    r, rd = link.request(1, struct.pack('<Ii', 0x1234ABCD, 0))
    put('ping_length_ok', int(struct.unpack('<I', r[4:8])[0] == len(r)))
    put('ping_paused', rd.u32())
    put('ping_echo', hex(rd.u32()))
    samples = rd.u32()
    [rd.f32() for _ in range(samples)]
    put('ping_samples_ok', int(samples <= 128))
    rd.s32()
    rd.u32()
    rd.u64()
    for _ in range(rd.u16()):
        rd.u16()
        rd.string()
    rd.string()

    # Pause and resume as the ping reports them.
    link.send(3)
    _, rd = link.request(1, struct.pack('<Ii', 1, 0))
    put('paused_after_pause', rd.u32())
    link.send(4)
    _, rd = link.request(1, struct.pack('<Ii', 2, 0))
    put('paused_after_resume', rd.u32())

    # The game's structure.
    r, rd = link.request(2)
    assert rd.u32() == 0x5645525F
    put('structure_version', rd.u32())
    rd.u32()
    assert rd.u32() == 0x434F4445
    for _ in range(rd.u32()):
        rd.u32()
        rd.string()
    assert rd.u32() == 0x4F424A5F
    objects = {}
    for _ in range(rd.u32()):
        index = rd.u32()
        rd.take(20)
        name = rd.string()
        objects[index] = name
        for _ in range(15):
            for _ in range(rd.u32()):
                rd.u32(); rd.u32(); rd.u64(); rd.string()
    assert rd.u32() == 0x53435254
    scripts = {}
    for _ in range(rd.u32()):
        index = rd.u32()
        if index == 0xFFFFFFFF:
            rd.string()
            continue
        address = rd.u64()
        rd.u64()
        scripts[rd.string()] = address
    assert rd.u32() == 0x46554E43
    functions = [rd.string() for _ in range(rd.u32())]
    var_names = {}
    for _ in range(rd.u32()):
        i = rd.s32()
        var_names[i] = rd.string()
    assert rd.u32() == 0x43434F44
    for _ in range(rd.u32()):
        rd.string()
        if rd.u32() != 0xFFFFFFFF:
            rd.u64()
        for _ in range(rd.u32()):
            rd.u32(); rd.u64(); rd.string(); rd.u32()
    assert rd.u32() == 0x55494343
    for _ in range(rd.u32()):
        rd.u32(); rd.u64(); rd.string(); rd.u32()
    assert rd.u32() == 0x544D4C4E
    for _ in range(rd.u32()):
        rd.string()
        for _ in range(rd.u32()):
            rd.u32(); rd.u32(); rd.u64()
    put('structure_consumed', int(rd.p == len(r)))
    put('structure_has_builtin', int('ds_list_create' in functions))
    put('structure_object_name', objects.get(facts['object_index'], '?'))
    script_address = scripts[facts['script']]

    # 7: the instance record's first fields.
    r, rd = link.request(7, struct.pack('<II', 1, facts['instance']))
    rd.u32()
    put('instance_id', rd.u32())
    put('instance_found', rd.u32())
    put('instance_record_id', rd.u32())
    put('instance_object_index', rd.u32())
    put('instance_x', repr(rd.f32()))
    put('instance_y', repr(rd.f32()))
    r, rd = link.request(7, struct.pack('<II', 1, 0x7FFFFFF0))
    rd.u32(); rd.u32()
    put('missing_instance_found', rd.u32())

    # 11 with the global list: the struct and the array the test stored there.
    _, rd = link.request(11, struct.pack('<i', 8))
    put('update_paused', rd.u32())
    globals_ = {}
    for _ in range(rd.u32()):
        i = rd.s32()
        name = rd.string() if i == -1 else var_names.get(i + 100000, '#%d' % i)
        globals_[name] = rd.value()
    if facts['watch_var'] not in globals_:
        put('globals_seen', ' '.join(sorted(globals_)))
    put('watch_global', repr(globals_[facts['watch_var']][1]))
    struct_handle = globals_[facts['struct_var']][1]
    array_handle = globals_[facts['array_var']][1]

    # 8: the struct's variables.
    _, rd = link.request(8, struct.pack('<IQQ', 2, struct_handle, 0x1234))
    rd.u32()
    assert rd.u64() == struct_handle
    put('struct_found', rd.u32())
    fields = {}
    for _ in range(rd.u32()):
        name = rd.string()
        fields[name] = rd.value()
    # Methods the prototypes lend show as objects.
    put('struct_fields', json.dumps({k: (v[1] if v[0] != 'object' else 'object') for k, v in fields.items()},
                                    sort_keys=True))
    rd.u64()
    put('invented_handle_found', rd.u32())

    # 12: the array's items.
    _, rd = link.request(12, struct.pack('<IQi', 1, array_handle, 0))
    rd.u32(); rd.u64()
    length = rd.u32(); rd.u32(); sent = rd.u32()
    put('array_items', json.dumps([rd.value()[1] for _ in range(sent)]))
    put('array_length', length)

    # 13: a list, a map, a stack and a grid; a missing list.
    body = struct.pack('<I', 5)
    body += struct.pack('<IIi', 0, facts['list'], -1)
    body += struct.pack('<IIi', 1, facts['map'], 0)
    body += struct.pack('<IIi', 2, facts['stack'], 0)
    body += struct.pack('<IIi', 5, facts['grid'], -1)
    body += struct.pack('<IIi', 0, 999, -1)
    r13, rd = link.request(13, body)
    rd.u32()
    rd.take(12); size = rd.u32(); n = rd.u32()
    put('list_items', json.dumps([rd.value()[1] for _ in range(n)]))
    put('list_size', size)
    rd.take(12); size = rd.u32(); n = rd.u32()
    put('map_entries', json.dumps(sorted([[rd.value()[1], rd.value()[1]] for _ in range(n)])))
    rd.take(12); size = rd.u32(); n = rd.u32()
    put('stack_items', json.dumps([rd.value()[1] for _ in range(n)]))
    rd.take(12); w = rd.u32(); h = rd.u32(); c = rd.u32()
    put('grid_cells', json.dumps([[rd.value()[1] for _ in range(h)] for _ in range(c)]))
    rd.take(12)
    put('missing_list', hex(rd.u32()))

    # 17: poke the list's first item, then read it back.
    _, rd = link.request(17, struct.pack('<IIIII', 0, facts['list'], 0, 0, 0) + struct.pack('<d', 99.25))
    put('poke_list', rd.u32())
    _, rd = link.request(17, struct.pack('<IIIII', 0, facts['list'], 50, 0, 0) + struct.pack('<d', 1))
    put('poke_outside', rd.u32())

    # 16: page 10 of the 3,000-byte buffer is its last page.
    r16, rd = link.request(16, struct.pack('<iiI', 1, facts['buffer'], 10))
    rd.u32(); rd.u32()
    size = rd.u32(); rd.u32(); rd.u32(); rd.u32(); offset = rd.u32(); count = rd.u32()
    data = rd.take(count)
    put('buffer_page', '%d %d %d' % (size, offset, count))
    put('buffer_bytes', data[:4].hex() + ' ' + data[-4:].hex())

    # 18: a texture against Pillow's decoding of its PNG; a missing surface.
    _, rd = link.request(18, struct.pack('<iIIII', 2, 12345, 0, facts['texture'], 1))
    rd.u32()
    put('missing_surface', rd.s32())
    tid = rd.s32()
    if tid >= 0:
        rd.s32()
        w = rd.u32(); h = rd.u32(); n = rd.u32()
        pixels = rd.take(n)
        png = Image.open(facts['png']).convert('RGBA')
        put('texture_size', '%d %d' % (w, h))
        put('texture_matches', int((w, h) == png.size and pixels == png.tobytes()))
    else:
        put('texture_size', 'none')

    # 19: several requests answer as each alone does.
    body = struct.pack('<i', 2) + struct.pack('<I', 16) + struct.pack('<iiI', 1, facts['buffer'], 10)
    body += struct.pack('<I', 22) + struct.pack('<IQ', 1, facts['panel'])
    r19, rd = link.request(19, body)
    rd.u32()
    first = rd.u32()
    part = r19[rd.p:rd.p + len(r16) - 12]
    put('several_buffers_same', int(first == 16 and part == r16[12:]))
    rd.p += len(r16) - 12
    sub, n, node, found = rd.u32(), rd.u32(), rd.u64(), rd.u32()
    put('several_flex', '%d %d %d %d' % (sub, n, node, found))
    if found:
        fields = {}
        for _ in range(rd.u32()):
            name = rd.string()
            fields[name] = rd.value()
        put('flex_name', fields.get('name', ('', '?'))[1])
    _, rd = link.request(19, struct.pack('<i', 0))
    put('several_empty', rd.u32())

    # 10: watches on the instance variable of the running code's self and on a name the
    # game never uses; a call of a function the runtime does not have.
    code = bytes.fromhex(facts['watch_code'])

    def watches(prefix):
        body = struct.pack('<I', 3)
        body += struct.pack('<I', 11) + s_field('w') + expression(code, [(facts['instance_var'], [(0, 0)])])
        body += struct.pack('<I', 12) + s_field('nope') + expression(code, [('no_such_variable_anywhere', [(0, 0)])])
        body += struct.pack('<I', 13) + s_field('call') + expression(bytes.fromhex(facts['call_code']),
                                                                      functions=[('no_such_function_anywhere', [4])])
        _, rd = link.request(10, body)
        rd.u32()
        for _ in range(3):
            put(prefix + str(rd.u32()), rd.value()[1])

    watches('watch_idle_')

    # Malformed requests: cut short, lying counts, a bogus breakpoint address.
    link.send(7, struct.pack('<I', 1000))
    link.send(13, struct.pack('<I', 0xFFFFFFFF) + b'\1\2')
    link.send(99)
    link.send(9, struct.pack('<IQII', 1, 0x1000, 1, 0))
    _, rd = link.request(1, struct.pack('<Ii', 77, 0))
    rd.u32()
    put('alive_after_malformed', rd.u32())
    put('nothing_else_answered', int(link.buf == b''))

    # Breakpoints at the script's second line: a condition of 0.5 does not stop.
    line2 = script_address + facts['line2_offset']

    def var_list(rd, named_by_text=False):
        for _ in range(rd.u32()):
            if named_by_text:
                rd.string()
            elif rd.s32() == -1:
                rd.string()
            rd.value()

    def paused_state():
        # Every block of the paused state, each asked for.
        r, rd = link.request(11, struct.pack('<i', 0x7F))
        put('stopped_paused', rd.u32())
        rd.u32(); rd.u64()
        rd.u64(); rd.u32()
        rd.instance_ref(); rd.instance_ref()
        var_list(rd)
        has_self = rd.u32()
        put('stopped_has_self', has_self)
        if has_self:
            put('stopped_self_id', rd.u32())
            rd.take(312)
            rd.value(); rd.value(); rd.u32(); rd.u32()
            var_list(rd)
        for _ in range(rd.u32()):
            rd.value()
        frames = rd.u32()
        for _ in range(frames):
            rd.u64(); rd.u32(); rd.instance_ref(); rd.instance_ref()
            for _ in range(rd.u32()):
                rd.value()
            var_list(rd)
        put('stopped_frames', frames)
        var_list(rd)
        rd.string()
        rd.take(24)
        ids = rd.u32()
        pairs = [(rd.u32(), rd.u32()) for _ in range(ids)]
        put('stopped_instance_listed', int(any(i == facts['instance'] for i, _ in pairs)))
        states = rd.u32()
        rd.take(4 * states)
        put('stopped_render_states', states)
        textures, surfaces = rd.u32(), rd.u32()
        rd.take(4 * textures + 8 * surfaces)
        put('stopped_texture_listed', int(facts['texture'] in struct.unpack('<%di' % textures, r[rd.p - 4 * textures - 8 * surfaces:rd.p - 8 * surfaces])))
        rd.string()
        put('stopped_consumed', int(rd.p == len(r)))

    def breakpoint(set_, condition_hex=None):
        cond = b''
        if condition_hex is not None:
            cond = s_field('cond') + expression(bytes.fromhex(condition_hex))
        link.send(9, struct.pack('<IQII', 1, line2, set_, len(cond)) + cond)
        # A reply means the breakpoints before it were applied.
        link.request(1, struct.pack('<Ii', 6, 0))

    def run_and_watch(step_to=None, watch_prefix=None):
        print('RUN', flush=True)
        stops = []
        done = False
        deadline = time.time() + 20
        while not done and time.time() < deadline:
            ready, _, _ = select.select([sys.stdin], [], [], 0.02)
            if ready:
                line = sys.stdin.readline()
                done = line.startswith('DONE')
                if done:
                    break
            _, rd = link.request(1, struct.pack('<Ii', 5, 0))
            if rd.u32() != 1:
                continue
            _, rd = link.request(11, struct.pack('<i', 0))
            rd.u32(); rd.u32(); rd.u64()
            address = rd.u64()
            offset = rd.u32()
            stops.append(address + offset - script_address)
            if watch_prefix is not None and len(stops) == 1:
                watches(watch_prefix)
                paused_state()
            if step_to is not None and len(stops) == 1:
                link.send(6, struct.pack('<I', step_to))
            else:
                link.send(4)
        return stops

    breakpoint(1, facts['cond_05'])
    put('stops_05', json.dumps(run_and_watch()))
    breakpoint(0)
    breakpoint(1, facts['cond_06'])
    put('stops_06', json.dumps(run_and_watch(watch_prefix='watch_stopped_')))
    breakpoint(0)
    breakpoint(1)
    put('stops_step', json.dumps(run_and_watch(step_to=0)))
    breakpoint(0)

    link.send(20)
    time.sleep(0.2)
    link.s.close()
    put('end', 1)


if __name__ == '__main__':
    main()
