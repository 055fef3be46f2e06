-- One stage's track build as Lua tables: the same work as the game's track_build for a
-- shaped coast stage with the "beach" landmarks, as the plain C++ peer does it
-- (bench/plain_track.h): the road, the roadside pass, landmarks, props, hidden extras
-- and markers, each sprite through the water rules, drawn from the runtime's random
-- sequence (WELL512a) with the same arithmetic.
-- The program sets the globals curves and slopes (the stage's profile) and calls
-- build(stage, water, len, egg_seed); the global `road` is the built road, for its
-- checksum, and drop() lets it go.

local bit = require("bit")
local ffi = require("ffi")
local bxor, band, lshift, rshift = bit.bxor, bit.band, bit.lshift, bit.rshift
local floor, abs, cos = math.floor, math.abs, math.cos

-- lerp rounds once, as C's fma does.
ffi.cdef("double fma(double, double, double);")
local fma = ffi.C.fma

local TWO32, TWO31 = 4294967296, 2147483648
local PI = 3.141592653589793
local SEG_LEN, NO_LIMIT = 200, 16000

road = nil

-- ---------------------------------------------------------------- the runtime's draws

local s = {}
local idx, seed = 0, 0

local function seed_words(value)                  -- random_set_seed: words below 65,536
    local x = value % TWO32
    for i = 0, 15 do
        x = floor(((x * 214013 + 2531011) % TWO32) / 65536)
        s[i] = x
    end
    idx, seed = 0, value
end

local function seed_ext(value)                    -- randomize: 31-bit words
    local x = value % TWO32
    for i = 0, 15 do
        x = (x * 214013 + 2531011) % TWO32
        s[i] = x % TWO31
    end
    idx, seed = 0, value
end

local function next_word()
    local i = idx
    local a = s[i]
    local c = s[band(i + 13, 15)]
    local b = bxor(a, c, lshift(a, 16), lshift(c, 15))
    c = s[band(i + 9, 15)]
    c = bxor(c, rshift(c, 11))
    local si = bxor(b, c)
    s[i] = si
    local d = bxor(si, band(lshift(si, 5), 0xDA442D20))
    i = band(i + 15, 15)
    a = s[i]
    si = bxor(a, b, d, lshift(a, 2), lshift(b, 18), lshift(c, 28))
    s[i] = si
    idx = i
    return si % TWO32
end

local function rnd_real(x) return next_word() * (1.0 / TWO32) * x end

-- irandom(n): the 63-bit draw modulo n + 1, taken in parts that stay exact in doubles.
local function rnd_int(n)
    local m = n + 1
    local low = next_word()
    local high = next_word() % TWO31
    return ((high % m) * (TWO32 % m) + low % m) % m
end

local function rnd_side() return next_word() % 2 == 0 and -1 or 1 end

-- ---------------------------------------------------------------- the road

local segs, water, goal = nil, 0, 0

local function last_y()
    local n = #segs
    if n == 0 then return 0 end
    return segs[n].p2.wy
end

local function add_segment(curve, y)
    local n = #segs
    segs[n + 1] = {
        index = n,
        p1 = {wx = 0, wy = last_y(), wz = n * SEG_LEN, sx = 0, sy = 0, sw = 0, scale = 0, camz = 0},
        p2 = {wx = 0, wy = y, wz = (n + 1) * SEG_LEN, sx = 0, sy = 0, sw = 0, scale = 0, camz = 0},
        curve = curve,
        dark = n % 6 < 3,
        sprites = {},
        cars = {},
        clip = 0, fog = 0, apron = 0, tunnel = 0, tclip = -NO_LIMIT, txl = -NO_LIMIT, txr = NO_LIMIT,
    }
end

local function ease_in(a, b, t) return a + (b - a) * (t ^ 2) end
local function ease_in_out(a, b, t) return a + (b - a) * (0.5 - 0.5 * cos(t * PI)) end

local function add_road(enter, hold, leave, curve, rise)
    local s0 = last_y()
    local e = s0 + rise * SEG_LEN
    local total = enter + hold + leave
    for k = 0, enter - 1 do add_segment(ease_in(0, curve, k / enter), ease_in_out(s0, e, (k + 1) / total)) end
    for k = 0, hold - 1 do add_segment(curve, ease_in_out(s0, e, (enter + k + 1) / total)) end
    for k = 0, leave - 1 do
        add_segment(ease_in_out(curve, 0, k / leave), ease_in_out(s0, e, (enter + hold + k + 1) / total))
    end
end

local EITHER = {[83] = true, [35] = true, [70] = true, [54] = true, [124] = true, [80] = true, [65] = true,
                [82] = true, [63] = true}

local function medium(spr)
    if spr == 84 or spr == 86 then return 1 end
    if EITHER[spr] then return 2 end
    return 0
end

local function sign(x)
    if x > 0 then return 1 elseif x == 0 then return 0 end
    return -1
end

local function add_sprite(n, spr, frm, off, scl, egg, anim)
    scl = scl or 1
    egg = egg or -1
    anim = anim or 0
    if n < 0 or n >= #segs then return end
    local seg = segs[n + 1]
    if seg.tunnel ~= 0 and spr ~= 33 then return end
    if egg < 0 then
        local m = medium(spr)
        local w = water
        if m == 0 and w ~= 0 and abs(off) > 1.05 and (w == 2 or sign(off) == w) then
            if w == 2 or n > goal + 4 then return end
            off = off * -1.0
        elseif m == 1 then
            if w == 0 then return end
            if w ~= 2 and sign(off) ~= w then off = off * -1.0 end
        end
    end
    local list = seg.sprites
    list[#list + 1] = {spr = spr, frm = frm, off = off, scl = scl, egg = egg, anim = anim}
end

local function lay_profile(n)
    local p = #curves
    local t = n - #segs
    local last = t - 1 > 1 and t - 1 or 1
    local i = 0
    while i < t do
        local at = i / last * (p - 1)
        local fl = floor(at)
        local k = fl < p - 2 and fl or p - 2
        local f = at - k
        local curve = fma(curves[k + 2] - curves[k + 1], f, curves[k + 1])
        local slope = fma(slopes[k + 2] - slopes[k + 1], f, slopes[k + 1])
        add_segment(curve, last_y() + slope * SEG_LEN)
        i = i + 1
    end
end

-- The coast theme's roadside pass; water is -1 or 1 on these stages.
local function decorate(w)
    local n = #segs
    for i = 24, n - 13 do
        local past = i > goal + 4
        if i % 6 == 0 and not (w == 2 and not past) then
            local side = -1
            if not past then
                side = i % 12 < 6 and -1 or 1
                if w == -1 then side = 1 elseif w == 1 then side = -1 end
            end
            local off = side * (rnd_real(1.9) + 1.5)
            add_sprite(i, 77, rnd_int(1), off)
        end
        local side2
        if w == -1 then side2 = 1 elseif w == 1 then side2 = -1 else side2 = rnd_side() end
        if i % 4 == 2 and not past and w ~= 2 then add_sprite(i, 24, 0, side2 * (rnd_real(0.25) + 1.28)) end
        if i % 34 == 0 and not past then
            add_sprite(i, 84, 0, (rnd_real(3) + 4.5) * -1.0)
            if i % 170 == 0 then add_sprite(i, 65, 0, (rnd_real(1) + 3.2) * -1.0) end
        end
        if i % 110 == 40 and not past and w ~= 2 then add_sprite(i, 21, rnd_int(3), side2 * 1.9) end
    end
end

-- The "beach" rules: every 26th segment a water sprite, every 150th a rock.
local function landmarks(w)
    local water_sign = w == 1 and 1 or -1
    for i = 30, goal - 21 do
        if i % 26 == 0 then add_sprite(i, 84, 0, water_sign * (rnd_real(2.6) + 2.4), 1) end
        if i % 150 == 0 then add_sprite(i, 65, 0, water_sign * 2.2, 1) end
    end
end

local function props(w)
    local side = w == 1 and -1 or 1
    local both = w == 2
    for i = 30, goal - 17 do
        if not both and i % 176 == 40 then
            local frm = rnd_int(1)
            add_sprite(i, 52, frm, side * (rnd_real(0.4) + 1.95), 1, -1, 420)
        end
        if not both and i % 97 == 12 then
            local sd = rnd_side()
            local frm = rnd_int(3)
            add_sprite(i, 142, frm, sd * (rnd_real(1.6) + 4.2), 1, -1, 90)
            frm = rnd_int(3)
            add_sprite(i + 7, 142, frm, sd * (rnd_real(1.8) + 5.8), 1, -1, 90)
            if rnd_int(1) == 0 then
                frm = rnd_int(3)
                add_sprite(i + 14, 142, frm, sd * (rnd_real(1) + 3.5), 1, -1, 90)
            end
        end
        if i % 121 == 33 then add_sprite(i, 82, 4, side * 1.4) end
    end
end

local EGGS = {{41, 2.2, 1.8}, {141, 3.2, 2.4}, {69, 1.9, 0.25}, {133, 2.8, 2.0}}

-- The hidden water extras from a clock-seeded sequence; the stage's seed put back after.
local function easter_eggs(w, egg_seed)
    local kept = seed
    seed_ext(egg_seed)
    if w ~= 0 then
        local count = 2 + rnd_int(3)
        local span = goal - 140 > 1 and goal - 140 or 1
        for _ = 1, count do
            local seg = 60 + rnd_int(span)
            local side = 1
            if w == 2 then side = rnd_side() elseif w == -1 then side = -1 end
            local kind = rnd_int(3)
            local egg = EGGS[kind + 1]
            add_sprite(seg, egg[1], 0, side * (egg[2] + rnd_real(egg[3])), 1, kind)
        end
    end
    seed_words(kept)
end

-- Round to the nearest whole, ties to even.
local function round_even(x)
    local f = floor(x)
    local d = x - f
    if d > 0.5 or (d == 0.5 and f % 2 == 1) then return f + 1 end
    return f
end

local GOAL_SPRITES = {{105, 38, 0, 2.35, 1}, {82, 135, 1, 2.05, 1}, {92, 135, 4, 2.65, 1}, {116, 135, 3, 2.1, 1},
                      {126, 136, 0, 2.85, 1}}

local function place_markers(cp)
    water = 0
    add_sprite(14, 53, 0, 0, 1.3)
    for k = 1, 5 do add_sprite(cp[k], 33, 0, 0, 1.4) end
    add_sprite(goal, 53, 1, 0, 1.3)
    for j = goal, goal + 230 do
        local apron = 3.4
        if j < goal + 24 then
            apron = 1 + (3.4 - 1) * (j - goal) / 24
        elseif j > goal + 190 then
            local fall = 3.4 - (3.4 - 1) * (j - goal - 190) / 40
            apron = fall > 1 and fall or 1
        end
        segs[j + 1].apron = apron
    end
    for _, g in ipairs(GOAL_SPRITES) do add_sprite(goal + g[1], g[2], g[3], g[4], g[5]) end
    local j = goal + 16
    while j < goal + 250 do
        add_sprite(j, 63, 0, -1.4)
        j = j + 26
    end
end

function build(stage, w, len, egg_seed)
    segs = {}
    seed_words(stage * 137 + 4711)
    water = w
    local n = len - 320
    add_road(0, 90, 0, 0, 0)
    lay_profile(n)
    add_road(40, 180, 0, 0, 0)
    goal = #segs
    add_road(0, 260, 0, 0, 0)
    local cp = {}
    for i = 1, 5 do cp[i] = round_even(goal * i / 6) end
    decorate(w)
    landmarks(w)
    props(w)
    easter_eggs(w, egg_seed)
    place_markers(cp)
    road = segs
    return #segs
end

function drop()
    road = nil
    segs = nil
    collectgarbage("collect")
end
