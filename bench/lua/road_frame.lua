-- A road frame's vertices written as Lua tables: the same number of vertices, in the
-- batch's layout (x, y, z, colour, u, v), with the same figures as the plain C++ peer
-- (PlainVertices). The program calls setup(count) once and write() for each frame; the
-- global `vertices` holds them, for the program's checksum.

local bor = require("bit").bor

local verts, count = {}, 0

function setup(n)
    count = n
    verts = {}
    for i = 1, n do verts[i] = {0, 0, 0, 0, 0, 0} end
    vertices = verts
    return n
end

function write()
    for i = 0, count - 1 do
        local v = verts[i + 1]
        v[1] = i % 320
        v[2] = i % 224
        v[3] = 0
        v[4] = bor(0xFF000000, i)
        v[5] = 0
        v[6] = 0
    end
    return count
end
