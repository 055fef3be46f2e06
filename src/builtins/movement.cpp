// Movement built-ins over the runner's place tests and motion commands.
#include "builtins/movement.h"

#include <cmath>

#include "builtins/arrays.h"
#include "builtins/instances.h"
#include "core/float_maths.h"
#include "core/instance.h"
#include "core/qf_value.h"
#include "core/random.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "runner/collision_queries.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"
#include "script/variable_main.h"
#include "world/motion_grid_builtins.h"
#include "world/path.h"

namespace {

// Gives scripts their place tests, direct moves, motion and path commands, and registers them
// together with the motion-planning functions. A handler typically pads its arguments, converts
// them to numbers, checks that self is a real instance where it touches position or box, and then
// calls a runner command or the instance's own setters. Collision questions go through
// PerformColTest, where -1 means nothing was hit and another value identifies what was. The
// conversions mostly come before the instance check, so they run even when self turns out to be a
// struct. move_and_collide is the one handler here with a longer algorithm of its own.
constexpr float kNoDistance = 1000000.0f;

// Reports and answers false when self is not an instance: a struct (a method's self)
// has no position to move or measure from.
bool NeedInstance(const CInstance* self, const char* message)
{
    if (IsInstance(self)) return true;
    QFError("%s", message);
    return false;
}

// A real -1 or -2 in the argument itself becomes the id of self or other.
void ResolveTargetArgument(RValue& target, CInstance* self, CInstance* other)
{
    // The kind is checked before val is read, since other kinds keep something else in the value.
    // An argument of another kind passes through unchanged, and so does -1 when self is a struct.
    // With a self whose id is 100005, a real -1 becomes 100005. The change is made in place, so
    // call this before the target is used.
    if (target.Kind() != VALUE_REAL) return;
    if (target.val == -1.0 && IsInstance(self)) target.val = double(self->i_id);
    else if (target.val == -2.0 && IsInstance(other)) target.val = double(other->i_id);
}

// Grows the array by one slot and stores the payload as a reference. The value must already be an
// array, as pArray is used without a check; F_MoveAndCollide makes its result one before the first
// call. The old length is taken before the resize, so with two elements the new one goes to index
// 2.
void AppendPayload(RValue& array, int64_t payload)
{
    RefDynamicArrayOfRValue* a = array.pArray;
    const int n = a->length;
    ResizeArray(a, n + 1);
    RValue ref;
    ref.v64 = payload;
    ref.flags = 0;
    ref.kind = VALUE_REF;
    a->m_Array[n] = ref;
}

// Compares kind as well as payload, so a number with the same bits does not count as a match.
// F_MoveAndCollide asks this before appending, which keeps an object met on several steps in the
// list once.
bool Holds(const RValue& array, int64_t payload)
{
    const RefDynamicArrayOfRValue* a = array.pArray;
    for (int i = 0; i < a->length; ++i)
        if (a->m_Array[i].Kind() == VALUE_REF && a->m_Array[i].v64 == payload) return true;
    return false;
}

// Shared by both bounce functions: all is false for move_bounce_solid and true for
// move_bounce_all, and the script's single argument is passed on as a bool.
void Bounce(CInstance* self, RValue* args, int argc, bool all)
{
    PaddedArgs<1> a(argc, args);
    Command_Bounce(self, QFGetBool(a.get(), 0), all);
}

// Four script functions meet here. contact picks the command, all is handed through to it, and
// both commands take direction first and maximum distance second.
void ContactOrOutside(CInstance* self, RValue* args, int argc, bool contact, bool all)
{
    PaddedArgs<2> a(argc, args);
    const float direction = QFGetFloat(a.get(), 0), maximum = QFGetFloat(a.get(), 1);
    if (contact) Command_MoveContact(self, direction, maximum, all);
    else Command_MoveOutside(self, direction, maximum, all);
}

}  // namespace

// Measures the gap between two bounding boxes; boxes that touch or overlap give 0. If one box ends
// at 20 across and 10 down and the other starts at 50 and 50, the gaps are -30 and -40 and the
// answer is 50. The arguments are not checked alike: the first must be live, the second only an
// instance, so F_DistanceToObject passes the candidate first and self second. A pair that fails
// the check, or the same instance twice, gives kNoDistance.
float FindDist(CInstance* a, CInstance* b)
{
    if (a == b || !IsLive(a) || !IsInstance(b)) return kNoDistance;
    // Both boxes are brought up to date before their edges are read, as either instance may have
    // moved since its box was last worked out.
    a->Maybe_Compute_BoundingBox(true);
    b->Maybe_Compute_BoundingBox(true);
    const tagQFRECT& p = a->i_bbox;
    const tagQFRECT& s = b->i_bbox;
    float dx = 0.0f, dy = 0.0f;
    if (p.left > s.right) dx = p.left - s.right;
    else if (p.right < s.left) dx = p.right - s.left;
    if (p.top > s.bottom) dy = p.top - s.bottom;
    else if (p.bottom < s.top) dy = p.bottom - s.top;
    return std::sqrt(dx * dx + dy * dy);
}

bool QFTWS_place_free(CInstance* self, float x, float y) { return Command_IsFree(self, x, y); }
void QFTWS_move_snap(CInstance* self, float h, float v) { Command_Snap(self, h, v); }

// F_MotionSet ends here as well, so this one instance check covers both the script call and
// callers in native code.
void QFTWS_motion_set(CInstance* self, float direction, float speed)
{
    if (!NeedInstance(self, "motion_set() can only be called from an instance\n")) return;
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(result, Command_IsFree(self, QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    // With a third argument the place counts as empty when that target is not hit there; with two,
    // everything is tested. The third is read from args because the padded copy holds only two.
    const bool empty = argc >= 3 ? PerformColTest(self, x, y, args[2]) == -1 : Command_IsEmpty(self, x, y, TARGET_ALL);
    SetResultReal(result, empty ? 1.0 : 0.0);
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue& target = a.get()[2];
    // Must come before the collision test, which is handed the target as it stands in the padded
    // arguments.
    ResolveTargetArgument(target, self, other);
    SetResultReal(result, PerformColTest(self, QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1), target) != -1 ? 1.0 : 0.0);
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Set first, so that each early return below answers 0.
    SetResultReal(result, 0.0);
    if (!NeedInstance(self, "place_snapped() can only be called from an instance\n")) return;
    const double h = QFGetReal(a.get(), 0), v = QFGetReal(a.get(), 1);
    // Finds the nearest multiple of the snap and allows a difference below 0.001, which absorbs
    // float rounding. With a snap of 16, 33 is compared with 32 and is off by 1, while 32.0005
    // passes.
    auto off = [](double p, double snap) { return std::fabs(p - snap * double(int32_t(std::nearbyint(p / snap)))) >= 0.001; };
    // A snap of zero or less leaves the axis unchecked, which also keeps the division in off away
    // from zero.
    if (h > 0.0 && off(self->i_x, h)) return;
    if (v > 0.0 && off(self->i_y, v)) return;
    SetResultReal(result, 1.0);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    if (!NeedInstance(self, "move_random() can only be called from an instance\n")) return;
    const int32_t hsnap = QFGetInt32(a.get(), 0), vsnap = QFGetInt32(a.get(), 1);
    if (Run_Room == nullptr) return;
    float l = 0.0f, t = 0.0f, r = float(Run_Room->m_width), b = float(Run_Room->m_height);
    // With a sprite or mask the range is narrowed so that the whole box stays in the room. For an
    // origin at 100, a box from 84 to 116 and a room 640 wide, l is 16 and r is 624: at those
    // positions the box touches the left and right room edges. Without either, the full room is
    // used.
    if (self->i_spriteindex >= 0 || self->i_maskindex >= 0) {
        self->Compute_BoundingBox(true);
        const tagQFRECT& box = self->i_bbox;
        l = RoundEven(self->i_x - box.left);
        t = RoundEven(self->i_y - box.top);
        r = RoundEven(self->i_x + float(Run_Room->m_width) - box.right);
        b = RoundEven(self->i_y + float(Run_Room->m_height) - box.bottom);
    }
    const int32_t w = int32_t(r - l), h = int32_t(b - t);
    // Gives up after 100 blocked places and leaves the instance where it was, without an error, so
    // a crowded room cannot hang the game.
    for (int tries = 0; tries < 100; ++tries) {
        float x = l + float(QFRandom(w));
        float y = t + float(QFRandom(h));
        // Rounds down to a multiple of the snap: 45 with a snap of 32 becomes 32. This comes
        // before the free test so that the place tested is the place taken. Snaps below 1 are
        // ignored.
        if (hsnap >= 1) x = float(hsnap) * std::floor(x / float(hsnap));
        if (vsnap >= 1) y = float(vsnap) * std::floor(y / float(vsnap));
        if (Command_IsFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    Command_Snap(self, QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1), speed = QFGetFloat(a.get(), 2);
    if (!NeedInstance(self, "current self is not an instance")) return;
    Command_MoveTowards(self, x, y, speed);
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ContactOrOutside(self, args, argc, true, false);
}
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ContactOrOutside(self, args, argc, true, true);
}
void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ContactOrOutside(self, args, argc, false, false);
}
void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    ContactOrOutside(self, args, argc, false, true);
}

// Moves self by dx, dy in short steps, turning aside where a step is blocked, and returns an array
// of references to what it met. The array stays empty when nothing was in the way. Self is moved
// only to places that tested clear of the target, so a caller can read its final position straight
// afterwards.
void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!NeedInstance(self, "Error:: move_and_collide::current self is not an instance")) return;
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    PaddedArgs<8> a(argc, args);
    RValue* v = a.get();
    const float dx = QFGetFloat(v, 0), dy = QFGetFloat(v, 1);
    // A missing or undefined count means 4 steps. With a count of zero or less the step loop does
    // not run and self stays put.
    const int32_t iterations = argc < 4 || v[3].Kind() == VALUE_UNDEFINED ? 4 : QFGetInt32(v, 3);
    float xoff = 0.0f, yoff = 0.0f, maxX = -1.0f, maxY = -1.0f;
    // The offsets are read as a pair once six arguments are given, the limits once eight are. An
    // undefined one keeps its default, and for a limit the default of -1 means no limit.
    if (argc >= 6) {
        if (v[4].Kind() != VALUE_UNDEFINED) xoff = QFGetFloat(v, 4);
        if (v[5].Kind() != VALUE_UNDEFINED) yoff = QFGetFloat(v, 5);
    }
    if (argc >= 8) {
        if (v[6].Kind() != VALUE_UNDEFINED) maxX = QFGetFloat(v, 6);
        if (v[7].Kind() != VALUE_UNDEFINED) maxY = QFGetFloat(v, 7);
    }
    RValue& target = v[2];
    ResolveTargetArgument(target, self, other);
    // A target that converts to -4 returns the empty array with no movement. An array target is
    // exempt from this and goes on to the tests.
    if (INT32_RValue(&target) == -4 && target.Kind() != VALUE_ARRAY) return;

    const float startX = self->i_x, startY = self->i_y;
    // The limit counts from where the call began, not from the latest step: starting at 100 with a
    // limit of 8, x stays within 92 to 108 over the whole call. A limit of 0 holds the axis still.
    auto clampX = [&](float x) { return maxX >= 0.0f ? std::fmin(std::fmax(x, startX - maxX), startX + maxX) : x; };
    auto clampY = [&](float y) { return maxY >= 0.0f ? std::fmin(std::fmax(y, startY - maxY), startY + maxY) : y; };

    const int64_t already = PerformColTest(self, self->i_x, self->i_y, target);
    // Already touching the target at the start: this one hit is reported and no way out is tried.
    if (already != -1) {
        AppendPayload(result, already);
        return;
    }
    // Comes after the overlap test, so a call with no movement still reports a touching target. It
    // also keeps length from being zero in the divisions below.
    if (std::fabs(dx) < g_TWSMathEpsilon && std::fabs(dy) < g_TWSMathEpsilon) return;
    const bool slide = xoff != 0.0f || yoff != 0.0f;
    float sx = 0.0f, sy = 0.0f;
    if (slide) {
        const float len = std::sqrt(xoff * xoff + yoff * yoff);
        sx = xoff / len;
        sy = yoff / len;
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    const float nx = dx / length, ny = dy / length;
    // For dx 6, dy 8 and 4 iterations, length is 10, the unit direction is 0.6, 0.8 and each step
    // is 2.5.
    const float step = length / float(iterations);
    float remaining = length;
    constexpr float kDiagonal = 0.70710677f;
    for (int32_t i = 0; i < iterations; ++i) {
        if (remaining <= 0.0f) return;
        const float move = std::fmin(step, remaining);
        const float cx = clampX(self->i_x + nx * move), cy = clampY(self->i_y + ny * move);
        const int64_t hit = PerformColTest(self, cx, cy, target);
        if (hit == -1) {
            self->SetPosition(cx, cy);
            remaining -= move;
            continue;
        }
        if (!Holds(result, hit)) AppendPayload(result, hit);
        bool moved = false;
        // Turned candidates, nearest to the wanted direction first.
        for (int32_t k = 1; k <= iterations - i && !moved; ++k) {
            const float fk = float(k);
            float candidates[2][2];
            int count;
            if (!slide) {
                // Without offsets, the direction is tilted by k times its perpendicular, to one
                // side and then the other. Moving along 1, 0 gives 1, -1 and 1, 1 for k of 1, then
                // 1, -2 and 1, 2. kDiagonal scales the k of 1 pair back to the length of a plain
                // step.
                candidates[0][0] = nx + fk * ny;
                candidates[0][1] = ny - fk * nx;
                candidates[1][0] = nx - fk * ny;
                candidates[1][1] = ny + fk * nx;
                count = 2;
            } else {
                // With offsets there is a single candidate, leaning towards the unit offset
                // vector, so the caller decides which side is tried.
                candidates[0][0] = nx + fk * sx;
                candidates[0][1] = ny + fk * sy;
                count = 1;
            }
            for (int c = 0; c < count; ++c) {
                const float px = clampX(self->i_x + candidates[c][0] * kDiagonal * move);
                const float py = clampY(self->i_y + candidates[c][1] * kDiagonal * move);
                const int64_t met = PerformColTest(self, px, py, target);
                if (met == -1) {
                    self->SetPosition(px, py);
                    // A wider turn uses up more of the distance: with 10 left and a step of 2.5, k
                    // of 2 leaves 5. The result can drop below zero, which the check at the top of
                    // the loop catches.
                    remaining -= fk * move;
                    moved = true;
                    break;
                }
                // Things that block a turned candidate are listed too, so the array can hold
                // instances that were beside the direct path.
                if (!Holds(result, met)) AppendPayload(result, met);
            }
        }
        // Position and remaining distance are unchanged here, so another round would only repeat
        // the same tests.
        if (!moved) return;
    }
}

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Bounce(self, args, argc, false); }
void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) { Bounce(self, args, argc, true); }

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const bool horizontal = QFGetBool(a.get(), 0), vertical = QFGetBool(a.get(), 1);
    const float margin = QFGetFloat(a.get(), 2);
    // A struct self has no position to wrap.
    if (!NeedInstance(self, "current self is not an instance") || Run_Room == nullptr) return;
    const float w = float(Run_Room->m_width), h = float(Run_Room->m_height);
    // Leaving past the margin brings self in at the opposite side, one room size plus two margins
    // away. In a room 640 wide with a margin of 32, x of -40 becomes 664, still inside the right
    // limit of 672, so the second test does not send it back. Only one such shift is made each way
    // per call.
    if (horizontal) {
        float x = self->i_x;
        if (x < -margin) x = x + w + 2.0f * margin;
        if (x > w + margin) x = x - w - 2.0f * margin;
        if (x != self->i_x) self->SetPosition(x, self->i_y);
    }
    if (vertical) {
        float y = self->i_y;
        if (y < -margin) y = y + h + 2.0f * margin;
        if (y > h + margin) y = y - h - 2.0f * margin;
        // Reads i_x again, so the horizontal wrap just made is kept when both axes wrap in one
        // call.
        if (y != self->i_y) self->SetPosition(self->i_x, y);
    }
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFTWS_motion_set(self, QFGetFloat(a.get(), 0), QFGetFloat(a.get(), 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float direction = QFGetFloat(a.get(), 0), speed = QFGetFloat(a.get(), 1);
    if (!NeedInstance(self, "motion_add() can only be called from an instance\n")) return;
    self->AddTo_Speed(direction, speed);
}

// Measures from the nearest edge of self's box, not from its origin, and a point inside the box
// gives 0. With the right edge at 20, a point level with the box at x 50 is 30 away.
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double x = QFGetReal(a.get(), 0), y = QFGetReal(a.get(), 1);
    if (!NeedInstance(self, "distance_to_point() can only be called from an instance\n")) return;
    self->Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = self->i_bbox;
    double dx = 0.0, dy = 0.0;
    if (x < b.left) dx = x - b.left;
    else if (x > b.right) dx = x - b.right;
    if (y < b.top) dy = y - b.top;
    else if (y > b.bottom) dy = y - b.bottom;
    SetResultReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t target = QFGetInt32(a.get(), 0);
    // Starting from kNoDistance makes 1000000 the answer when there is no other live match or self
    // is a struct, and also the largest distance ever returned.
    float best = kNoDistance;
    // A struct self has no box to measure from.
    if (IsInstance(self)) {
        for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
            CInstance* q = *it;
            // Self is skipped so that asking for its own object finds the nearest other instance.
            if (q == self || !IsLive(q)) continue;
            const float d = FindDist(q, self);
            if (d <= best) best = d;
        }
    }
    SetResultReal(result, double(best));
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const int32_t path = QFGetRef(a.get(), 0, REF_PATH, Path_Number(), nullptr, false, false);
    const float speed = QFGetFloat(a.get(), 1);
    const int32_t endAction = QFGetInt32(a.get(), 2);
    const bool absolute = QFGetBool(a.get(), 3);
    if (!NeedInstance(self, "path_start :: function cannot be called from outside the scope of an instance")) return;
    // The script's flag says absolute, while this parameter takes the opposite, hence the
    // negation.
    self->Assign_Path(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (!NeedInstance(self, "path_end :: function cannot be called from outside the scope of an instance")) return;
    // Ends a path through the same call that starts one, with -1 in place of a path index.
    self->Assign_Path(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

void InitMovementFunctions()
{
    static constexpr BuiltinRow kMovementRows[] = {
        {"place_free", F_PlaceFree, 2},
        {"place_empty", F_PlaceEmpty, 2},
        {"place_meeting", F_PlaceMeeting, 3},
        {"place_snapped", F_PlaceSnapped, 2},
        {"move_random", F_MoveRandom, 2},
        {"move_snap", F_MoveSnap, 2},
        {"move_towards_point", F_MoveTowardsPoint, 3},
        {"move_contact_solid", F_MoveContactSolid, 2},
        {"move_contact_all", F_MoveContactAll, 2},
        {"move_outside_solid", F_MoveOutsideSolid, 2},
        {"move_outside_all", F_MoveOutsideAll, 2},
        {"move_and_collide", F_MoveAndCollide, 5},
        {"move_bounce_solid", F_MoveBounceSolid, 1},
        {"move_bounce_all", F_MoveBounceAll, 1},
        {"move_wrap", F_MoveWrap, 3},
        {"motion_set", F_MotionSet, 2},
        {"motion_add", F_MotionAdd, 2},
        {"distance_to_point", F_DistanceToPoint, 2},
        {"distance_to_object", F_DistanceToObject, 1},
        {"path_start", F_PathStart, 4},
        {"path_end", F_PathEnd, 0},
    };
    RegisterRows(kMovementRows);
    static constexpr BuiltinRow kMotionPlanning[] = {
        {"mp_linear_step", F_MpLinearStep, 4},
        {"mp_linear_step_object", F_MpLinearStepObject, 4},
        {"mp_potential_step", F_MpPotentialStep, 4},
        {"mp_potential_step_object", F_MpPotentialStepObject, 4},
        {"mp_potential_settings", F_MpPotentialSettings, 4},
        {"mp_linear_path", F_MpLinearPath, 5},
        {"mp_linear_path_object", F_MpLinearPathObject, 5},
        {"mp_potential_path", F_MpPotentialPath, 6},
        {"mp_potential_path_object", F_MpPotentialPathObject, 6},
        {"mp_grid_create", F_MpGridCreate, 6},
        {"mp_grid_destroy", F_MpGridDestroy, 1},
        {"mp_grid_clear_all", F_MpGridClearAll, 1},
        {"mp_grid_clear_cell", F_MpGridClearCell, 3},
        {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
        {"mp_grid_add_cell", F_MpGridAddCell, 3},
        {"mp_grid_get_cell", F_MpGridGetCell, 3},
        {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
        {"mp_grid_add_instances", F_MpGridAddInstances, 3},
        {"mp_grid_path", F_MpGridPath, 7},
        {"mp_grid_draw", F_MpGridDraw, 1},
        {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
    };
    // Registered after the movement rows, so a row added to the first table moves each mp_
    // function one place later.
    RegisterRows(kMotionPlanning);
}
