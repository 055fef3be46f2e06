-- One road frame over Lua tables, as bench/plain_road.h writes it in C++: the game's
-- road_render with its painters and the drawing built-ins they end in, in the same
-- order and with the same arithmetic: doubles where the scripts compute, and each
-- single-precision figure of the built-ins rounded to a float as it is made. The
-- program hands the input over once (state, matrix, plane, world, theme, fog, sprite,
-- page, font, glyph, kerning, segment, roadside, car, and the global rival_name), then
-- calls render(pos, x) for each frame; the global `vertices` holds the frame's
-- vertices (x, y, z, colour, u, v), `vertex_count` of them, which render returns.

local ffi = require("ffi")
local bit = require("bit")
ffi.cdef [[
double fma(double, double, double);
float cosf(float);
float sinf(float);
]]
local C = ffi.C
local fma, cosf, sinf = C.fma, C.cosf, C.sinf
local floor, abs, sqrt, fmod, sin, huge = math.floor, math.abs, math.sqrt, math.fmod, math.sin, math.huge
local band, bor, bxor, bnot = bit.band, bit.bor, bit.bxor, bit.bnot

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
local kCarAhead, kNoLimit, kSpriteWorld, kTunnelHeight = 1750, 16000, 2400, 150
local kTunnelHalfWidth, kTunnelDark = 1.28, 0x100C0A
local kPiF, kHundredthF, kDegreeF, kThousandthF = fround(3.1415927), fround(0.01), fround(0.017453292), fround(0.001)
local k24, k32 = 16777216, 4294967296

-- ---------------------------------------------------------------- the input
local segs, fogLut, th, sprites, theFont = {}, {}, {}, {}, {glyphs = {}}
local W = {matrix = {}, planes = {}}
local fix01X, fix01Y, fix01GL = 0, 0, 0
rival_name = ""

function state(fixX, fixY, glFixY, depth, drawAlpha, drawColour, markVerts, circleSteps, halign, ignoreCull, epsilon)
    W.fixX, W.fixY, W.glFixY, W.depth = fround(fixX), fround(fixY), fround(glFixY), fround(depth)
    W.drawAlpha, W.drawColour, W.markVerts, W.circleSteps = drawAlpha, drawColour, markVerts, circleSteps
    W.halign, W.ignoreCull, W.epsilon = halign, ignoreCull ~= 0, epsilon
    fix01X, fix01Y, fix01GL = fround(kHundredthF * W.fixX), fround(kHundredthF * W.fixY), fround(kHundredthF * W.glFixY)
    return 0
end
function matrix(i, v) W.matrix[i] = fround(v) return i end
function plane(i, a, b, c, d) W.planes[i] = {fround(a), fround(b), fround(c), fround(d)} return i end
function world(bgFarOff, bgNearOff, now, blinkOn, raceRoom, rivalActive, rivalPos, rivalX, rivalSpr, rivalFrm)
    W.bgFarOff, W.bgNearOff, W.now, W.blinkOn, W.raceRoom = bgFarOff, bgNearOff, now, blinkOn ~= 0, raceRoom ~= 0
    W.rival = {active = rivalActive ~= 0, pos = rivalPos, x = rivalX, spr = rivalSpr, frm = rivalFrm}
    return 0
end
function theme(grass, grass_d, rumble, rumble_d, road, road_d, lane, fog, water_side, water, water_d, shore,
               shore_d, water_off, shore_w, sky_top, sky_bot, sun, bg_far, bg_near)
    th = {grass = grass, grass_d = grass_d, rumble = rumble, rumble_d = rumble_d, road = road, road_d = road_d,
          lane = lane, fog = fog, water_side = water_side, water = water, water_d = water_d, shore = shore,
          shore_d = shore_d, water_off = water_off, shore_w = shore_w, sky_top = sky_top, sky_bot = sky_bot,
          sun = sun, bg_far = bg_far, bg_near = bg_near}
    return 0
end
function fog(f)
    fogLut[#fogLut + 1] = f
    return #fogLut
end
function sprite(i, width, height, xorig, yorig, numb, cullradius)
    sprites[i] = {width = width, height = height, xorig = xorig, yorig = yorig, numb = numb, cullradius = cullradius,
                  frames = {}}
    return i
end
function page(i, x, y, w, h, xOffset, yOffset, cropWidth, cropHeight, texelW, texelH)
    local frames = sprites[i].frames
    frames[#frames + 1] = {x = x, y = y, w = w, h = h, xOffset = xOffset, yOffset = yOffset, cropWidth = cropWidth,
                           cropHeight = cropHeight, texelW = fround(texelW), texelH = fround(texelH)}
    return #frames
end
function font(spr, ascenderOffset, lineHeight, scaleX, scaleY)
    theFont = {sprite = spr, ascenderOffset = ascenderOffset, lineHeight = lineHeight, scaleX = fround(scaleX),
            scaleY = fround(scaleY), glyphs = {}}
    return 0
end
function glyph(code, frame, advance, xOffset, yOffset)
    theFont.glyphs[code] = {frame = frame, advance = advance, xOffset = xOffset, yOffset = yOffset, pairs = {}}
    return code
end
function kerning(code, previous, amount)
    local pairs = theFont.glyphs[code].pairs
    pairs[#pairs + 1] = {previous, amount}
    return #pairs
end
local function point(wx, wy, wz)
    return {wx = wx, wy = wy, wz = wz, camz = 0, scale = 0, sx = 0, sy = 0, sw = 0}
end
function segment(index, wx1, wy1, wz1, wx2, wy2, wz2, curve, tunnel, apron, dark)
    segs[#segs + 1] = {index = index, p1 = point(wx1, wy1, wz1), p2 = point(wx2, wy2, wz2), curve = curve,
                       tunnel = tunnel, apron = apron, dark = dark ~= 0, sprites = {}, cars = {}, fog = 0, clip = 0,
                       tclip = 0, txl = 0, txr = 0}
    return #segs
end
function roadside(n, spr, anim, scl, off, frm, egg)
    local list = segs[n].sprites
    list[#list + 1] = {spr = spr, anim = anim, scl = scl, off = off, frm = frm, egg = egg}
    return #list
end
function car(n, active, z, off, spr, frm, fade, blink_dir, sx, sy)
    local list = segs[n].cars
    list[#list + 1] = {active = active ~= 0, z = z, off = off, spr = spr, frm = frm, fade = fade,
                       blink_dir = blink_dir, sx = sx, sy = sy}
    return #list
end

-- ---------------------------------------------------------------- the scripts' arithmetic

-- The runtime's comparison of reals: within epsilon counts as equal; -2 for NaN.
local function cmp(a, b)
    local d = a - b
    if abs(d) <= W.epsilon then return 0 end
    if d < 0 then return -1 end
    if d > 0 then return 1 end
    return -2
end
local function max(a, b) if b > a then return b end return a end
local function min(a, b) if b < a then return b end return a end
-- std::min and std::max of floats.
local function fmin(a, b) if b < a then return b end return a end
local function fmax(a, b) if a < b then return b end return a end
local function lerp(a, b, t) return fma(b - a, t, a) end
local function clamp(x, lo, hi)
    if x < lo then x = lo end
    if x > hi then x = hi end
    return x
end
local function div(a, b)
    local ta, tb = a - fmod(a, 1), b - fmod(b, 1)
    if tb == 0 then return 0 end
    return (ta - fmod(ta, tb)) / tb
end
local function isfinite(x) return x == x and x ~= huge and x ~= -huge end
local function roundTiesEven(x)
    if not isfinite(x) then return x end
    return rint(x)
end
local function trunc(x) if x >= 0 then return floor(x) end return -floor(-x) end
-- A real as the built-ins take a whole number: truncated, then its 32 bits unsigned.
local function whole32(x) return trunc(x) % k32 end
local function toInt32(d)
    if d ~= d then return 0 end
    if d >= 2147483648 then return 2147483647 end
    if d <= -2147483649 then return -2147483648 end
    return trunc(d)
end
-- A result of the bit library (signed) as the 32 bits it stands for.
local function unsigned(x) return x % k32 end

local function project(p, camX, camY, camZ)
    local camz = max(1, p.wz - camZ)
    p.camz = camz
    local scale = kCameraDepth / camz
    p.scale = scale
    p.sx = roundTiesEven(160.0 + scale * (p.wx - camX) * 320.0 * 0.5)
    p.sy = roundTiesEven(112.0 - scale * (p.wy - camY) * 224.0 * 0.5)
    p.sw = roundTiesEven(scale * kRoadHalfWidth * 320.0 * 0.5)
end

-- ---------------------------------------------------------------- colours
local function mergeChannel(a, b, t)
    local x = rint(fround(fround(a * fround(1 - t)) + fround(b * t)))
    if x >= 0 and x < 256 then return x end
    if not isfinite(x) then return 0 end
    return x % 256
end
local function colourMerge(a, b, t)
    if a == b and abs(t) <= 1000 then return a % k24 end
    return mergeChannel(a % 256, b % 256, t) + mergeChannel(floor(a / 256) % 256, floor(b / 256) % 256, t) * 256 +
           mergeChannel(floor(a / 65536) % 256, floor(b / 65536) % 256, t) * 65536
end
-- merge_colour.
local function merge(ca, cb, amount) return colourMerge(whole32(ca), whole32(cb), fround(amount)) end
local function convertAlpha(alpha)
    if alpha > 0 then return floor(fround(min(alpha, 1) * 255)) end
    return 0
end
local function withDrawAlpha(colour) return colour % k24 + W.drawAlpha * k24 end
local kMarks = {0x00000, 0x00001, 0x10000, 0x10001}
local kMarked = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}
local colours = {0, 0, 0, 0}
local function colourArray(colour, alpha)
    if colour % k24 == 0xFFFFFF and alpha >= 1 then
        for i = 1, 4 do colours[i] = W.markVerts ~= 0 and kMarked[i] or 0xFFFFFFFF end
        return colours
    end
    local word = convertAlpha(alpha) * k24 + colour % k24
    for i = 1, 4 do
        colours[i] = W.markVerts ~= 0 and unsigned(bor(band(word, bnot(0x10001)), kMarks[i])) or word
    end
    return colours
end

-- ---------------------------------------------------------------- primitives
-- The vertices, made once as the batch is: room for a frame's, all in the array part.
local kRoom = 8192
local count = 0
vertices = require("table.new")(kRoom, 0)
for i = 1, kRoom do vertices[i] = {0, 0, 0, 0, 0, 0} end
local function vertex()
    count = count + 1
    local t = vertices[count]
    if t == nil then
        t = {0, 0, 0, 0, 0, 0}
        vertices[count] = t
    end
    return t
end
-- An untextured vertex, and a textured one.
local function put(x, y, c)
    local t = vertex()
    t[1], t[2], t[3], t[4], t[5], t[6] = x, y, W.depth, c, 0, 0
end
local function putUV(x, y, c, u, v)
    local t = vertex()
    t[1], t[2], t[3], t[4], t[5], t[6] = x, y, W.depth, c, u, v
end

-- draw_rectangle_colour filled in one colour.
local function rectangle(ax1, ay1, ax2, ay2, colour)
    local x1, y1, x2, y2 = fround(ax1), fround(ay1), fround(ax2), fround(ay2)
    local c = withDrawAlpha(whole32(colour))
    local left, top0 = fmin(x1, x2), fmin(y1, y2)
    local right, bottom = fround(fmax(x1, x2) + W.fixX), fround(fmax(y1, y2) + W.fixY)
    if right == floor(right) then right = fround(right + fix01X) end
    if bottom == floor(bottom) then bottom = fround(bottom + fix01Y) end
    local top = fround(top0 + fix01GL)
    bottom = fround(bottom + fix01GL)
    put(left, top, c); put(right, top, c); put(right, bottom, c)
    put(right, bottom, c); put(left, bottom, c); put(left, top, c)
end

-- draw_primitive_begin(pr_trianglestrip), four draw_vertex_colour at alpha 1, end.
local function strip(colour, xa, ya, xb, yb, xc, yc, xd, yd)
    local c = whole32(colour) % k24 + convertAlpha(1) * k24
    put(fround(xa), fround(ya), c); put(fround(xb), fround(yb), c)
    put(fround(xc), fround(yc), c); put(fround(xd), fround(yd), c)
end
local function quad(colour, x1, y1, w1, x2, y2, w2)
    strip(colour, x1 - w1, y1, x1 + w1, y1, x2 - w2, y2, x2 + w2, y2)
end
local function wall(colour, x1, ya1, yb1, x2, ya2, yb2)
    strip(colour, x1, ya1, x1, yb1, x2, ya2, x2, yb2)
end
local function band_(colour, y1, xa1, xb1, y2, xa2, xb2)
    strip(colour, xa1, y1, xb1, y1, xa2, y2, xb2, y2)
end

local circleSteps, circleCos, circleSin = 24, {}, {}
local function fillCircleTables(steps)
    circleSteps = steps
    for i = 0, steps do
        local angle = fround(fround(2 * i * kPiF) / steps)
        circleCos[i] = tonumber(cosf(angle))
        circleSin[i] = tonumber(sinf(angle))
    end
end
-- draw_set_circle_precision.
local function circlePrecision(steps)
    local s = whole32(steps)
    if s >= 2147483648 then s = s - k32 end
    s = clamp(s, 4, 64)
    fillCircleTables(s - s % 4)
end
-- draw_circle and draw_circle_colour, filled: a fan of triangles from the centre.
local function circle(ax, ay, ar, centre, edge)
    local x, y, r = fround(ax), fround(ay), fround(ar)
    local x1, y1 = fround(fround(x - r) + W.fixX), fround(fround(y - r) + W.fixY)
    local x2, y2 = fround(fround(x + r) + W.fixX), fround(fround(y + r) + W.fixY)
    local cx, cy = fround(fround(x1 + x2) / 2), fround(fround(y1 + y2) / 2)
    local rx, ry = fround(abs(fround(x1 - x2)) / 2), fround(abs(fround(y1 - y2)) / 2)
    for i = 0, circleSteps - 1 do
        put(cx, cy, centre)
        put(fround(cx + fround(rx * circleCos[i])), fround(cy + fround(ry * circleSin[i])), edge)
        put(fround(cx + fround(rx * circleCos[i + 1])), fround(cy + fround(ry * circleSin[i + 1])), edge)
    end
end

-- ---------------------------------------------------------------- sprites
local function sphereVisible(cx, cy, r)
    local m = W.matrix
    local scale = 0
    for c = 1, 3 do
        local s = fround(sqrt(fround(fround(fround(m[c] * m[c]) + fround(m[4 + c] * m[4 + c])) +
                                     fround(m[8 + c] * m[8 + c]))))
        scale = fmax(scale, s)
    end
    local z = W.depth
    local x = fround(fround(fround(fround(cx * m[1]) + fround(cy * m[5])) + fround(z * m[9])) + m[13])
    local y = fround(fround(fround(fround(cx * m[2]) + fround(cy * m[6])) + fround(z * m[10])) + m[14])
    local w = fround(fround(fround(fround(cx * m[3]) + fround(cy * m[7])) + fround(z * m[11])) + m[15])
    local radius = fround(r * scale)
    for i = 1, 6 do
        local p = W.planes[i]
        if fround(fround(fround(fround(p[1] * x) + fround(p[2] * y)) + fround(p[3] * w)) + p[4]) < -radius then
            return false
        end
    end
    return true
end
local function frameIndex(index, n)
    local f = floor(index)
    if not (abs(f) < 2147483648) then return 0 end
    if n == 0 then return f end
    return f % n
end
-- Two triangles top-left, top-right, bottom-right, bottom-right, bottom-left, top-left,
-- from the corners (x0, y0) ... (x3, y3).
local function texturedQuad(x0, y0, x1, y1, x2, y2, x3, y3, u0, v0, u1, v1, c)
    putUV(x0, y0, c[1], u0, v0); putUV(x1, y1, c[2], u1, v0); putUV(x2, y2, c[3], u1, v1)
    putUV(x2, y2, c[3], u1, v1); putUV(x3, y3, c[4], u0, v1); putUV(x0, y0, c[1], u0, v0)
end
-- The unrotated corners of the edges around (x, y), into texturedQuad.
local function cornersQuad(x, y, left, top, right, bottom, u0, v0, u1, v1, c)
    texturedQuad(fround(x + left), fround(y + top), fround(x + right), fround(y + top), fround(x + right),
                 fround(y + bottom), fround(x + left), fround(y + bottom), u0, v0, u1, v1, c)
end

-- draw_sprite.
local function drawSprite(spr, subimage, ax, ay)
    local s = sprites[spr]
    local subimg, x, y = fround(subimage), fround(ax), fround(ay)
    if s.numb < 1 then return end
    if not W.ignoreCull and not sphereVisible(x, y, s.cullradius) then return end
    local p = s.frames[frameIndex(subimg, s.numb) + 1]
    local left, top = fround(x - s.xorig), fround(y - s.yorig)
    local c = colourArray(0xFFFFFF, fround(W.drawAlpha / 255))
    cornersQuad(fround(left + p.xOffset), fround(top + p.yOffset), 0, 0, p.cropWidth, p.cropHeight,
                fround(p.x * p.texelW), fround(p.y * p.texelH), fround((p.x + p.w) * p.texelW),
                fround((p.y + p.h) * p.texelH), c)
end

-- draw_sprite_ext, unrotated.
local function drawSpriteExt(spr, subimage, ax, ay, axs, ays, rotation, colour, alpha)
    local s = sprites[spr]
    local subimg, x, y, xs, ys = fround(subimage), fround(ax), fround(ay), fround(axs), fround(ays)
    local c32, a32 = whole32(colour), fround(alpha)
    if s.numb < 1 then return end
    if not W.ignoreCull then
        local r = fmax(abs(fround(s.cullradius * xs)), abs(fround(s.cullradius * ys)))
        if not sphereVisible(x, y, r) then return end
    end
    local p = s.frames[frameIndex(subimg, s.numb) + 1]
    local c = colourArray(c32, a32)
    local left, top = fround(-xs * fround(s.xorig - p.xOffset)), fround(-ys * fround(s.yorig - p.yOffset))
    cornersQuad(x, y, left, top, fround(left + fround(xs * p.cropWidth)), fround(top + fround(ys * p.cropHeight)),
                fround(p.x * p.texelW), fround(p.y * p.texelH), fround((p.x + p.w) * p.texelW),
                fround((p.y + p.h) * p.texelH), c)
end

-- The part's start on the cropped frame, trimmed where the crop cuts it (unrotated):
-- startX, startY, width, height, x, y.
local function clipPart(p, left, top, width, height, x, y, xs, ys)
    if left >= p.xOffset and top >= p.yOffset then
        return fround(left - p.xOffset), fround(top - p.yOffset), width, height, x, y
    end
    local s, c = 0, 1
    local startX, startY, rw, rh, rx, ry = 0, 0, width, height, x, y
    if left < p.xOffset then
        local d = fround(p.xOffset - left)
        rw = fround(rw - d)
        rx = fround(rx + fround(fround(c * d) * xs))
        ry = fround(ry - fround(fround(s * d) * ys))
    else
        startX = fround(left - p.xOffset)
    end
    if top < p.yOffset then
        local d = fround(p.yOffset - top)
        rh = fround(rh - d)
        rx = fround(rx + fround(fround(s * d) * xs))
        ry = fround(ry + fround(fround(c * d) * ys))
    else
        startY = fround(top - p.yOffset)
    end
    return startX, startY, rw, rh, rx, ry
end

-- draw_sprite_part_ext.
local function drawSpritePartExt(spr, subimage, fl, ft, fw, fh, fx, fy, fxs, fys, colour, alpha)
    local s = sprites[spr]
    local subimg = fround(subimage)
    local left, top, width, height = fround(fl), fround(ft), fround(fw), fround(fh)
    local x, y, xs, ys = fround(fx), fround(fy), fround(fxs), fround(fys)
    local c32, a32 = whole32(colour), fround(alpha)
    if s.numb < 1 then return end
    local p = s.frames[frameIndex(subimg, s.numb) + 1]
    local c = colourArray(c32, a32)
    local startX, startY, rw, rh, rx, ry = clipPart(p, left, top, width, height, x, y, xs, ys)
    rw = fmin(rw, fround(p.cropWidth - startX))
    rh = fmin(rh, fround(p.cropHeight - startY))
    if rw <= 0 or rh <= 0 then return end
    local kx, ky = fround(p.w / p.cropWidth), fround(p.h / p.cropHeight)
    cornersQuad(rx, ry, 0, 0, fround(rw * xs), fround(rh * ys),
                fround(fround(p.x + fround(kx * startX)) * p.texelW), fround(fround(p.y + fround(ky * startY)) * p.texelH),
                fround(fround(p.x + fround(kx * fround(startX + rw))) * p.texelW),
                fround(fround(p.y + fround(ky * fround(startY + rh))) * p.texelH), c)
end

-- A sprite font's glyph frame, whole, a colour per corner (draw_sprite_general's
-- drawer, unrotated).
local glyphColours = {0, 0, 0, 0}
local function drawGlyphFrame(s, frame, x, y, xs, ys, given, alpha)
    local subimg, width, height = frame, s.width, s.height
    if s.numb < 1 then return end
    if not W.ignoreCull then
        local w, h = fround(width * xs), fround(height * ys)
        local cx = fround(x + fround(0.5 * fround(fround(w * 1) + fround(h * 0))))
        local cy = fround(y + fround(0.5 * fround(fround(h * 1) - fround(w * 0))))
        if not sphereVisible(cx, cy, fround(0.5 * fround(sqrt(fround(fround(w * w) + fround(h * h)))))) then return end
    end
    local p = s.frames[frameIndex(subimg, s.numb) + 1]
    local a255 = fround(alpha * 255)
    local alphaByte
    if a255 >= 0 and a255 <= 255 then
        alphaByte = floor(a255 + 0.5)
    else
        local rounded = a255 >= 0 and floor(a255 + 0.5) or -floor(-a255 + 0.5)
        alphaByte = clamp(rounded, 0, 255)
    end
    for i = 1, 4 do
        local c = alphaByte * k24 + given[i] % k24
        if W.markVerts == 1 then c = unsigned(bor(band(c, bnot(0x10001)), kMarks[i])) end
        glyphColours[i] = c
    end
    local startX, startY, rw, rh, rx, ry = clipPart(p, 0, 0, width, height, x, y, xs, ys)
    rw = fmin(rw, p.cropWidth)
    rh = fmin(rh, p.cropHeight)
    cornersQuad(rx, ry, 0, 0, fround(rw * xs), fround(rh * ys), fround(fround(p.x + startX) * p.texelW),
                fround(fround(p.y + startY) * p.texelH), fround(fround(fround(p.x + startX) + rw) * p.texelW),
                fround(fround(fround(p.y + startY) + rh) * p.texelH), glyphColours)
end

-- ---------------------------------------------------------------- text
local halign = 0
local function kerningOf(previous, g)
    if g == nil or previous < 0 or previous > 0xFFFF then return 0 end
    local pairs = g.pairs
    local lo, hi = 0, #pairs - 1
    while lo <= hi do
        local mid = lo + floor((hi - lo) / 2)
        local c = pairs[mid + 1][1] % 65536
        if c == previous then return pairs[mid + 1][2] end
        if c < previous then lo = mid + 1 else hi = mid - 1 end
    end
    return 0
end
local function textWidth(text)
    local n = #text
    if n == 0 then return 0 end
    local z, w = 0, 0
    for i = 1, n do
        local code = text:byte(i)
        local g = theFont.glyphs[code]
        local a = g ~= nil and g.advance + trunc(kerningOf(i > 1 and text:byte(i - 1) or -1, g)) or 0
        w = fround(z + fround(a * theFont.scaleX))
        if i < n then z = toInt32(toInt32(w) + 0) end
    end
    return toInt32(w)
end

-- The local-to-screen map of transformed text (scales, then the rotation) and R, its
-- image of a step (dx, dy).
local cX, sY, nsX, cY = 1, 0, 0, 1
local function R(dx, dy)
    return fround(fround(cX * dx) + fround(sY * dy)), fround(fround(nsX * dx) + fround(cY * dy))
end

local merged = {0, 0, 0, 0}
local function stringColoured(x, y, text, X, Y, angle, c1, c2, c3, c4, alpha)
    local fc, fs = 1, 0
    if abs(angle) >= kThousandthF then
        fc = tonumber(cosf(fround(angle * kDegreeF)))
        fs = tonumber(sinf(fround(angle * kDegreeF)))
    end
    cX, sY, nsX, cY = fround(fc * X), fround(fs * Y), fround(-fs * X), fround(fc * Y)
    local varies = band(bor(bxor(c1, c2), bxor(c3, c4)), 0xFFFFFF) ~= 0
    local width = varies and textWidth(text) or 0
    local p = 0
    local rx, ry = R(0, -theFont.ascenderOffset)
    local penX, penY = fround(x + rx), fround(y + ry)
    local s = sprites[theFont.sprite]
    local ox, oy = R(s.xorig, s.yorig)
    for i = 1, #text do
        local code = text:byte(i)
        local g = theFont.glyphs[code]
        if g ~= nil then
            local a = fround(g.advance * theFont.scaleX)
            if code ~= 32 then
                if not varies then
                    merged[1], merged[2], merged[3], merged[4] = c1 % k24, c1 % k24, c4 % k24, c4 % k24
                else
                    local t0 = width ~= 0 and fround(p / width) or 0
                    local t1 = width ~= 0 and fround(fround(p + a) / width) or 0
                    merged[1], merged[2] = colourMerge(c1, c2, t0), colourMerge(c1, c2, t1)
                    merged[3], merged[4] = colourMerge(c4, c3, t1), colourMerge(c4, c3, t0)
                end
                rx, ry = R(g.xOffset, g.yOffset)
                drawGlyphFrame(s, g.frame, fround(fround(penX + rx) - ox), fround(fround(penY + ry) - oy), X, Y, merged,
                               alpha)
                p = fround(p + a)
            end
            rx, ry = R(g.advance, 0)
            penX, penY = fround(penX + rx), fround(penY + ry)
        end
    end
end

-- draw_text_transformed_colour in a sprite font, unrotated, one line, from the top.
local function drawText(ax, ay, text, axs, ays, angleDeg, c1, c2, c3, c4, alpha)
    local x, y, xscale, yscale, angle = fround(ax), fround(ay), fround(axs), fround(ays), fround(angleDeg)
    c1, c2, c3, c4 = whole32(c1), whole32(c2), whole32(c3), whole32(c4)
    local a32 = fround(alpha)
    if #text == 0 then return end
    local a = fround(fround(angle * kPiF) / 180)
    local s, co = tonumber(sinf(a)), tonumber(cosf(a))
    local separation = toInt32(fround(theFont.lineHeight * theFont.scaleY))
    local stepX, stepY = fround(fround(s * yscale) * separation), fround(fround(co * yscale) * separation)
    local lines = 0
    local bx, by = fround(x - fround(lines * stepX)), fround(y - fround(lines * stepY))
    local w = (halign == 1 or halign == 2) and fround(textWidth(text) * xscale) or 0
    local d = halign == 2 and -w or halign == 1 and fround(-w / 2) or 0
    local lx = fround(fround(fround(bx + 0) + fround(0 * stepX)) + fround(co * d))
    local ly = fround(fround(fround(by + 0) + fround(0 * stepY)) - fround(s * d))
    stringColoured(lx, ly, text, fround(theFont.scaleX * xscale), fround(theFont.scaleY * yscale), angle, c1, c2, c3, c4, a32)
end

-- draw_px: the text in the sprite font, aligned by h.
local function drawPx(x, y, text, scale, colour, h, alpha)
    local a = whole32(h)
    halign = (a == 1 or a == 2) and a or 0
    drawText(x, y, text, scale, scale, 0, colour, colour, colour, colour, alpha)
    halign = 0
end

-- ---------------------------------------------------------------- the painters
local drawColour = 0
local function setColour(colour) drawColour = whole32(colour) % k24 + (W.drawAlpha % 256) * k24 end

local function tileLayer(spr, offset, horizon, drop)
    local w = sprites[spr].width
    if cmp(w, 0) <= 0 and cmp(w, 0) ~= -2 then return end
    local y = horizon - sprites[spr].height + drop
    local x0 = fmod(0 - (fmod(offset, w) + w), w)
    local x = x0 - w
    while cmp(x, w + 320) == -1 do
        drawSprite(spr, 0, x, y)
        x = x + w
    end
end

local function drawBackground(farOff, nearOff, horizon)
    local bottom = horizon + 24
    for i = 0, 5 do
        local colour = merge(th.sky_top, th.sky_bot, i / 5.0)
        local y1, y2 = bottom * i / 6.0, bottom * (i + 1) / 6.0
        rectangle(0, y1, 320, y2 + 1, colour)
    end
    rectangle(0, horizon, 320, 224, merge(th.grass, th.fog, 0.85))

    local sunX, sunY = 320 * 0.72 - farOff * 0.35, horizon - 44
    circlePrecision(16) -- left in force: the tunnel signs draw with it
    setColour(th.sun)
    circle(sunX, sunY, 22, drawColour, drawColour)
    setColour(merge(th.sun, 0xFFFFFF, 0.5))
    circle(sunX, sunY, 15, drawColour, drawColour)
    setColour(0xFFFFFF)

    tileLayer(th.bg_far, farOff, horizon, 16)
    tileLayer(th.bg_near, nearOff, horizon, 30)
end

local function drawSegment(seg)
    local p1, p2 = seg.p1, seg.p2
    local dark, fogAmount, tunnel = seg.dark, seg.fog, seg.tunnel
    local grass = dark and th.grass_d or th.grass
    local rumble = dark and th.rumble_d or th.rumble
    local road = dark and th.road_d or th.road
    local lane = th.lane
    if cmp(tunnel, 0) > 0 then
        grass = merge(0x2E2826, kTunnelDark, fogAmount)
        rumble = merge(merge(rumble, 0, 0.45), kTunnelDark, fogAmount)
        road = merge(merge(road, 0, 0.35), kTunnelDark, fogAmount)
        lane = merge(merge(lane, 0, 0.25), kTunnelDark, fogAmount)
    elseif cmp(fogAmount, 0) > 0 then
        grass = merge(grass, th.fog, fogAmount)
        rumble = merge(rumble, th.fog, fogAmount)
        road = merge(road, th.fog, fogAmount)
        lane = merge(lane, th.fog, fogAmount)
    end
    rectangle(0, p2.sy, 320, p1.sy, grass)

    local waterSide = th.water_side
    if cmp(waterSide, 0) ~= 0 and cmp(tunnel, 0) == 0 then
        local water = dark and th.water_d or th.water
        local shore = dark and th.shore_d or th.shore
        if cmp(fogAmount, 0) > 0 then
            water = merge(water, th.fog, fogAmount)
            shore = merge(shore, th.fog, fogAmount)
        end
        local both = cmp(waterSide, 2) == 0
        for k = 1, both and 2 or 1 do
            local s = both and (k == 1 and -1 or 1) or waterSide
            local inner, outer = s * th.water_off, s * (th.water_off + th.shore_w)
            local edge = cmp(s, 0) == -1 and -32 or 352
            band_(water, p1.sy, edge, p1.sx + p1.sw * outer, p2.sy, edge, p2.sx + p2.sw * outer)
            band_(shore, p1.sy, p1.sx + p1.sw * outer, p1.sx + p1.sw * inner, p2.sy, p2.sx + p2.sw * outer,
                  p2.sx + p2.sw * inner)
        end
    end

    local apron = seg.apron
    if cmp(apron, 0) > 0 then
        band_(rumble, p1.sy, p1.sx + p1.sw * 0.9, p1.sx + p1.sw * (apron + 0.12), p2.sy, p2.sx + p2.sw * 0.9,
              p2.sx + p2.sw * (apron + 0.12))
        band_(road, p1.sy, p1.sx + p1.sw * 0.9, p1.sx + p1.sw * apron, p2.sy, p2.sx + p2.sw * 0.9,
              p2.sx + p2.sw * apron)
    end
    quad(rumble, p1.sx, p1.sy, p1.sw + p1.sw / 6.0, p2.sx, p2.sy, p2.sw + p2.sw / 6.0)
    quad(road, p1.sx, p1.sy, p1.sw, p2.sx, p2.sy, p2.sw)

    if not dark and cmp(p1.sw, 8) > 0 then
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

local function drawTunnel(seg)
    local q1, q2 = seg.p1, seg.p2
    local p1 = {sx = q1.sx, sy = q1.sy, sw = q1.sw, h = q1.scale * kSpriteWorld * kTunnelHeight}
    local p2 = {sx = q2.sx, sy = q2.sy, sw = q2.sw, h = q2.scale * kSpriteWorld * kTunnelHeight}
    local fogAmount = seg.fog
    local wallColour = merge(seg.dark and 0xA29A96 or 0xB6AEAA, kTunnelDark, fogAmount)
    local ceiling, lamps = merge(0x241E1C, kTunnelDark, fogAmount), merge(0xAAEEFF, kTunnelDark, fogAmount)
    local l1, r1 = p1.sx - p1.sw * kTunnelHalfWidth, p1.sx + p1.sw * kTunnelHalfWidth
    local l2, r2 = p2.sx - p2.sw * kTunnelHalfWidth, p2.sx + p2.sw * kTunnelHalfWidth
    wall(wallColour, l1, p1.sy, p1.sy - p1.h, l2, p2.sy, p2.sy - p2.h)
    wall(wallColour, r1, p1.sy, p1.sy - p1.h, r2, p2.sy, p2.sy - p2.h)
    quad(ceiling, p1.sx, p1.sy - p1.h, p1.sw * kTunnelHalfWidth, p2.sx, p2.sy - p2.h, p2.sw * kTunnelHalfWidth)
    local lamp1, lamp2 = max(0.6, p1.sw * 0.035), max(0.6, p2.sw * 0.035)
    for k = -1, 1, 2 do
        quad(lamps, p1.sx + p1.sw * k * 0.86, p1.sy - p1.h * 0.985, lamp1, p2.sx + p2.sw * k * 0.86,
             p2.sy - p2.h * 0.985, lamp2)
    end
    if cmp(seg.tunnel, 2) ~= 0 then return end
    local face, border = merge(0x948F8B, th.fog, fogAmount), merge(0x3C3634, th.fog, fogAmount)
    local outerL, outerR = p1.sx - p1.sw * kTunnelHalfWidth * 2.6, p1.sx + p1.sw * kTunnelHalfWidth * 2.6
    local openingTop, faceTop = p1.sy - p1.h, p1.sy - p1.h * 1.34
    local b = max(1, p1.sw * 0.03)
    rectangle(outerL, faceTop, l1, p1.sy, face)
    rectangle(r1, faceTop, outerR, p1.sy, face)
    rectangle(l1, faceTop, r1, openingTop, face)
    rectangle(l1 - b, openingTop - b, r1 + b, openingTop, border)
    rectangle(l1 - b, openingTop - b, l1, p1.sy, border)
    rectangle(r1, openingTop - b, r1 + b, p1.sy, border)
    local r = p1.sw * 0.075
    if cmp(r, 3) == -1 then return end
    local signY = (faceTop + openingTop) * 0.5
    for k = -1, 1, 2 do
        local signX = p1.sx + p1.sw * k * 0.55
        circle(signX, signY, r, withDrawAlpha(0x0000FF), withDrawAlpha(0x0000FF))
        circle(signX, signY, r * 0.66, withDrawAlpha(0xFFFFFF), withDrawAlpha(0xFFFFFF))
        if cmp(r, 8) >= 0 then drawPx(signX, signY - 3.0, "90", 1, 0x181414, 1, 1) end
    end
end

-- draw_scaled: whether any of the sprite was drawn.
local function drawScaled(spr, frm, scale, x, y, ax, ay, clip, alpha, top, left, right)
    local sw, sh = sprites[spr].width, sprites[spr].height
    local w, h = sw * scale, sh * scale
    if cmp(w, 1) == -1 or cmp(h, 1) == -1 then return false end
    local x0, y0 = x + w * ax, y + h * ay
    if cmp(x0, 320) == 1 or cmp(x0 + w, 0) == -1 then return false end
    local cb, ct = 0, max(0, top - y0)
    if cmp(clip, 0) == 1 then cb = max(0, y0 + h - clip) end
    local cl, cr = max(0, left - x0), max(0, x0 + w - right)
    local ca = cmp(alpha, 0)
    if cmp(cb + ct, h) >= 0 or cmp(cl + cr, w) >= 0 or ca == -1 or ca == 0 then return false end
    local st, sl = sh * (ct / h), sw * (cl / w)
    local partH, partW = sh * (1.0 - cb / h) - st, sw * (1.0 - cr / w) - sl
    drawSpritePartExt(spr, frm, sl, st, partW, partH, x0 + cl, y0 + ct, scale, scale, 0xFFFFFF, alpha)
    return true
end

-- award_note_egg: an extra is noted only in a race.
local function noteEgg(egg) end

local function roadsidePass(seg)
    local p1 = seg.p1
    local alpha = clamp((1.0 - seg.fog) / 0.6, 0, 1)
    local c = cmp(alpha, 0.02)
    if c == -1 or c == 0 then return end
    local list = seg.sprites
    for i = 1, #list do
        local s = list[i]
        local scale = p1.scale * kSpriteWorld * s.scl
        local x = p1.sx + p1.sw * s.off
        local frm = s.frm
        if cmp(s.anim, 0) > 0 then frm = fmod(div(W.now, s.anim) + frm, sprites[s.spr].numb) end
        drawScaled(s.spr, frm, scale, x, p1.sy, -0.5, -1, seg.clip, alpha, seg.tclip, seg.txl, seg.txr)
        if cmp(s.egg, 0) >= 0 and cmp(sprites[s.spr].width * scale, 14) >= 0 and W.raceRoom then
            noteEgg(s.egg)
        end
    end
end

local rivalSx, rivalSy, rivalScale = -1, 0, 0
local function drawRival(seg)
    local p1, p2 = seg.p1, seg.p2
    local rival = W.rival
    local t = clamp((rival.pos + kCarAhead - p1.wz) / kSegmentLength, 0, 1)
    local scale = lerp(p1.scale, p2.scale, t) * kSpriteWorld
    local x = lerp(p1.sx, p2.sx, t) + lerp(p1.sw, p2.sw, t) * rival.x
    local y = lerp(p1.sy, p2.sy, t)
    drawScaled(rival.spr, rival.frm, scale, x, y, -0.5, -1, seg.clip, 1, seg.tclip, seg.txl, seg.txr)
    rivalSx, rivalSy, rivalScale = x, y, scale
    local h = sprites[rival.spr].height * scale
    local pointerScale = max(0.55, min(1.2, scale * 1.6))
    local pointerY = y - h - 6 + sin(W.now / 260) * 2.0
    drawSpriteExt(68, 0, x, pointerY, pointerScale, pointerScale, 0, 0xFFFFFF, 1)
    if rival_name ~= "" then
        local nameY = pointerY - pointerScale * 22
        drawPx(x + 1, nameY + 1, rival_name, 1, 0, 1, 0.75)
        drawPx(x, nameY, rival_name, 1, 0x78E2FF, 1, 1)
    end
end

local function trafficPass(seg)
    local p1, p2 = seg.p1, seg.p2
    local inTunnel = cmp(seg.tunnel, 0) > 0
    local cars = seg.cars
    for i = 1, #cars do
        local c = cars[i]
        if c.active then
            local t = (c.z - p1.wz) / kSegmentLength
            local scale = lerp(p1.scale, p2.scale, t) * kSpriteWorld * 0.9
            local x = lerp(p1.sx, p2.sx, t) + lerp(p1.sw, p2.sw, t) * c.off
            local y = lerp(p1.sy, p2.sy, t)
            drawScaled(c.spr, c.frm, scale, x, y, -0.5, -1, seg.clip, c.fade, seg.tclip, seg.txl, seg.txr)
            local w, h = sprites[c.spr].width * scale, sprites[c.spr].height * scale
            c.sx, c.sy = x, y - h
            local cy = cmp(y, seg.clip)
            if inTunnel and (cy == -1 or cy == 0) then
                local size = max(1, scale * 2.4)
                for k = -1, 1, 2 do
                    local lx, ly = x + w * k * 0.3, y - h * 0.3
                    if not (cmp(ly, seg.tclip) == -1 or cmp(lx, seg.txl) == -1 or cmp(lx, seg.txr) == 1) then
                        rectangle(lx - size * 0.5, ly, lx + size * 0.5, ly + size, 0x3040FF)
                    end
                end
            end
            if cmp(c.blink_dir, 0) ~= 0 and W.blinkOn and cmp(c.fade, 1) >= 0 then
                drawScaled(22, 0, scale, x + c.blink_dir * w * 0.36, y - h * 0.34, -0.5, -0.5, seg.clip, 1, -kNoLimit,
                           -kNoLimit, kNoLimit)
            end
        end
    end
end

-- road_render: pos, x.
function render(pos, lateral)
    count = 0
    if circleSteps ~= W.circleSteps or circleCos[0] == nil then fillCircleTables(W.circleSteps) end
    drawColour = W.drawColour
    local segCount = #segs
    local base = segs[clamp(floor(pos / kSegmentLength), 0, segCount - 1) + 1]
    local baseY1, baseY2 = base.p1.wy, base.p2.wy
    local pct = (pos - base.p1.wz) / kSegmentLength
    local camY = lerp(baseY1, baseY2, pct) + 1400
    local camX, camZ = lateral * kRoadHalfWidth, pos
    local gradient = (baseY2 - baseY1) / kSegmentLength
    local horizon = 112 - clamp(gradient * 90, -26, 26)
    drawBackground(W.bgFarOff, W.bgNearOff, horizon)

    local baseIndex = base.index
    local clipLine, curveOffset, curveStep = 224, 0, 0 - base.curve * pct
    local top, left, right = -kNoLimit, -kNoLimit, kNoLimit
    for n = 0, 239 do
        local i = baseIndex + n
        if cmp(i, segCount) >= 0 then break end
        local seg = segs[i + 1]
        seg.fog = fogLut[n + 1]
        local p1, p2 = seg.p1, seg.p2
        project(p1, camX - curveOffset, camY, camZ)
        project(p2, camX - curveOffset - curveStep, camY, camZ)
        curveOffset = curveOffset + curveStep
        curveStep = curveStep + seg.curve
        seg.clip, seg.tclip, seg.txl, seg.txr = clipLine, top, left, right
        local farY = p2.sy
        if cmp(seg.tunnel, 0) > 0 then
            local farX, farW = p2.sx, p2.sw * kTunnelHalfWidth
            top = max(top, farY - p2.scale * kSpriteWorld * kTunnelHeight)
            left = max(left, farX - farW)
            right = min(right, farX + farW)
        end
        local c = cmp(farY, clipLine)
        if c == -1 or c == -2 then
            drawSegment(seg)
            clipLine = farY
        end
    end

    local last = min(240, segCount - baseIndex) - 1
    local farthest = true
    local n = last
    while cmp(n, 0) >= 0 do
        local seg = segs[baseIndex + n + 1]
        if cmp(seg.tunnel, 0) ~= 0 then
            if farthest then
                farthest = false
                local next = baseIndex + n + 1
                if cmp(next, segCount) == -1 and cmp(segs[next + 1].tunnel, 0) ~= 0 then
                    local p2 = seg.p2
                    local sy, sx, hw = p2.sy, p2.sx, p2.sw * kTunnelHalfWidth
                    local ceiling = sy - p2.scale * kSpriteWorld * kTunnelHeight
                    band_(kTunnelDark, ceiling, sx - hw, sx + hw, sy, sx - hw, sx + hw)
                end
            end
            drawTunnel(seg)
        end
        n = n - 1
    end

    local rival = W.rival
    local rivalSeg = -1
    if rival.active and segCount > 0 then
        rivalSeg = clamp(floor((rival.pos + kCarAhead) / kSegmentLength), 0, segCount - 1)
    end
    rivalSx = -1
    n = last
    while cmp(n, 0) >= 0 do
        local seg = segs[baseIndex + n + 1]
        roadsidePass(seg)
        local rivalHere = cmp(rivalSeg, 0) >= 0 and cmp(seg.index, rivalSeg) == 0
        local anyCars = #seg.cars > 0
        if rivalHere then drawRival(seg) end
        if anyCars then trafficPass(seg) end
        n = n - 1
    end
    vertex_count = count
    return count
end
