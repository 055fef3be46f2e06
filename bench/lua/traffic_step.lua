-- The traffic of a race over Lua tables: the same stages, tests and figures as the plain
-- C++ peer (plain_traffic.h), written as a Lua game would write it. Its generator is the
-- peer's own (std::mt19937 with the standard library's distributions, as libstdc++ draws
-- them), so that the same seed gives the same cars, bit for bit.
-- The program calls setup(segments, fork) once, then init(count, seed) and step(pos, px);
-- the global `cars` is the cars' table, for the program's checksum.

local bit = require("bit")
local band, bor, bxor, lshift, rshift = bit.band, bit.bor, bit.bxor, bit.lshift, bit.rshift
local floor, abs = math.floor, math.abs

local kStepSeconds = 1.0 / 60
local kLaneStep = 0.6666666666666666

-- ---------------------------------------------------------------- the generator

local mt = {}                       -- the 624 words of state, from 0
local mti = 624

-- (a * b) mod 2^32 for a, b below 2^32, in halves so that no product passes 2^53.
local function mul32(a, b)
    local ahi, alo = floor(a / 65536), a % 65536
    return ((ahi * b) % 65536 * 65536 + alo * b) % 4294967296
end

local function seed(s)
    mt[0] = s % 4294967296
    for i = 1, 623 do
        local p = mt[i - 1]
        mt[i] = (mul32(bxor(p, rshift(p, 30)) % 4294967296, 1812433253) + i) % 4294967296
    end
    mti = 624
end

local function twist()
    for i = 0, 623 do
        local y = bor(band(mt[i], 0x80000000), band(mt[(i + 1) % 624], 0x7fffffff))
        local v = bxor(mt[(i + 397) % 624], rshift(y, 1))
        if band(y, 1) ~= 0 then v = bxor(v, 0x9908b0df) end
        mt[i] = v
    end
    mti = 0
end

local function next32()
    if mti >= 624 then twist() end
    local y = mt[mti]
    mti = mti + 1
    y = bxor(y, rshift(y, 11))
    y = bxor(y, band(lshift(y, 7), 0x9d2c5680))
    y = bxor(y, band(lshift(y, 15), 0xefc60000))
    y = bxor(y, rshift(y, 18))
    return y % 4294967296
end

-- std::uniform_real_distribution(0, n): 53 bits from two words.
local function random(n)
    local sum = next32()
    sum = sum + next32() * 4294967296
    local u = sum / 18446744073709551616
    if u >= 1 then u = 1 - 2 ^ -53 end
    return u * n
end
local function range(a, b) return a + random(b - a) end

-- std::uniform_int_distribution(0, n): Lemire's multiply and reject.
local function irandom(n)
    local r = n + 1
    local product = next32() * r
    local low = product % 4294967296
    if low < r then
        local threshold = (4294967296 - r) % r
        while low < threshold do
            product = next32() * r
            low = product % 4294967296
        end
    end
    return floor(product / 4294967296)
end

-- ---------------------------------------------------------------- state

local cars, ncars = {}, 0
local segs, nsegs = {}, 0           -- per segment (from 1), the ids of the cars on it
local fork = 0
local ppos = 0

-- As the standard library's: the same answer for equal values and signed zeros.
local function max(a, b) if a < b then return b end return a end
local function min(a, b) if b < a then return b end return a end
local function clamp(v, lo, hi)
    if v < lo then return lo end
    if hi < v then return hi end
    return v
end
-- Halves to even, as nearbyint does in the default rounding mode.
local function nearbyint(x)
    local f = floor(x)
    local d = x - f
    if d > 0.5 or (d == 0.5 and f % 2 ~= 0) then return f + 1 end
    return f
end

local function laneOffset(lane) return (lane - 1) * kLaneStep end
local function laneNearest(off) return clamp(nearbyint(off / kLaneStep + 1), 0, 2) end
local function approach(a, b, d)
    if a < b then return min(a + d, b) end
    return max(a - d, b)
end
local function clearLine() return (fork - 50) * 200.0 end
local function segmentOf(z) return clamp(floor(z / 200), 0, nsegs - 1) end

-- ---------------------------------------------------------------- the road's buckets

local function attach(car)
    car.seg = segmentOf(car.z)
    local bucket = segs[car.seg + 1]
    bucket[#bucket + 1] = car.id
end
local function detach(car)
    local bucket = segs[car.seg + 1]
    for k = 1, #bucket do
        if bucket[k] == car.id then
            table.remove(bucket, k)
            return
        end
    end
end
local function rebucket(car)
    local s = segmentOf(car.z)
    if s == car.seg then return end
    detach(car)
    car.seg = s
    local bucket = segs[s + 1]
    bucket[#bucket + 1] = car.id
end

-- ---------------------------------------------------------------- the queries

local function wallOffsets(car, off)
    local out, n = {}, 0
    for k = 1, ncars do
        local c = cars[k]
        if c.active then
            if c.id == car.id then
                n = n + 1
                out[n] = off
            elseif abs(c.z - car.z) < 1200 then
                n = n + 1
                out[n] = c.off
            end
        end
    end
    return out, n
end

local function free(offs, n, candidate)
    local c = clamp(candidate, -1.05, 1.05)
    for k = 1, n do
        if abs(c - offs[k]) < 0.48 then return false end
    end
    return true
end
local function gapExists(offs, n)
    if n == 0 then return true end
    if free(offs, n, -1.05) or free(offs, n, 1.05) then return true end
    for k = 1, n do
        local o = offs[k]
        if free(offs, n, o - 0.48 - 0.03) or free(offs, n, o + 0.48 + 0.03) then return true end
    end
    return false
end
local function gapAfterMove(car, off) return gapExists(wallOffsets(car, off)) end

local function laneClear(car, off)
    local ahead, behind = 18, 5
    local mid = (car.off + off) * 0.5
    for k = 1, ncars do
        local c = cars[k]
        if c.active and c.id ~= car.id then
            local dz = c.z - car.z
            if not (dz < -200 * behind or dz > 200 * ahead) then
                if abs(c.off - off) < 0.51 or abs(c.off - mid) < 0.45 then return false end
            end
        end
    end
    return true
end

local function requestLane(car, lane, blink)
    lane = clamp(lane, 0, 2)
    if lane == car.lane then return false end
    local target = laneOffset(lane)
    if not gapAfterMove(car, target) then return false end
    car.pending = target
    car.pendingLane = lane
    car.blinkDir = target > car.off and 1 or -1
    car.blinkT = blink
    car.moving = false
    return true
end

local function laneToward(car, aim)
    local lane = laneNearest(aim)
    if lane == car.lane then
        if aim > car.off then lane = lane + 1 elseif aim < car.off then lane = lane - 1 end
    end
    return lane
end

-- The lanes taken and the slowest speed of the cars within range segments of z.
local function aheadGroupAt(z, range, except)
    local seen0, seen1, seen2 = false, false, false
    local lanes, slowest = 0, 12000
    for k = 1, ncars do
        local c = cars[k]
        if c.active and c.id ~= except and abs(c.z - z) < 200 * range then
            local lane = c.lane
            if lane == 0 then
                if not seen0 then seen0 = true; lanes = lanes + 1 end
            elseif lane == 1 then
                if not seen1 then seen1 = true; lanes = lanes + 1 end
            elseif not seen2 then
                seen2 = true; lanes = lanes + 1
            end
            slowest = min(slowest, c.spd)
        end
    end
    return lanes, slowest
end

local function carAheadOf(car)
    local best, gap = nil, 999999
    for k = 1, ncars do
        local c = cars[k]
        if c.active and c.id ~= car.id then
            local dz = c.z - car.z
            if dz > 0 and dz <= 3200 and abs(c.off - car.off) < 0.45 and dz < gap then
                best, gap = c, dz
            end
        end
    end
    return best, gap
end

local function tryOvertake(car, leader)
    local dir = car.off >= leader.off and 1 or -1
    local first, second = car.lane + dir, car.lane - dir
    if first >= 0 and first <= 2 and laneClear(car, laneOffset(first)) and requestLane(car, first, 0.35) then
        return true
    end
    if second >= 0 and second <= 2 and laneClear(car, laneOffset(second)) and requestLane(car, second, 0.35) then
        return true
    end
    return false
end

-- The car can find no gap: the nearest car that can change lanes signals, or else the
-- rearmost car of the group slows down.
local function forceGap(car)
    local near, n = {}, 0
    for k = 1, ncars do
        local c = cars[k]
        if c.active and abs(c.z - car.z) < 1200 then
            n = n + 1
            near[n] = c
        end
    end
    local best, bestTarget, bestDist, bestLane = nil, 0, 999, 0
    for k = 1, n do
        local c = near[k]
        if not (c.blinkT > 0 or c.moving) then
            for lane = 0, 2 do
                if lane ~= c.lane then
                    local target = laneOffset(lane)
                    if laneClear(c, target) and gapAfterMove(c, target) then
                        if abs(target - c.off) < bestDist then
                            best, bestTarget, bestLane = c, target, lane
                            bestDist = abs(target - c.off)
                        end
                    end
                end
            end
        end
    end
    if best ~= nil then
        best.pending = bestTarget
        best.pendingLane = bestLane
        best.blinkDir = bestTarget > best.off and 1 or -1
        best.blinkT = 0.25
        best.moving = false
        return
    end
    local rear = nil
    for k = 1, n do
        local c = near[k]
        if c.slowT > 0 then return end
        if rear == nil or c.z < rear.z then rear = c end
    end
    if rear ~= nil then rear.slowT = 1.4 end
end

local function spotFree(z, off, except)
    for k = 1, ncars do
        local c = cars[k]
        if c.active and c.id ~= except and abs(c.z - z) < 800 and abs(c.off - off) < 0.45 then return false end
    end
    return true
end

local function respawn(car)
    local clear, last = clearLine(), (nsegs - 2) * 200
    detach(car)
    car.blinkDir = 0
    car.blinkT = 0
    car.moving = false
    car.slowT = 0
    car.fade = 1
    car.wasAhead = false
    local z = ppos + 200 * (70 + random(200))
    if z > clear then
        car.active = false
        car.z = 0
    else
        car.z = clamp(z, 0.0, last)
        for _ = 0, 7 do
            car.lane = irandom(2)
            car.off = laneOffset(car.lane)
            if spotFree(car.z, car.off, car.id) and gapAfterMove(car, car.off) then break end
            car.z = car.z + 1000
        end
        car.z = clamp(car.z, 0.0, last)
        car.active = car.z <= clear
        car.targetOff = car.off
    end
    car.hitCd = 0
    attach(car)
end

local function resolveOverlaps()
    for i = 1, ncars do
        local a = cars[i]
        if a.active then
            for j = i + 1, ncars do
                local b = cars[j]
                if b.active and abs(a.off - b.off) < 0.45 then
                    local dz = b.z - a.z
                    if abs(dz) < 400 then
                        local front, rear = a, b
                        if dz > 0 then front, rear = b, a end
                        rear.z = front.z - 400
                        rear.spd = min(rear.spd, 0.92 * front.spd)
                    end
                end
            end
        end
    end
end

-- ---------------------------------------------------------------- the program's calls

function setup(segments, forkAt)
    nsegs, fork = segments, forkAt
    segs = {}
    for s = 1, segments do segs[s] = {} end
end

function init(count, seedValue)
    seed(seedValue)
    cars, ncars = {}, 0
    _G.cars = cars
    for s = 1, nsegs do
        local bucket = segs[s]
        for k = #bucket, 1, -1 do bucket[k] = nil end
    end
    ppos = 0
    local trucks = nearbyint(count * 0.3)
    local flags = {}
    for i = 1, count do flags[i] = i - 1 < trucks end
    for i = count - 1, 1, -1 do
        local j = irandom(i)
        flags[i + 1], flags[j + 1] = flags[j + 1], flags[i + 1]
    end
    local step = (fork - 130.0) / max(1, count)
    for i = 0, count - 1 do
        local truck = flags[i + 1]
        local speed = 12000 * (truck and range(0.18, 0.26) or range(0.30, 0.52))
        local car = {
            id = i, seg = 0, lane = 0, pendingLane = 0, blinkDir = 0,
            z = 0, off = 0, spd = speed, spdWant = speed, timer = random(4), pending = 0, targetOff = 0,
            blinkT = 0, slowT = 0, fade = 1, hitCd = 0,
            halfW = (truck and 90 or 72) * 0.9 * 0.9 * 0.003409090909090909, len = truck and 680 or 400,
            moving = false, active = true, isTruck = truck, wasAhead = false,
        }
        ncars = ncars + 1
        cars[ncars] = car
        car.z = 200 * (60 + i * step + random(step * 0.6))
        attach(car)
        for _ = 0, 7 do
            car.lane = irandom(2)
            car.off = laneOffset(car.lane)
            if gapAfterMove(car, car.off) then break end
        end
        car.targetOff = car.off
    end
    return ncars
end

local kSteps = {-0.55, -0.3, 0, 0, 0.3, 0.55}

function step(pos, px)
    ppos = pos
    for k = 1, ncars do
        local c = cars[k]
        if c.active then
            c.hitCd = max(0.0, c.hitCd - kStepSeconds)
            if c.blinkT > 0 then
                c.blinkT = c.blinkT - kStepSeconds
                if c.blinkT <= 0 then
                    if gapAfterMove(c, c.pending) and laneClear(c, c.pending) then
                        c.targetOff = c.pending
                        c.lane = c.pendingLane
                        c.moving = true
                    else
                        c.blinkDir = 0
                    end
                end
            elseif c.moving then
                c.off = approach(c.off, c.targetOff, 0.55 * kStepSeconds)
                if abs(c.off - c.targetOff) < 0.02 then
                    c.moving = false
                    c.blinkDir = 0
                end
            end
            c.slowT = max(0.0, c.slowT - kStepSeconds)
            local lanes, slowest = aheadGroupAt(c.z + 1080, 5.4, c.id)
            local want = c.spdWant
            if c.slowT > 0 then
                want = want * 0.35
            elseif lanes >= 2 then
                want = min(want, 0.9 * slowest)
            end
            local ahead, gap = carAheadOf(c)
            if ahead ~= nil then
                local closing = max(0.0, c.spd - ahead.spd)
                if gap < 360 + 0.9 * closing then
                    if not c.moving and c.blinkT <= 0 then tryOvertake(c, ahead) end
                    c.spd = approach(c.spd, min(want, ahead.spd * (gap < 220 and 0.85 or 0.96)), 6600 * kStepSeconds)
                else
                    c.spd = approach(c.spd, want, 1440 * kStepSeconds)
                end
            else
                c.spd = approach(c.spd, min(want, c.spdWant), 1440 * kStepSeconds)
            end
            if not c.moving and c.blinkT <= 0 then
                c.timer = c.timer - kStepSeconds
                local rel = c.z - pos
                if rel > 0 and rel < 2800 and abs(c.off - px) < 0.42 then
                    local aim = clamp(c.off > px and c.off + 0.45 or c.off - 0.45, -kLaneStep, kLaneStep)
                    if laneClear(c, aim) then requestLane(c, laneToward(c, aim), 0.35) end
                elseif c.timer <= 0 then
                    c.timer = 3 + random(5)
                    local d = kSteps[irandom(5) + 1]
                    local aim = clamp(c.off + d, -kLaneStep, kLaneStep)
                    if d ~= 0 and laneClear(c, aim) then requestLane(c, laneToward(c, aim), 0.75) end
                end
            end
            if not gapExists(wallOffsets(c, c.off)) then forceGap(c) end
            c.z = c.z + c.spd * kStepSeconds
        end
    end
    resolveOverlaps()
    local clear = clearLine()
    for k = 1, ncars do
        local c = cars[k]
        if c.active then
            rebucket(c)
            if c.z > clear then
                c.fade = c.fade - kStepSeconds / 0.5
                if c.fade <= 0 then respawn(c) end
            elseif c.z < pos - 5000 then
                respawn(c)
            end
        end
    end
    for k = 1, ncars do
        local c = cars[k]
        if c.active then c.wasAhead = c.z > pos + 1750 end
    end
    return ncars
end
