// The traffic of a race over plain C++ structs and vectors: the same stages, tests and
// figures as the game's traffic step, without the runtime (plain doubles, no maths
// epsilon, the standard library's generator). The peer of the benches that step traffic.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "race/traffic.h"

namespace plain_traffic {

// Moves a fixed set of cars along a road in steps of a sixtieth of a second. Init seeds the
// generator and spreads the cars out; Step then updates lane changes and speed car by car, in
// place, so later cars react to what earlier ones have just done. Once the cars have moved, Step
// separates overlaps, refreshes the segment buckets and respawns cars that are too far ahead or
// behind. The lane logic tries to leave a free path across the road, using the gap tests before a
// change starts and again before it is carried out.
constexpr double kStepSeconds = 1.0 / 60;

// id is the car's index in m_cars and its entry in the buckets. A lane change has two phases:
// blinkT above 0 while signalling, with the goal held in pending and pendingLane, then moving
// while off slides to targetOff. lane switches as the slide begins, not when it ends.
struct Car {
    int id, seg = 0, lane = 0, pendingLane = 0, blinkDir = 0;
    double z = 0, off = 0, spd, spdWant, timer, pending = 0, targetOff = 0, blinkT = 0, slowT = 0, fade = 1,
           hitCd = 0, halfW, len;
    bool moving = false, active = true, isTruck, wasAhead = false;
};
struct AheadGroup {
    int lanes;
    double slowest;
};
// car is null if nothing is ahead; otherwise it points into m_cars, which does not grow after
// Init.
struct CarAhead {
    Car* car;
    double gap;
};

class PlainTraffic {
public:
    explicit PlainTraffic(int segments, int fork) : m_segs(size_t(segments)), m_fork(fork) {}

    void Init(int count, unsigned seed)
    {
        m_rng.seed(seed);
        m_cars.clear();
        m_cars.reserve(size_t(count));
        for (auto& bucket : m_segs) bucket.clear();
        m_pos = 0;
        const int trucks = int(std::nearbyint(count * 0.3));
        std::vector<char> flags(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) flags[size_t(i)] = i < trucks;
        // Shuffles the truck flags, so the number of trucks is exact and just their order is
        // random: 10 cars include 3 trucks.
        for (int i = count - 1; i >= 1; --i) std::swap(flags[size_t(i)], flags[size_t(IRandom(i))]);
        // Spacing in segments. With m_fork = 1130 and 20 cars, step is 50, so car i starts between
        // 60 + 50i and 90 + 50i. The jitter of 0.6 steps keeps the cars in order; m_fork must not
        // be below 130, or the range turns negative.
        const double step = (m_fork - 130.0) / std::max(1, count);
        for (int i = 0; i < count; ++i) {
            const bool truck = flags[size_t(i)] != 0;
            const double speed = 12000 * (truck ? Range(0.18, 0.26) : Range(0.30, 0.52));
            m_cars.push_back(Car{i, 0, 0, 0, 0, 0, 0, speed, speed, Random(4), 0, 0, 0, 0, 1, 0,
                                 (truck ? 90 : 72) * 0.9 * 0.9 * 0.003409090909090909, truck ? 680.0 : 400.0,
                                 false, true, truck, false});
            Car& car = m_cars.back();
            car.z = 200 * (60 + i * step + Random(step * 0.6));
            Attach(car);
            // Tries up to eight random lanes against the cars placed so far; if none leaves a gap,
            // the last one stands.
            for (int t = 0; t < 8; ++t) {
                car.lane = IRandom(2);
                car.off = LaneOffset(car.lane);
                if (GapAfterMove(car, car.off)) break;
            }
            car.targetOff = car.off;
        }
    }

    const std::vector<Car>& Cars() const { return m_cars; }

    void Step(double pos, double px)
    {
        m_pos = pos;
        for (Car& c : m_cars) {
            if (!c.active) continue;
            c.hitCd = std::max(0.0, c.hitCd - kStepSeconds);
            if (c.blinkT > 0) {
                c.blinkT -= kStepSeconds;
                if (c.blinkT <= 0) {
                    // Tested again because traffic has moved during the blink. A refused change
                    // just ends the signal and leaves lane as it was.
                    if (GapAfterMove(c, c.pending) && LaneClear(c, c.pending)) {
                        c.targetOff = c.pending;
                        c.lane = c.pendingLane;
                        c.moving = true;
                    } else {
                        c.blinkDir = 0;
                    }
                }
            } else if (c.moving) {
                c.off = Approach(c.off, c.targetOff, 0.55 * kStepSeconds);
                // off is not snapped to the target, so a car can rest up to 0.02 away from it.
                if (std::fabs(c.off - c.targetOff) < 0.02) {
                    c.moving = false;
                    c.blinkDir = 0;
                }
            }
            c.slowT = std::max(0.0, c.slowT - kStepSeconds);
            // The window is centred 1080 ahead and reaches 1080 each way, so it covers the 2160
            // units in front of the car.
            const AheadGroup group = AheadGroupAt(c.z + 1080, 5.4, c.id);
            double want = c.spdWant;
            if (c.slowT > 0) want *= 0.35;
            else if (group.lanes >= 2) want = std::min(want, 0.9 * group.slowest);
            const CarAhead ahead = CarAheadOf(c);
            if (ahead.car != nullptr) {
                const double closing = std::max(0.0, c.spd - ahead.car->spd);
                // The faster the car closes in, the earlier it reacts: a difference of 1000 gives
                // a limit of 360 + 900 = 1260. Braking may change speed by 110 per step, against
                // 24 on a clear road.
                if (ahead.gap < 360 + 0.9 * closing) {
                    if (!c.moving && c.blinkT <= 0) TryOvertake(c, *ahead.car);
                    c.spd = Approach(c.spd, std::min(want, ahead.car->spd * (ahead.gap < 220 ? 0.85 : 0.96)), 6600 * kStepSeconds);
                } else {
                    c.spd = Approach(c.spd, want, 1440 * kStepSeconds);
                }
            } else {
                c.spd = Approach(c.spd, std::min(want, c.spdWant), 1440 * kStepSeconds);
            }
            if (!c.moving && c.blinkT <= 0) {
                c.timer -= kStepSeconds;
                const double rel = c.z - pos;
                // A car up to 2800 ahead of pos and nearly in line with px moves aside, away from
                // px, without waiting for its timer.
                if (rel > 0 && rel < 2800 && std::fabs(c.off - px) < 0.42) {
                    const double aim = std::clamp(c.off > px ? c.off + 0.45 : c.off - 0.45, -kLaneStep, kLaneStep);
                    if (LaneClear(c, aim)) RequestLane(c, LaneToward(c, aim), 0.35);
                } else if (c.timer <= 0) {
                    c.timer = 3 + Random(5);
                    static const double kSteps[] = {-0.55, -0.3, 0, 0, 0.3, 0.55};
                    // Two of the six entries are 0, so a third of these draws keep the lane.
                    const double d = kSteps[IRandom(5)];
                    const double aim = std::clamp(c.off + d, -kLaneStep, kLaneStep);
                    if (d != 0 && LaneClear(c, aim)) RequestLane(c, LaneToward(c, aim), 0.75);
                }
            }
            // Checked before the car moves: if the nearby cars block the whole width, one of them
            // is told to make room.
            if (!GapExists(WallOffsets(c, c.off))) ForceGap(c);
            c.z += c.spd * kStepSeconds;
        }
        // Must precede the bucket update below, since it changes z.
        ResolveOverlaps();
        const double clear = ClearLine();
        for (Car& c : m_cars) {
            if (!c.active) continue;
            Rebucket(c);
            if (c.z > clear) {
                // Past the clear line a car fades out over about half a second before it respawns.
                c.fade -= kStepSeconds / 0.5;
                if (c.fade <= 0) Respawn(c);
            } else if (c.z < pos - 5000) {
                Respawn(c);
            }
        }
        for (Car& c : m_cars)
            if (c.active) c.wasAhead = c.z > pos + 1750;
    }

private:
    double Random(double n) { return std::uniform_real_distribution<double>(0, n)(m_rng); }
    double Range(double a, double b) { return a + Random(b - a); }
    // Includes n, so IRandom(2) picks one of the three lanes.
    int IRandom(int n) { return std::uniform_int_distribution<int>(0, n)(m_rng); }
    static double LaneOffset(int lane) { return (lane - 1) * kLaneStep; }
    static int LaneNearest(double off) { return std::clamp(int(std::nearbyint(off / kLaneStep + 1)), 0, 2); }
    static double Approach(double a, double b, double d) { return a < b ? std::min(a + d, b) : std::max(a - d, b); }
    double ClearLine() const { return (m_fork - 50) * 200.0; }
    // The clamp keeps positions before the start or past the end on a valid bucket.
    int SegmentOf(double z) const { return std::clamp(int(std::floor(z / 200)), 0, int(m_segs.size()) - 1); }

    void Attach(Car& car)
    {
        car.seg = SegmentOf(car.z);
        m_segs[size_t(car.seg)].push_back(car.id);
    }
    void Detach(Car& car)
    {
        auto& bucket = m_segs[size_t(car.seg)];
        const auto at = std::find(bucket.begin(), bucket.end(), car.id);
        if (at != bucket.end()) bucket.erase(at);
    }
    void Rebucket(Car& car)
    {
        const int s = SegmentOf(car.z);
        if (s == car.seg) return;
        // Detach looks in the bucket named by car.seg, so it must run before seg changes.
        Detach(car);
        car.seg = s;
        m_segs[size_t(s)].push_back(car.id);
    }
    std::vector<double> WallOffsets(const Car& car, double off) const
    {
        std::vector<double> out;
        for (const Car& c : m_cars) {
            if (!c.active) continue;
            // The car itself counts at the proposed offset, the others at their present one, even
            // in the middle of a lane change.
            if (c.id == car.id) out.push_back(off);
            else if (std::fabs(c.z - car.z) < 1200) out.push_back(c.off);
        }
        return out;
    }
    static bool GapExists(const std::vector<double>& offs)
    {
        if (offs.empty()) return true;
        const auto free = [&](double candidate) {
            const double c = std::clamp(candidate, -1.05, 1.05);
            for (double o : offs)
                if (std::fabs(c - o) < 0.48) return false;
            return true;
        };
        // Looks for a position at least 0.48 from each car, trying both edges and then a spot just
        // beside each car. Offsets -0.6, 0 and 0.6 leave none; without the middle car, -0.09 is
        // free. The extra 0.03 keeps rounding from failing a candidate at the exact limit.
        if (free(-1.05) || free(1.05)) return true;
        for (double o : offs)
            if (free(o - 0.48 - 0.03) || free(o + 0.48 + 0.03)) return true;
        return false;
    }
    bool GapAfterMove(const Car& car, double off) const { return GapExists(WallOffsets(car, off)); }
    bool LaneClear(const Car& car, double off, double ahead = 18, double behind = 5) const
    {
        // The midpoint is tested too, so that the car does not cut across another on its way over.
        const double mid = (car.off + off) * 0.5;
        for (const Car& c : m_cars) {
            if (!c.active || c.id == car.id) continue;
            const double dz = c.z - car.z;
            if (dz < -200 * behind || dz > 200 * ahead) continue;
            if (std::fabs(c.off - off) < 0.51 || std::fabs(c.off - mid) < 0.45) return false;
        }
        return true;
    }
    // Starts the signal and nothing more; Step carries out the change when blinkT runs out.
    // Returns false if the lane is the current one or the move would close the last gap.
    bool RequestLane(Car& car, int lane, double blink)
    {
        lane = std::clamp(lane, 0, 2);
        if (lane == car.lane) return false;
        const double target = LaneOffset(lane);
        if (!GapAfterMove(car, target)) return false;
        car.pending = target;
        car.pendingLane = lane;
        car.blinkDir = target > car.off ? 1 : -1;
        car.blinkT = blink;
        car.moving = false;
        return true;
    }
    int LaneToward(const Car& car, double aim) const
    {
        int lane = LaneNearest(aim);
        // If the nearest lane is the current one, moves one lane towards aim. The result can be -1
        // or 3, which RequestLane clamps.
        if (lane == car.lane) lane += aim > car.off ? 1 : aim < car.off ? -1 : 0;
        return lane;
    }
    AheadGroup AheadGroupAt(double z, double range, int except) const
    {
        bool seen[3] = {false, false, false};
        AheadGroup g{0, 12000};
        for (const Car& c : m_cars) {
            if (!c.active || c.id == except || std::fabs(c.z - z) >= 200 * range) continue;
            // seen has three entries, so lane must stay within 0 to 2.
            if (!seen[c.lane]) {
                seen[c.lane] = true;
                ++g.lanes;
            }
            g.slowest = std::min(g.slowest, c.spd);
        }
        return g;
    }
    CarAhead CarAheadOf(const Car& car)
    {
        CarAhead best{nullptr, 999999};
        for (Car& c : m_cars) {
            if (!c.active || c.id == car.id) continue;
            const double dz = c.z - car.z;
            if (dz > 0 && dz <= 3200 && std::fabs(c.off - car.off) < 0.45 && dz < best.gap) best = {&c, dz};
        }
        return best;
    }
    bool TryOvertake(Car& car, const Car& leader)
    {
        // Tries first the side to which the car already leans from the leader, then the other.
        const int dir = car.off >= leader.off ? 1 : -1;
        for (int lane : {car.lane + dir, car.lane - dir}) {
            if (lane < 0 || lane > 2) continue;
            if (LaneClear(car, LaneOffset(lane)) && RequestLane(car, lane, 0.35)) return true;
        }
        return false;
    }
    void ForceGap(Car& car)
    {
        std::vector<Car*> near;
        for (Car& c : m_cars)
            if (c.active && std::fabs(c.z - car.z) < 1200) near.push_back(&c);
        Car* best = nullptr;
        double bestTarget = 0, bestDist = 999;
        int bestLane = 0;
        for (Car* c : near) {
            // Cars already changing lanes are left alone. Among the rest, the smallest sideways
            // shift that passes both tests wins.
            if (c->blinkT > 0 || c->moving) continue;
            for (int lane = 0; lane <= 2; ++lane) {
                if (lane == c->lane) continue;
                const double target = LaneOffset(lane);
                if (!LaneClear(*c, target) || !GapAfterMove(*c, target)) continue;
                if (std::fabs(target - c->off) < bestDist) {
                    best = c;
                    bestTarget = target;
                    bestLane = lane;
                    bestDist = std::fabs(target - c->off);
                }
            }
        }
        if (best != nullptr) {
            best->pending = bestTarget;
            best->pendingLane = bestLane;
            best->blinkDir = bestTarget > best->off ? 1 : -1;
            best->blinkT = 0.25;
            best->moving = false;
            return;
        }
        Car* rear = nullptr;
        for (Car* c : near) {
            // One slowing car per group is enough; a second would hold the wall together.
            // Otherwise the rearmost drops back for 1.4 seconds.
            if (c->slowT > 0) return;
            if (rear == nullptr || c->z < rear->z) rear = c;
        }
        if (rear != nullptr) rear->slowT = 1.4;
    }
    bool SpotFree(double z, double off, int except) const
    {
        for (const Car& c : m_cars)
            if (c.active && c.id != except && std::fabs(c.z - z) < 800 && std::fabs(c.off - off) < 0.45) return false;
        return true;
    }
    void Respawn(Car& car)
    {
        const double clear = ClearLine(), last = (double(m_segs.size()) - 2) * 200;
        // Must come before Attach, which overwrites the seg that Detach needs.
        Detach(car);
        car.blinkDir = 0;
        car.blinkT = 0;
        car.moving = false;
        car.slowT = 0;
        car.fade = 1;
        car.wasAhead = false;
        const double z = m_pos + 200 * (70 + Random(200));
        // No room is left before the clear line, so the car retires. Step skips inactive cars, so
        // it stays out until the next Init.
        if (z > clear) {
            car.active = false;
            car.z = 0;
        } else {
            car.z = std::clamp(z, 0.0, last);
            for (int t = 0; t < 8; ++t) {
                car.lane = IRandom(2);
                car.off = LaneOffset(car.lane);
                if (SpotFree(car.z, car.off, car.id) && GapAfterMove(car, car.off)) break;
                // Each failed try moves the car five segments on, which can carry it past the
                // clear line; hence the second clamp and the test for active.
                car.z += 1000;
            }
            car.z = std::clamp(car.z, 0.0, last);
            car.active = car.z <= clear;
            car.targetOff = car.off;
        }
        car.hitCd = 0;
        Attach(car);
    }
    void ResolveOverlaps()
    {
        for (size_t i = 0; i < m_cars.size(); ++i) {
            Car& a = m_cars[i];
            if (!a.active) continue;
            for (size_t j = i + 1; j < m_cars.size(); ++j) {
                Car& b = m_cars[j];
                if (!b.active || std::fabs(a.off - b.off) >= 0.45) continue;
                const double dz = b.z - a.z;
                if (std::fabs(dz) >= 400) continue;
                Car& front = dz > 0 ? b : a;
                Car& rear = dz > 0 ? a : b;
                // Puts the rear car exactly 400 behind: a at 1000 and b at 1300 move a to 900. At
                // equal z, a counts as the front.
                rear.z = front.z - 400;
                rear.spd = std::min(rear.spd, 0.92 * front.spd);
            }
        }
    }

    std::vector<Car> m_cars;
    std::vector<std::vector<int>> m_segs;
    int m_fork;
    // The pos of the latest Step, from which Respawn measures its distance.
    double m_pos = 0;
    std::mt19937 m_rng;
};

}  // namespace plain_traffic
