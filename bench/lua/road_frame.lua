-- The road frame's segment work over Lua tables, as bench/plain_road.h does it in C++:
-- the camera on its base segment, the 240 segments ahead projected with their fog and
-- clip limits, and each one that rises above the clip line painted, ending in the
-- vertices the drawing built-ins put into the batch (x, y, z, colour, u, v), single
-- precision where the built-ins take floats. The program calls state(...), theme(...),
-- fog(f) for each fog entry and segment(...) for each segment once, then frame(pos, x)
-- for each frame; the global `vertices` holds the frame's vertices and its result
-- their number.

local ffi = require("ffi")
ffi.cdef("double fma(double, double, double);")
local fma = ffi.C.fma
local floor, abs, huge = math.floor, math.abs, math.huge

-- A double rounded to the nearest float: the built-ins' single-precision figures.
local fbox = ffi.new("float[1]")
local function fround(x)
    fbox[0] = x
    return fbox[0]
end

-- Nearest whole number, ties to even (below 2^51), as nearbyint rounds.
local kRint = 6755399441055744
local function rint(x) return (x + kRint) - kRint end

local kSegmentLength, kRoadHalfWidth, kCameraDepth = 200, 2200, 0.8390996311772801
local kCameraHeight, kBottom, kNoLimit = 1400, 224, 16000
local kSpriteWorld, kTunnelHeight, kTunnelHalfWidth = 2400, 150, 1.28
local kDrawSegments = 240
local kTunnelGround, kTunnelDark, kBlack = 0x2E2826, 0x100C0A, 0
local kRumbleShade, kRoadShade, kLaneShade = 0.45, 0.35, 0.25
local kApronFrom, kApronEdge, kLaneMinHalfWidth = 0.9, 0.12, 8
local kLeftOfSurface, kRightOfSurface = -32, 352

local segs, fogLut, th = {}, {}, {}
local fixX, fixY, glFixY, depth, drawAlpha, epsilon = 0, 0, 0, 0, 255, 1e-5
local fixX01, fixY01, glFixY01 = 0, 0, 0
local count = 0
vertices = {}

function state(fx, fy, gy, z, alpha, eps)
    fixX, fixY, glFixY, depth, drawAlpha, epsilon = fround(fx), fround(fy), fround(gy), fround(z), alpha, eps
    local hundredth = fround(0.01)
    fixX01, fixY01, glFixY01 = fround(hundredth * fixX), fround(hundredth * fixY), fround(hundredth * glFixY)
    return 0
end

function theme(grass, grass_d, rumble, rumble_d, road, road_d, lane, fog, water_side, water, water_d, shore,
               shore_d, water_off, shore_w)
    th = {grass = grass, grass_d = grass_d, rumble = rumble, rumble_d = rumble_d, road = road, road_d = road_d,
          lane = lane, fog = fog, water_side = water_side, water = water, water_d = water_d, shore = shore,
          shore_d = shore_d, water_off = water_off, shore_w = shore_w}
    return 0
end

function fog(f)
    fogLut[#fogLut + 1] = f
    return #fogLut
end

local function point(wx, wy, wz)
    return {wx = wx, wy = wy, wz = wz, camz = 0, scale = 0, sx = 0, sy = 0, sw = 0}
end

function segment(wx1, wy1, wz1, wx2, wy2, wz2, curve, tunnel, apron, dark)
    segs[#segs + 1] = {p1 = point(wx1, wy1, wz1), p2 = point(wx2, wy2, wz2), curve = curve, tunnel = tunnel,
                       apron = apron, dark = dark ~= 0, fog = 0, clip = 0, tclip = 0, txl = 0, txr = 0}
    return #segs
end

-- The runtime's comparison of reals: within epsilon counts as equal.
local function compare(a, b)
    local d = a - b
    if abs(d) <= epsilon then return 0 end
    if d < 0 then return -1 end
    if d > 0 then return 1 end
    return -2
end
local function max(a, b) if b > a then return b end return a end
local function min(a, b) if b < a then return b end return a end

local function roundTiesEven(x)
    if x ~= x or x == huge or x == -huge then return x end
    return rint(x)
end

-- A real as the built-ins take a whole number: truncated, then its 32 bits unsigned.
local function whole32(x)
    local t = x >= 0 and floor(x) or -floor(-x)
    return t % 4294967296
end

local function project(p, camX, camY, camZ)
    local camz = max(1, p.wz - camZ)
    p.camz = camz
    local scale = kCameraDepth / camz
    p.scale = scale
    p.sx = roundTiesEven(160.0 + scale * (p.wx - camX) * 320.0 * 0.5)
    p.sy = roundTiesEven(112.0 - scale * (p.wy - camY) * 224.0 * 0.5)
    p.sw = roundTiesEven(scale * kRoadHalfWidth * 320.0 * 0.5)
end

local function mergeChannel(a, b, t)
    local x = rint(fround(fround(a * fround(1 - t)) + fround(b * t)))
    if x >= 0 and x < 256 then return x end
    if x ~= x or x == huge or x == -huge then return 0 end
    return x % 256
end

local function merge(ca, cb, amount)
    local a, b = whole32(ca), whole32(cb)
    local t = fround(amount)
    if a == b and abs(t) <= 1000 then return a % 16777216 end
    return mergeChannel(a % 256, b % 256, t) + mergeChannel(floor(a / 256) % 256, floor(b / 256) % 256, t) * 256 +
           mergeChannel(floor(a / 65536) % 256, floor(b / 65536) % 256, t) * 65536
end

local function put(x, y, c)
    count = count + 1
    local v = vertices[count]
    if v == nil then
        v = {0, 0, 0, 0, 0, 0}
        vertices[count] = v
    end
    v[1], v[2], v[3], v[4], v[5], v[6] = x, y, depth, c, 0, 0
end

-- draw_rectangle_colour filled in one colour.
local function rectangle(ax1, ay1, ax2, ay2, colour)
    local x1, y1, x2, y2 = fround(ax1), fround(ay1), fround(ax2), fround(ay2)
    local c = whole32(colour) % 16777216 + drawAlpha * 16777216
    local left, top0 = min(x1, x2), min(y1, y2)
    local right, bottom = fround(max(x1, x2) + fixX), fround(max(y1, y2) + fixY)
    if right == floor(right) then right = fround(right + fixX01) end
    if bottom == floor(bottom) then bottom = fround(bottom + fixY01) end
    local top = fround(top0 + glFixY01)
    bottom = fround(bottom + glFixY01)
    put(left, top, c); put(right, top, c); put(right, bottom, c)
    put(right, bottom, c); put(left, bottom, c); put(left, top, c)
end

-- A two-triangle strip of one colour at full opacity.
local function strip(colour, xa, ya, xb, yb, xc, yc, xd, yd)
    local c = whole32(colour) % 16777216 + 255 * 16777216
    put(fround(xa), fround(ya), c); put(fround(xb), fround(yb), c)
    put(fround(xc), fround(yc), c); put(fround(xd), fround(yd), c)
end
local function quad(colour, x1, y1, w1, x2, y2, w2)
    strip(colour, x1 - w1, y1, x1 + w1, y1, x2 - w2, y2, x2 + w2, y2)
end
local function band(colour, y1, xa1, xb1, y2, xa2, xb2)
    strip(colour, xa1, y1, xb1, y1, xa2, y2, xb2, y2)
end

local function drawSegment(seg)
    local p1, p2 = seg.p1, seg.p2
    local dark, fogAmount, tunnel = seg.dark, seg.fog, seg.tunnel
    local grass = dark and th.grass_d or th.grass
    local rumble = dark and th.rumble_d or th.rumble
    local road = dark and th.road_d or th.road
    local lane = th.lane
    if compare(tunnel, 0) > 0 then
        grass = merge(kTunnelGround, kTunnelDark, fogAmount)
        rumble = merge(merge(rumble, kBlack, kRumbleShade), kTunnelDark, fogAmount)
        road = merge(merge(road, kBlack, kRoadShade), kTunnelDark, fogAmount)
        lane = merge(merge(lane, kBlack, kLaneShade), kTunnelDark, fogAmount)
    elseif compare(fogAmount, 0) > 0 then
        grass = merge(grass, th.fog, fogAmount)
        rumble = merge(rumble, th.fog, fogAmount)
        road = merge(road, th.fog, fogAmount)
        lane = merge(lane, th.fog, fogAmount)
    end
    rectangle(0, p2.sy, 320, p1.sy, grass)

    local waterSide = th.water_side
    if compare(waterSide, 0) ~= 0 and compare(tunnel, 0) == 0 then
        local water = dark and th.water_d or th.water
        local shore = dark and th.shore_d or th.shore
        if compare(fogAmount, 0) > 0 then
            water = merge(water, th.fog, fogAmount)
            shore = merge(shore, th.fog, fogAmount)
        end
        local both = compare(waterSide, 2) == 0
        for k = 1, both and 2 or 1 do
            local s = both and (k == 1 and -1 or 1) or waterSide
            local inner, outer = s * th.water_off, s * (th.water_off + th.shore_w)
            local edge = compare(s, 0) < 0 and kLeftOfSurface or kRightOfSurface
            band(water, p1.sy, edge, p1.sx + p1.sw * outer, p2.sy, edge, p2.sx + p2.sw * outer)
            band(shore, p1.sy, p1.sx + p1.sw * outer, p1.sx + p1.sw * inner, p2.sy, p2.sx + p2.sw * outer,
                 p2.sx + p2.sw * inner)
        end
    end

    local apron = seg.apron
    if compare(apron, 0) > 0 then
        band(rumble, p1.sy, p1.sx + p1.sw * kApronFrom, p1.sx + p1.sw * (apron + kApronEdge), p2.sy,
             p2.sx + p2.sw * kApronFrom, p2.sx + p2.sw * (apron + kApronEdge))
        band(road, p1.sy, p1.sx + p1.sw * kApronFrom, p1.sx + p1.sw * apron, p2.sy, p2.sx + p2.sw * kApronFrom,
             p2.sx + p2.sw * apron)
    end
    quad(rumble, p1.sx, p1.sy, p1.sw + p1.sw / 6.0, p2.sx, p2.sy, p2.sw + p2.sw / 6.0)
    quad(road, p1.sx, p1.sy, p1.sw, p2.sx, p2.sy, p2.sw)

    if not dark and compare(p1.sw, kLaneMinHalfWidth) > 0 then
        local d1, d2 = p1.sw * 2.0 / 3.0, p2.sw * 2.0 / 3.0
        local w1, w2 = max(0.5, p1.sw / 80.0), max(0.5, p2.sw / 80.0)
        local x1, x2 = p1.sx - p1.sw + d1, p2.sx - p2.sw + d2
        for _ = 1, 2 do
            quad(lane, x1, p1.sy, w1, x2, p2.sy, w2)
            x1 = x1 + d1
            x2 = x2 + d2
        end
    end
end

function frame(pos, lateral)
    count = 0
    local segCount = #segs
    local baseIndex = floor(pos / kSegmentLength)
    if baseIndex < 0 then baseIndex = 0 end
    if baseIndex > segCount - 1 then baseIndex = segCount - 1 end
    local base = segs[baseIndex + 1]
    local pct = (pos - base.p1.wz) / kSegmentLength
    local camY = fma(base.p2.wy - base.p1.wy, pct, base.p1.wy) + kCameraHeight
    local camX, camZ = lateral * kRoadHalfWidth, pos
    local clipLine, curveOffset, curveStep = kBottom, 0, 0 - base.curve * pct
    local top, left, right = -kNoLimit, -kNoLimit, kNoLimit
    for n = 0, kDrawSegments - 1 do
        local i = baseIndex + n
        if compare(i, segCount) >= 0 then break end
        local seg = segs[i + 1]
        seg.fog = fogLut[n + 1]
        local p1, p2 = seg.p1, seg.p2
        project(p1, camX - curveOffset, camY, camZ)
        project(p2, camX - curveOffset - curveStep, camY, camZ)
        curveOffset = curveOffset + curveStep
        curveStep = curveStep + seg.curve
        seg.clip, seg.tclip, seg.txl, seg.txr = clipLine, top, left, right
        local farY = p2.sy
        if compare(seg.tunnel, 0) > 0 then
            local farX, farW = p2.sx, p2.sw * kTunnelHalfWidth
            top = max(top, farY - p2.scale * kSpriteWorld * kTunnelHeight)
            left = max(left, farX - farW)
            right = min(right, farX + farW)
        end
        if compare(farY, clipLine) < 0 then
            drawSegment(seg)
            clipLine = farY
        end
    end
    vertex_count = count
    return count
end
