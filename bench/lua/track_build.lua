-- One stage's road built as Lua tables: the same segments, points and roadside sprites
-- as the plain C++ peer's structs (BM_TrackBuild/Plain), with the same figures.
-- The program calls build(segments, sprites); the global `road` is the built road, for
-- its checksum, and drop() lets it go.

road = nil

function build(segments, sprites)
    local segs = {}
    local y = 0
    for i = 0, segments - 1 do
        local nxt = y + 0.5 * (i % 7)
        segs[i + 1] = {
            index = i,
            p1 = {wx = 0, wy = y, wz = 200.0 * i, sx = 0, sy = 0, sw = 0, scale = 0, camz = 0},
            p2 = {wx = 0, wy = nxt, wz = 200.0 * (i + 1), sx = 0, sy = 0, sw = 0, scale = 0, camz = 0},
            curve = 0.1 * (i % 5),
            dark = i % 6 < 3,
            sprites = {},
            cars = {},
            clip = 0, fog = 0, apron = 0, tunnel = 0, tclip = -16000, txl = -16000, txr = 16000,
        }
        y = nxt
    end
    for k = 0, sprites - 1 do
        local list = segs[(k * 7) % segments + 1].sprites
        list[#list + 1] = {spr = 24, frm = 0, off = 1.5, scl = 1, egg = -1, anim = 0}
    end
    road = segs
    return #segs
end

function drop()
    road = nil
    collectgarbage("collect")
end
