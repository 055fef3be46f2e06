// The instance built-in variables: one getter and, for the settable ones, one
// setter per row, and their registration in the table's order.
//
// Setters take any kind: a real as it comes, others through REAL_RValue_Ex.
// Integer fields round to the nearest integer with halves to even; "rounded as a
// float" rounds the value after narrowing it to single precision. Getters give
// reals unless a row gives a reference, an object or undefined.
//
// Relies on the instance's own setters for everything that keeps motion, image and
// bounding box in step, on the sprite list, the room's physics world and layers,
// the game timer's frame rate and the event data maps.
#include "runner/instance_variables.h"

#include <cmath>
#include <cstring>

#include "core/growing_array.h"
#include "core/instance.h"
#include "core/instance_hooks.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/ds_map.h"
#include "draw/sprite.h"
#include "gfx/graphics_device.h"
#include "layers/layer_manager.h"
#include "runner/game_step.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "script/variable_builtin.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

// About 57.29578. An angle of 1.5707963 radians from the physics body reads as 90 degrees.
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

// ---------------------------------------------------------------- value helpers

bool Real(RValue* value, double d)
{
    // The result is true so that a getter can be a single return. Floats widen exactly, which
    // means a field set to 0.1 reads back as about 0.1000000015, the nearest float and not the
    // nearest double.
    SetReal(value, d);
    return true;
}

// Getters pass -1 as the index where there is nothing to refer to, so a script still receives a
// reference of the right type.
bool Ref(RValue* value, int32_t type, int32_t index)
{
    *value = MakeRef(type, index);
    return true;
}

// Also a successful read: a getter that finds no physics body or world gives undefined and true,
// while the matching setters report an error.
bool Undefined(RValue* value)
{
    SetUndefined(value);
    return true;
}

// Compares with 0 instead of passing the masked value on, so a flag stored as, say, bit 16 still
// reads as 1.
bool InstanceFlag(RValue* value, const CInstance* inst, uint32_t bit) { return Real(value, (inst->m_Instflags & bit) != 0 ? 1.0 : 0.0); }

// Setters narrow to float before they store or compare, so a value is handled in the same
// precision in which it will be read back.
float Float(RValue* value) { return float(REAL_RValue(value)); }

// Rounds the value without narrowing it first. Compared with RoundedFloat, 0.50000001 gives 1 here
// and 0 there.
int32_t RoundedInstance(RValue* value) { return Variable_BuiltIn_Rounded(value); }
// Narrowing comes first and can create a tie: 0.50000001 becomes the float 0.5, which goes to the
// even 0. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int32_t RoundedFloat(RValue* value) { return RealToInt32(std::nearbyint(double(Float(value)))); }

// For flags without side effects. The solid flag does not use it, because the collision tree has
// to follow that change.
void SetFlag(CInstance* inst, uint32_t bit, bool on)
{
    if (on) inst->m_Instflags |= bit;
    else inst->m_Instflags &= ~bit;
}

// Made on the first write, never on a read: getters test pPath and fall back to a fixed default.
// Writing one such variable creates the entire record, after which the other getters show the
// record's initial values instead of those defaults.
InstancePathData* PathRecord(CInstance* inst)
{
    if (inst->pPath == nullptr) inst->pPath = new InstancePathData();
    return inst->pPath;
}

// Alarms 0 to 11; any other index selects alarm 0.
int AlarmIndex(int index) { return index >= 0 && index < 12 ? index : 0; }

// A sprite index for sprite_index and mask_index: checked against the number of
// sprites, except -1, which every instance may go back to (no sprite; the sprite
// is the mask): an instance without a sprite reads -1, and writing that back must
// not be an invalid reference.
int32_t SpriteArgument(RValue* value)
{
    // Becomes true only for a value that means exactly -1. It is then handed to QFGetRef, so -1 is
    // let through while other out-of-range indices still meet the normal check.
    bool none = false;
    // The mask removes any extra bits kept beside the kind; without it a marked value would fall
    // through to the default case.
    switch (value->kind & MASK_KIND_RVALUE) {
    case VALUE_REF:
        // The type has to match as well: an empty reference to an object or a path is not accepted
        // as "no sprite".
        none = RefType(*value) == REF_SPRITE && RefIndex(*value) == -1;
        break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        // An exact comparison, with no rounding: -1 passes, -0.9 and -1.2 do not.
        none = REAL_RValue(value) == -1.0;
        break;
    default:
        break;
    }
    return QFGetRef(value, 0, REF_SPRITE, g_NumberOfSprites, nullptr, none, false);
}

// The running room's layer that holds the instance, or null.
CLayer* InstanceLayer(const CInstance* inst)
{
    // The bit is tested before the id is used, since m_nLayerID may name a layer the instance is
    // not on; SV_Layer stores an id before it knows whether such a layer exists.
    if ((inst->m_Instflags & INSTFLAG_ON_LAYER) == 0) return nullptr;
    return CLayerManager::GetLayerFromID(Run_Room, inst->m_nLayerID);
}

// ---------------------------------------------------------------- physics helpers

CPhysicsWorld* RoomWorld() { return Run_Room != nullptr ? Run_Room->m_pPhysicsWorld : nullptr; }

// Steps per second, the factor between the physics engine's speeds per second and the phy_speed
// variables, which count per step.
double RoomSpeed() { return g_GameTimer.GetFrameRate(); }

// Only reports. Callers still have to return false themselves, for the case where QFError comes
// back.
void NoBodyError(const CInstance* inst)
{
    QFError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            Object_Name(inst->i_objectindex));
}

void NoWorldError() { QFError("Can not set any physics properties as physics has not been in this room."); }

// For the getters in room units: the body and the world's scale, or null when the
// room, its world or the body is missing.
CPhysicsObject* BodyInRoom(const CInstance* inst, float* scale)
{
    CPhysicsWorld* world = RoomWorld();
    // The scale is not written on this path. Callers start it at 0 and divide by it only after
    // testing the returned body, so that 0 is never a divisor.
    if (world == nullptr || inst->m_pPhysicsObject == nullptr) return nullptr;
    *scale = world->m_pixelToMetreScale;
    return inst->m_pPhysicsObject;
}

// For the setters in room units: without a room nothing happens (null, result
// true); a missing world or body is reported (null, result false).
CPhysicsObject* BodyToSetInRoom(const CInstance* inst, float* scale, bool* result)
{
    *result = true;
    if (Run_Room == nullptr) return nullptr;
    CPhysicsWorld* world = Run_Room->m_pPhysicsWorld;
    *result = false;
    // The result is already false here and turns true again only when both checks have passed. The
    // world is tested before the body, so in a room without physics the message is about the room,
    // even if the instance has no body either.
    if (world == nullptr) {
        NoWorldError();
        return nullptr;
    }
    if (inst->m_pPhysicsObject == nullptr) {
        NoBodyError(inst);
        return nullptr;
    }
    *result = true;
    *scale = world->m_pixelToMetreScale;
    return inst->m_pPhysicsObject;
}

// For the setters that need only the body: null after the report.
CPhysicsObject* BodyToSet(const CInstance* inst)
{
    // No world is looked up, because rotation, damping and the body's flags do not depend on the
    // room's pixel scale.
    if (inst->m_pPhysicsObject == nullptr) NoBodyError(inst);
    return inst->m_pPhysicsObject;
}

// phy_collision_x and its kin: a contact of the instance by index.
typedef bool (CPhysicsWorld::*ContactQuery)(const CInstance*, int, float*, float*) const;
// The query is a member pointer, so position and normal share one path, and wantX picks the
// component. The name serves the error message alone.
bool ContactValue(CInstance* inst, int index, RValue* value, ContactQuery query, bool wantX, const char* name)
{
    CPhysicsWorld* world = RoomWorld();
    // Comes before the index test: without a physics world even a negative index gives undefined
    // and no error.
    if (world == nullptr) return Undefined(value);
    if (index < 0) {
        QFError("Invalid index passed to %s %d", name, index);
        return false;
    }
    float x = 0.0f, y = 0.0f;
    // When the query finds no such contact, value keeps what the caller had put in it and the read
    // still counts as successful.
    if ((world->*query)(inst, index, &x, &y)) SetReal(value, double(wantX ? x : y));
    return true;
}

// ---------------------------------------------------------------- position and motion

bool GV_X(CInstance* inst, int, RValue* v) { return Real(v, inst->i_x); }
bool SV_X(CInstance* inst, int, RValue* v)
{
    // Goes through SetPosition with the other coordinate unchanged. A plain store to i_x would
    // move the instance and leave its bounding box behind.
    inst->SetPosition(Float(v), inst->i_y);
    return true;
}
bool GV_Y(CInstance* inst, int, RValue* v) { return Real(v, inst->i_y); }
bool SV_Y(CInstance* inst, int, RValue* v)
{
    inst->SetPosition(inst->i_x, Float(v));
    return true;
}
bool GV_XPrevious(CInstance* inst, int, RValue* v) { return Real(v, inst->i_xprevious); }
bool SV_XPrevious(CInstance* inst, int, RValue* v)
{
    // A plain store, here and for yprevious, xstart and ystart: these record earlier places, so
    // changing them does not move the instance or its box.
    inst->i_xprevious = Float(v);
    return true;
}
bool GV_YPrevious(CInstance* inst, int, RValue* v) { return Real(v, inst->i_yprevious); }
bool SV_YPrevious(CInstance* inst, int, RValue* v)
{
    inst->i_yprevious = Float(v);
    return true;
}
bool GV_XStart(CInstance* inst, int, RValue* v) { return Real(v, inst->i_xstart); }
bool SV_XStart(CInstance* inst, int, RValue* v)
{
    inst->i_xstart = Float(v);
    return true;
}
bool GV_YStart(CInstance* inst, int, RValue* v) { return Real(v, inst->i_ystart); }
bool SV_YStart(CInstance* inst, int, RValue* v)
{
    inst->i_ystart = Float(v);
    return true;
}
bool GV_HSpeed(CInstance* inst, int, RValue* v) { return Real(v, inst->i_hspeed); }
bool SV_HSpeed(CInstance* inst, int, RValue* v)
{
    // hspeed and vspeed describe the same motion as speed and direction. With 3 and 4 the speed
    // has to be 5, so the instance's setter updates the pair that was not written.
    inst->SetHspeed(Float(v));
    return true;
}
bool GV_VSpeed(CInstance* inst, int, RValue* v) { return Real(v, inst->i_vspeed); }
bool SV_VSpeed(CInstance* inst, int, RValue* v)
{
    inst->SetVspeed(Float(v));
    return true;
}
bool GV_Direction(CInstance* inst, int, RValue* v) { return Real(v, inst->i_direction); }
bool SV_Direction(CInstance* inst, int, RValue* v)
{
    // The reverse of SV_HSpeed: a new direction has to show in hspeed and vspeed as well, which a
    // store to i_direction alone would not do.
    inst->SetDirection(Float(v));
    return true;
}
bool GV_Speed(CInstance* inst, int, RValue* v) { return Real(v, inst->i_speed); }
bool SV_Speed(CInstance* inst, int, RValue* v)
{
    inst->SetSpeed(Float(v));
    return true;
}
bool GV_Friction(CInstance* inst, int, RValue* v) { return Real(v, inst->i_friction); }
bool SV_Friction(CInstance* inst, int, RValue* v)
{
    // No other field is derived from friction, nor from the two gravity values below, so the field
    // can be stored directly.
    inst->i_friction = Float(v);
    return true;
}
bool GV_Gravity(CInstance* inst, int, RValue* v) { return Real(v, inst->i_gravity); }
bool SV_Gravity(CInstance* inst, int, RValue* v)
{
    inst->i_gravity = Float(v);
    return true;
}
bool GV_GravityDirection(CInstance* inst, int, RValue* v) { return Real(v, inst->i_gravitydir); }
bool SV_GravityDirection(CInstance* inst, int, RValue* v)
{
    // Kept as given and not wrapped into one turn: writing 370 reads back as 370.
    inst->i_gravitydir = Float(v);
    return true;
}

// ---------------------------------------------------------------- identity, alarms and flags

bool GV_InCollisionTree(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_IN_COLLISION_TREE); }
bool GV_ObjectIndex(CInstance* inst, int, RValue* v) { return Ref(v, REF_OBJECT, inst->i_objectindex); }
bool GV_Id(CInstance* inst, int, RValue* v)
{
    // An instance whose class is named "Object" gives the plain number -1 and not a reference. The
    // null test has to come first, as strcmp needs a string.
    if (inst->m_class != nullptr && std::strcmp(inst->m_class, "Object") == 0) return Real(v, -1.0);
    return Ref(v, REF_INSTANCE, inst->i_id);
}
// Reading and writing share AlarmIndex, so alarm[12] and alarm[-1] both mean alarm 0, and what a
// script writes through such an index it also reads back.
bool GV_Alarm(CInstance* inst, int index, RValue* v) { return Real(v, inst->GetTimer(AlarmIndex(index))); }
bool SV_Alarm(CInstance* inst, int index, RValue* v)
{
    // Alarms hold integers: 2.5 is stored as 2 and 3.5 as 4.
    inst->SetTimer(AlarmIndex(index), RoundedInstance(v));
    return true;
}

bool GV_Solid(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_SOLID); }
bool SV_Solid(CInstance* inst, int, RValue* v)
{
    // Rounded before the test, so 0.5 counts as not solid and 0.6 as solid; -1 is solid too, being
    // different from 0.
    if (RoundedFloat(v) != 0) {
        inst->m_Instflags |= INSTFLAG_SOLID;
        // Done even if the instance was already solid. The box is only marked here and computed
        // when it is next needed.
        inst->MarkBoxDirty();
        return true;
    }
    // The bit is cleared before the call below, so that CollisionTreeLeaveUnlessKept judges an
    // instance that is no longer solid.
    inst->m_Instflags &= ~uint32_t(INSTFLAG_SOLID);
    CollisionTreeLeaveUnlessKept(inst);
    return true;
}
bool GV_Visible(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_VISIBLE); }
bool SV_Visible(CInstance* inst, int, RValue* v)
{
    // Any rounded value other than 0 turns it on, so -1 shows the instance. The timeline flags
    // differ: they need a value above 0.
    SetFlag(inst, INSTFLAG_VISIBLE, RoundedFloat(v) != 0);
    return true;
}
bool GV_Persistent(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_PERSISTENT); }
bool SV_Persistent(CInstance* inst, int, RValue* v)
{
    SetFlag(inst, INSTFLAG_PERSISTENT, RoundedFloat(v) != 0);
    return true;
}
bool GV_Managed(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_MANAGED); }
bool GV_CollisionSpace(CInstance* inst, int, RValue* v)
{
    // Space 2 is tested first and wins if both bits are set; with neither bit the answer is 0.
    if ((inst->m_Instflags & INSTFLAG_UI_SPACE_2) != 0) return Real(v, 2.0);
    return Real(v, (inst->m_Instflags & INSTFLAG_UI_SPACE_1) != 0 ? 1.0 : 0.0);
}

bool GV_Depth(CInstance* inst, int, RValue* v) { return Real(v, inst->i_depth); }
bool SV_Depth(CInstance* inst, int, RValue* v)
{
    const float depth = Float(v);
    // Compared as floats, so writing back the depth that was just read changes nothing and lists
    // nothing.
    if (depth != inst->i_depth) {
        inst->i_depth = depth;
        // Instances with a changed depth are collected in this global list; the field itself
        // already holds the new depth when the instance is added.
        CInstanceChangeDepth& changes = g_InstanceChangeDepth;
        bool listed = false;
        // A linear search keeps each instance in the list once, however often its depth is set. An
        // instance that goes from 10 to 20 and back to 10 stays listed.
        for (int32_t i = 0; i < changes.m_Count && !listed; ++i) listed = changes.m_pArray[i] == inst;
        if (!listed) AppendToArray(changes.m_pArray, changes.m_Count, changes.m_Capacity, inst);
    }
    // Reported after the change, which happens all the same: a report may leave by an exception.
    if ((inst->m_Instflags & INSTFLAG_UI_SPACE_1) != 0) QFError("Can't set depth on instance on ui layers");
    return true;
}

// ---------------------------------------------------------------- bounding box

bool GV_BBoxLeft(CInstance* inst, int, RValue* v)
{
    // Box edges are worked out late: setters may only mark the box dirty, so each of the four edge
    // getters has it refreshed first. Reading i_bbox directly could give the box of an earlier
    // position or sprite.
    inst->Maybe_Compute_BoundingBox(true);
    return Real(v, inst->i_bbox.left);
}
bool GV_BBoxRight(CInstance* inst, int, RValue* v)
{
    inst->Maybe_Compute_BoundingBox(true);
    return Real(v, inst->i_bbox.right);
}
bool GV_BBoxTop(CInstance* inst, int, RValue* v)
{
    inst->Maybe_Compute_BoundingBox(true);
    return Real(v, inst->i_bbox.top);
}
bool GV_BBoxBottom(CInstance* inst, int, RValue* v)
{
    inst->Maybe_Compute_BoundingBox(true);
    return Real(v, inst->i_bbox.bottom);
}

// ---------------------------------------------------------------- sprite and image

bool GV_SpriteIndex(CInstance* inst, int, RValue* v) { return Ref(v, REF_SPRITE, inst->i_spriteindex); }
bool SV_SpriteIndex(CInstance* inst, int, RValue* v)
{
    // The argument is resolved completely before the instance changes, so a reference that is
    // rejected by an exception leaves the old sprite in place.
    inst->SetSpriteIndex(SpriteArgument(v));
    return true;
}
bool GV_ImageIndex(CInstance* inst, int, RValue* v) { return Real(v, inst->GetImageIndex()); }
bool SV_ImageIndex(CInstance* inst, int, RValue* v)
{
    inst->SetImageIndexExt(Float(v));
    // Cleared so that the new index starts without any advance left from the one it replaces.
    inst->i_imageadvance = 0.0f;
    return true;
}
bool GV_ImageSingle(CInstance* inst, int, RValue* v)
{
    // One number for two states: -1 while the image speed is not 0, otherwise the image shown. A
    // static instance on image 3 reads 3.
    return Real(v, inst->i_imagespeed != 0.0f ? -1.0 : double(inst->GetImageIndex()));
}
bool SV_ImageSingle(CInstance* inst, int, RValue* v)
{
    const float index = Float(v);
    // A negative value starts the animation again at speed 1 and leaves the current image alone.
    // Any other value does the opposite: writing 3 selects image 3 and stops it, so the next read
    // no longer gives -1.
    if (index < 0.0f) {
        inst->i_imagespeed = 1.0f;
        return true;
    }
    inst->SetImageIndexExt(index);
    inst->i_imagespeed = 0.0f;
    inst->i_imageadvance = 0.0f;
    return true;
}
bool GV_ImageNumber(CInstance* inst, int, RValue* v) { return Real(v, inst->GetImageNumber()); }
bool GV_SpriteWidth(CInstance* inst, int, RValue* v)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    // The sprite's own width times the scale, sign included: a width of 32 at scale -2 reads -64.
    // Rotation plays no part, so this is not the width of the bounding box.
    return Real(v, sprite != nullptr ? float(sprite->i_width) * inst->i_imagescalex : 0.0f);
}
bool GV_SpriteHeight(CInstance* inst, int, RValue* v)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    return Real(v, sprite != nullptr ? float(sprite->i_height) * inst->i_imagescaley : 0.0f);
}
bool GV_SpriteXOffset(CInstance* inst, int, RValue* v)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    // The origin is scaled like the size: 16 at scale 0.5 reads 8. Without sprite data the four
    // size and offset getters give 0.
    return Real(v, sprite != nullptr ? float(sprite->i_xorig) * inst->i_imagescalex : 0.0f);
}
bool GV_SpriteYOffset(CInstance* inst, int, RValue* v)
{
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    return Real(v, sprite != nullptr ? float(sprite->i_yorig) * inst->i_imagescaley : 0.0f);
}
bool GV_ImageXScale(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imagescalex); }
bool SV_ImageXScale(CInstance* inst, int, RValue* v)
{
    // The scale changes the instance's extent, so it goes through the instance's setter and not
    // into the field; the same holds for the vertical scale and the angle.
    inst->SetImageScaleX(Float(v));
    return true;
}
bool GV_ImageYScale(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imagescaley); }
bool SV_ImageYScale(CInstance* inst, int, RValue* v)
{
    inst->SetImageScaleY(Float(v));
    return true;
}
bool GV_ImageAngle(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imageangle); }
bool SV_ImageAngle(CInstance* inst, int, RValue* v)
{
    inst->SetImageAngle(Float(v));
    return true;
}
bool GV_ImageAlpha(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imagealpha); }
bool SV_ImageAlpha(CInstance* inst, int, RValue* v)
{
    // Stored without clamping, so 1.5 reads back as 1.5. The field has to be set before
    // UpdateUntransformed, so that the update sees the new alpha.
    inst->i_imagealpha = Float(v);
    inst->UpdateUntransformed();
    return true;
}
// The unsigned value fits a double exactly and never reads as negative: 4294967295 stays
// 4294967295.
bool GV_ImageBlend(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imageblend); }
bool SV_ImageBlend(CInstance* inst, int, RValue* v)
{
    inst->i_imageblend = QFGetUint32(v, 0);
    inst->UpdateUntransformed();
    return true;
}
bool GV_ImageSpeed(CInstance* inst, int, RValue* v) { return Real(v, inst->i_imagespeed); }
bool SV_ImageSpeed(CInstance* inst, int, RValue* v)
{
    // Changes the speed only. Unlike image_single, it touches neither the current image nor
    // i_imageadvance.
    inst->i_imagespeed = Float(v);
    return true;
}
bool GV_MaskIndex(CInstance* inst, int, RValue* v) { return Ref(v, REF_SPRITE, inst->i_maskindex); }
bool SV_MaskIndex(CInstance* inst, int, RValue* v)
{
    inst->Set_MaskIndex(SpriteArgument(v));
    return true;
}

// ---------------------------------------------------------------- path and time line

bool GV_PathIndex(CInstance* inst, int, RValue* v)
{
    // Without a path record the index reads as -1. There is no setter for this variable, while the
    // values describing movement along the path can be written.
    return Ref(v, REF_PATH, inst->pPath != nullptr ? inst->pPath->i_pathindex : -1);
}
bool GV_PathPosition(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathposition : 0.0f);
}
bool SV_PathPosition(CInstance* inst, int, RValue* v)
{
    // Goes through the instance's setter, as DeSerialise does, where path speed, scale and
    // orientation are written straight into the record.
    inst->SetPathPosition(Float(v));
    return true;
}
bool GV_PathPositionPrevious(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathpositionprevious : 0.0f);
}
bool SV_PathPositionPrevious(CInstance* inst, int, RValue* v)
{
    inst->SetPathPositionPrevious(Float(v));
    return true;
}
bool GV_PathSpeed(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathspeed : 0.0f);
}
bool SV_PathSpeed(CInstance* inst, int, RValue* v)
{
    // PathRecord creates the record if needed, so a script can set the path speed before the
    // instance has ever followed a path.
    PathRecord(inst)->i_pathspeed = Float(v);
    return true;
}
bool GV_PathScale(CInstance* inst, int, RValue* v)
{
    // The default is 1 and not 0, because a scale of 1 leaves a path at its own size.
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathscale : 1.0f);
}
bool SV_PathScale(CInstance* inst, int, RValue* v)
{
    PathRecord(inst)->i_pathscale = Float(v);
    return true;
}
bool GV_PathOrientation(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathorientation : 0.0f);
}
bool SV_PathOrientation(CInstance* inst, int, RValue* v)
{
    PathRecord(inst)->i_pathorientation = Float(v);
    return true;
}
bool GV_PathEndAction(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_pathend : 0);
}
bool SV_PathEndAction(CInstance* inst, int, RValue* v)
{
    // An integer field, rounded after narrowing: 1.5 is stored as 2, and 0.5 as 0.
    PathRecord(inst)->i_pathend = RoundedFloat(v);
    return true;
}
bool GV_TimelineIndex(CInstance* inst, int, RValue* v)
{
    return Ref(v, REF_TIMELINE, inst->pPath != nullptr ? inst->pPath->i_timelineindex : -1);
}
bool SV_TimelineIndex(CInstance* inst, int, RValue* v)
{
    PathRecord(inst)->i_timelineindex = RoundedFloat(v);
    return true;
}
bool GV_TimelinePosition(CInstance* inst, int, RValue* v)
{
    // Without a record the time line's position and speed read as -1, while the path's position
    // and speed read as 0.
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_timelineposition : -1.0f);
}
bool SV_TimelinePosition(CInstance* inst, int, RValue* v)
{
    PathRecord(inst)->i_timelineposition = Float(v);
    return true;
}
bool GV_TimelineSpeed(CInstance* inst, int, RValue* v)
{
    return Real(v, inst->pPath != nullptr ? inst->pPath->i_timelinespeed : -1.0f);
}
bool SV_TimelineSpeed(CInstance* inst, int, RValue* v)
{
    PathRecord(inst)->i_timelinespeed = Float(v);
    return true;
}
bool GV_TimelineRunning(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_TIMELINE_RUNNING); }
bool SV_TimelineRunning(CInstance* inst, int, RValue* v)
{
    // The rounded value must be above 0, so 0.5 and -1 both stop the time line. The state is a bit
    // of m_Instflags, so unlike the time line's index, position and speed it needs no path record.
    SetFlag(inst, INSTFLAG_TIMELINE_RUNNING, RoundedInstance(v) > 0);
    return true;
}
bool GV_TimelineLoop(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_TIMELINE_LOOP); }
bool SV_TimelineLoop(CInstance* inst, int, RValue* v)
{
    SetFlag(inst, INSTFLAG_TIMELINE_LOOP, RoundedInstance(v) > 0);
    return true;
}

// ---------------------------------------------------------------- event maps

bool GV_AsyncLoad(CInstance*, int, RValue* v) { return Ref(v, REF_DS_MAP, g_HTTP_AsyncLoad); }
bool GV_EventData(CInstance*, int, RValue* v) { return Ref(v, REF_DS_MAP, g_EventDataMap); }

// ---------------------------------------------------------------- physics body

bool GV_PhyRotation(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    // The body keeps its angle in radians, so an angle of 0.5 reads as about 28.65 degrees.
    return body != nullptr ? Real(v, double(body->GetAngle()) * kRadiansToDegrees) : Undefined(v);
}
bool SV_PhyRotation(CInstance* inst, int, RValue* v)
{
    CPhysicsObject* body = BodyToSet(inst);
    if (body == nullptr) return false;
    // The script's number is handed on as it is; the factor used by the getter is not applied
    // here.
    body->SetRotation(Float(v));
    return true;
}
bool GV_PhyPositionX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    // The world works in metres and scripts in room units, so the scale divides on reading: with a
    // scale of 0.1, a body at 3.2 reads as 32.
    return body != nullptr ? Real(v, double(body->GetPosition().x) / s) : Undefined(v);
}
bool SV_PhyPositionX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    // The scale multiplies on writing: with 0.1, a value of 32 puts the body at 3.2. The other
    // coordinate is taken from the body, already in metres, and so is passed back without scaling.
    if (body != nullptr) body->SetPosition(float(s * REAL_RValue(v)), body->GetPosition().y);
    // Not simply whether a body was found: without a running room nothing is set and the result is
    // still true.
    return result;
}
bool GV_PhyPositionY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    return body != nullptr ? Real(v, double(body->GetPosition().y) / s) : Undefined(v);
}
bool SV_PhyPositionY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    if (body != nullptr) body->SetPosition(body->GetPosition().x, float(s * REAL_RValue(v)));
    return result;
}
bool GV_PhyAngularVelocity(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    return body != nullptr ? Real(v, double(body->GetAngularVelocity()) * kRadiansToDegrees) : Undefined(v);
}
bool SV_PhyAngularVelocity(CInstance* inst, int, RValue* v)
{
    CPhysicsObject* body = BodyToSet(inst);
    if (body == nullptr) return false;
    // Passed on unconverted, as in SV_PhyRotation, while the getter turns the body's radians per
    // second into degrees.
    body->SetAngularVelocity(Float(v));
    return true;
}
bool GV_PhyLinearVelocityX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    // Room units per second. phy_speed_x starts from the same velocity but also divides by the
    // frame rate.
    return body != nullptr ? Real(v, double(body->GetLinearVelocity().x) / s) : Undefined(v);
}
bool SV_PhyLinearVelocityX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    // Box2D sets a velocity as a whole vector, so the vertical part is read from the body and
    // handed back; passing 0 would stop a falling body.
    if (body != nullptr) body->SetLinearVelocity(float(s * REAL_RValue(v)), body->GetLinearVelocity().y);
    return result;
}
bool GV_PhyLinearVelocityY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    return body != nullptr ? Real(v, double(body->GetLinearVelocity().y) / s) : Undefined(v);
}
bool SV_PhyLinearVelocityY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    if (body != nullptr) body->SetLinearVelocity(body->GetLinearVelocity().x, float(s * REAL_RValue(v)));
    return result;
}
bool GV_PhySpeedX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    // Room units per step: a velocity of 12 at scale 0.1 and 60 steps per second is 12 / 0.1 / 60
    // = 2. The same motion reads differently when the frame rate changes.
    return body != nullptr ? Real(v, double(body->GetLinearVelocity().x) / s / RoomSpeed()) : Undefined(v);
}
bool SV_PhySpeedX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    // The inverse of the getter: 2 units per step at scale 0.1 and 60 steps per second sets 2 *
    // 0.1 * 60 = 12. The product is formed in double and narrowed once at the end.
    if (body != nullptr) body->SetLinearVelocity(float(s * REAL_RValue(v) * RoomSpeed()), body->GetLinearVelocity().y);
    return result;
}
bool GV_PhySpeedY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    return body != nullptr ? Real(v, double(body->GetLinearVelocity().y) / s / RoomSpeed()) : Undefined(v);
}
bool SV_PhySpeedY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    bool result = true;
    CPhysicsObject* body = BodyToSetInRoom(inst, &s, &result);
    if (body != nullptr) body->SetLinearVelocity(body->GetLinearVelocity().x, float(s * REAL_RValue(v) * RoomSpeed()));
    return result;
}
bool GV_PhyAngularDamping(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    // Damping is read from the Box2D body itself but set through CPhysicsObject. It is no length,
    // so no room scale is applied and no world is needed.
    return body != nullptr ? Real(v, body->m_pBody->GetAngularDamping()) : Undefined(v);
}
bool SV_PhyAngularDamping(CInstance* inst, int, RValue* v)
{
    CPhysicsObject* body = BodyToSet(inst);
    if (body == nullptr) return false;
    body->SetAngularDamping(Float(v));
    return true;
}
bool GV_PhyLinearDamping(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    return body != nullptr ? Real(v, body->m_pBody->GetLinearDamping()) : Undefined(v);
}
bool SV_PhyLinearDamping(CInstance* inst, int, RValue* v)
{
    CPhysicsObject* body = BodyToSet(inst);
    if (body == nullptr) return false;
    body->SetLinearDamping(Float(v));
    return true;
}

// The body's flags: read as 0 or 1, set when the value is above 0.5.
bool BodyFlag(CInstance* inst, RValue* v, bool (b2Body::*flag)() const)
{
    // The flag is a pointer to one of Box2D's const query methods, so one function serves bullet,
    // fixed rotation and active.
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    return body != nullptr ? Real(v, (body->m_pBody->*flag)() ? 1.0 : 0.0) : Undefined(v);
}
bool SetBodyFlag(CInstance* inst, RValue* v, void (CPhysicsObject::*set)(bool))
{
    // The value is compared and not rounded: 0.5 is off, 0.51 is on, and a negative number is off.
    CPhysicsObject* body = BodyToSet(inst);
    if (body == nullptr) return false;
    (body->*set)(REAL_RValue(v) > 0.5);
    return true;
}
bool GV_PhyBullet(CInstance* inst, int, RValue* v) { return BodyFlag(inst, v, &b2Body::IsBullet); }
bool SV_PhyBullet(CInstance* inst, int, RValue* v) { return SetBodyFlag(inst, v, &CPhysicsObject::SetBullet); }
bool GV_PhyFixedRotation(CInstance* inst, int, RValue* v) { return BodyFlag(inst, v, &b2Body::IsFixedRotation); }
bool SV_PhyFixedRotation(CInstance* inst, int, RValue* v) { return SetBodyFlag(inst, v, &CPhysicsObject::SetFixedRotation); }
// This is Box2D's enabled state and not its awake state: a sleeping body can still be active.
// phy_sleeping reports the other one.
bool GV_PhyActive(CInstance* inst, int, RValue* v) { return BodyFlag(inst, v, &b2Body::IsEnabled); }
bool SV_PhyActive(CInstance* inst, int, RValue* v) { return SetBodyFlag(inst, v, &CPhysicsObject::SetActive); }

bool GV_PhyMass(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    // In Box2D's own unit, not scaled to the room. Mass has no setter in this table.
    return body != nullptr ? Real(v, body->m_pBody->GetMass()) : Undefined(v);
}
bool GV_PhyInertia(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    if (body == nullptr) return Undefined(v);
    // Box2D gives the inertia about the body's origin and not about its centre of mass, so it
    // grows with the distance between the two.
    return Real(v, body->m_pBody->GetInertia());
}
bool GV_PhyComX(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    // The centre of mass in world coordinates, so it moves with the body. It equals phy_position_x
    // only when the centre of mass lies on the body's origin horizontally.
    return body != nullptr ? Real(v, double(body->m_pBody->GetWorldCenter().x) / s) : Undefined(v);
}
bool GV_PhyComY(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    return body != nullptr ? Real(v, double(body->m_pBody->GetWorldCenter().y) / s) : Undefined(v);
}
bool GV_PhySpeed(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    if (body == nullptr) return Undefined(v);
    // Both components are brought to room units per step before the length is taken, so the result
    // agrees with phy_speed_x and phy_speed_y: 3 and 4 give 5.
    const double x = double(body->GetLinearVelocity().x) / s / RoomSpeed();
    const double y = double(body->GetLinearVelocity().y) / s / RoomSpeed();
    return Real(v, std::sqrt(x * x + y * y));
}
bool GV_PhyDynamic(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    // Dynamic and kinematic are tested one by one; a body that is neither reads 0 in both.
    return body != nullptr ? Real(v, body->GetBodyType() == PHYSICS_BODY_DYNAMIC ? 1.0 : 0.0) : Undefined(v);
}
bool GV_PhyKinematic(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    return body != nullptr ? Real(v, body->GetBodyType() == PHYSICS_BODY_KINEMATIC ? 1.0 : 0.0) : Undefined(v);
}
bool GV_PhySleeping(CInstance* inst, int, RValue* v)
{
    const CPhysicsObject* body = inst->m_pPhysicsObject;
    // Box2D answers whether the body is awake, so the result is turned round.
    return body != nullptr ? Real(v, body->m_pBody->IsAwake() ? 0.0 : 1.0) : Undefined(v);
}
bool GV_PhyPositionXPrevious(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    // Kept in metres like the current position, hence the same division by the scale.
    return body != nullptr ? Real(v, double(body->m_previousPosition.x) / s) : Undefined(v);
}
bool GV_PhyPositionYPrevious(CInstance* inst, int, RValue* v)
{
    float s = 0.0f;
    const CPhysicsObject* body = BodyInRoom(inst, &s);
    return body != nullptr ? Real(v, double(body->m_previousPosition.y) / s) : Undefined(v);
}
bool GV_PhyCollisionPoints(CInstance* inst, int, RValue* v)
{
    const CPhysicsWorld* world = RoomWorld();
    // Needs the world but not a body of the instance, so it does not go through BodyInRoom.
    return world != nullptr ? Real(v, world->GetCurrentContactPointCount(inst)) : Undefined(v);
}
bool GV_PhyCollisionX(CInstance* inst, int index, RValue* v)
{
    // The index picks one of the instance's current contacts; phy_collision_points gives their
    // number. ContactValue applies no scale, so the script sees the query's coordinates as they
    // come.
    return ContactValue(inst, index, v, &CPhysicsWorld::GetCurrentContactPosition, true, "phy_collision_x");
}
bool GV_PhyCollisionY(CInstance* inst, int index, RValue* v)
{
    return ContactValue(inst, index, v, &CPhysicsWorld::GetCurrentContactPosition, false, "phy_collision_y");
}
bool GV_PhyColNormalX(CInstance* inst, int index, RValue* v)
{
    // A direction and not a place. It shares ContactValue, so a missing world and a negative index
    // behave just as they do for phy_collision_x.
    return ContactValue(inst, index, v, &CPhysicsWorld::GetCurrentContactNormal, true, "phy_col_normal_x");
}
bool GV_PhyColNormalY(CInstance* inst, int index, RValue* v)
{
    return ContactValue(inst, index, v, &CPhysicsWorld::GetCurrentContactNormal, false, "phy_col_normal_y");
}

// ---------------------------------------------------------------- device and step

bool GV_DisplayAA(CInstance*, int, RValue* v) { return Real(v, Graphics::m_MultisampleAvail); }
bool GV_DeltaTime(CInstance*, int, RValue* v) { return Real(v, g_TWS_DeltaTime); }
// A constant, the same for every instance and on every platform this code runs on.
bool GV_WebGLEnabled(CInstance*, int, RValue* v) { return Real(v, 1.0); }

// ---------------------------------------------------------------- layers and sequences

bool GV_Layer(CInstance* inst, int, RValue* v)
{
    const CLayer* layer = InstanceLayer(inst);
    // A layer with the lowest bit of m_flags set also reads as -1, although the instance is on it.
    // on_ui_layer does not look at that bit.
    return Ref(v, REF_LAYER, layer != nullptr && (layer->m_flags & 1) == 0 ? layer->m_id : -1);
}
bool SV_Layer(CInstance* inst, int, RValue* v)
{
    // Resolved before anything changes, so an argument that is rejected by an exception leaves the
    // instance on its old layer.
    const int32_t id = QFGetRef(v, 0, REF_LAYER, nullptr, false, false);
    // Removal comes while m_nLayerID still names the old layer. With the order reversed, the
    // removal would meet an instance that already claims the new one.
    CLayerManager::RemoveInstance(Run_Room, inst);
    inst->m_nLayerID = id;
    // If the running room has no layer with this id, the instance keeps the id but is placed on no
    // layer.
    if (CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, id))
        CLayerManager::AddInstanceToLayer(Run_Room, layer, inst, 0);
    return true;
}
bool GV_OnUILayer(CInstance* inst, int, RValue* v)
{
    const CLayer* layer = InstanceLayer(inst);
    return Real(v, layer != nullptr && layer->IsUILayer() ? 1.0 : 0.0);
}
bool GV_InSequence(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_IN_SEQUENCE); }
bool GV_SequenceInstance(CInstance* inst, int, RValue* v)
{
    if (inst->m_pSequenceInstance == nullptr) return Undefined(v);
    // The pointer, flags and kind have to be set together: with an old kind left in place, the
    // pointer would be read as some other type of value.
    v->pObj = inst->m_pSequenceInstance;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
    return true;
}
bool GV_DrawnBySequence(CInstance* inst, int, RValue* v) { return InstanceFlag(v, inst, INSTFLAG_DRAWN_BY_SEQUENCE); }
bool SV_DrawnBySequence(CInstance* inst, int, RValue* v)
{
    // Uses the script's own conversion to bool, where the visible and persistent flags round to an
    // integer first.
    SetFlag(inst, INSTFLAG_DRAWN_BY_SEQUENCE, QFGetBool(v, 0));
    return true;
}

}  // namespace

// ---------------------------------------------------------------- registration

void InitLocalVariables()
{
    // The order of these calls is the order of the table, so a row that is moved or inserted
    // shifts those after it. In each row the last argument is true exactly where a setter is
    // given.
    Variable_BuiltIn_Add("x", GV_X, SV_X, true);
    Variable_BuiltIn_Add("y", GV_Y, SV_Y, true);
    Variable_BuiltIn_Add("xprevious", GV_XPrevious, SV_XPrevious, true);
    Variable_BuiltIn_Add("yprevious", GV_YPrevious, SV_YPrevious, true);
    Variable_BuiltIn_Add("xstart", GV_XStart, SV_XStart, true);
    Variable_BuiltIn_Add("ystart", GV_YStart, SV_YStart, true);
    Variable_BuiltIn_Add("hspeed", GV_HSpeed, SV_HSpeed, true);
    Variable_BuiltIn_Add("vspeed", GV_VSpeed, SV_VSpeed, true);
    Variable_BuiltIn_Add("direction", GV_Direction, SV_Direction, true);
    Variable_BuiltIn_Add("speed", GV_Speed, SV_Speed, true);
    Variable_BuiltIn_Add("friction", GV_Friction, SV_Friction, true);
    Variable_BuiltIn_Add("gravity", GV_Gravity, SV_Gravity, true);
    Variable_BuiltIn_Add("gravity_direction", GV_GravityDirection, SV_GravityDirection, true);
    Variable_BuiltIn_Add("in_collision_tree", GV_InCollisionTree, nullptr, false);
    Variable_BuiltIn_Add("object_index", GV_ObjectIndex, nullptr, false);
    Variable_BuiltIn_Add("id", GV_Id, nullptr, false);
    // Of all the rows, only alarm and the four phy_col variables use the index that a getter
    // receives; the others ignore it.
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm, true);
    Variable_BuiltIn_Add("solid", GV_Solid, SV_Solid, true);
    Variable_BuiltIn_Add("visible", GV_Visible, SV_Visible, true);
    Variable_BuiltIn_Add("managed", GV_Managed, nullptr, false);
    Variable_BuiltIn_Add("collision_space", GV_CollisionSpace, nullptr, false);
    Variable_BuiltIn_Add("persistent", GV_Persistent, SV_Persistent, true);
    Variable_BuiltIn_Add("depth", GV_Depth, SV_Depth, true);
    Variable_BuiltIn_Add("bbox_left", GV_BBoxLeft, nullptr, false);
    Variable_BuiltIn_Add("bbox_right", GV_BBoxRight, nullptr, false);
    Variable_BuiltIn_Add("bbox_top", GV_BBoxTop, nullptr, false);
    Variable_BuiltIn_Add("bbox_bottom", GV_BBoxBottom, nullptr, false);
    Variable_BuiltIn_Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex, true);
    Variable_BuiltIn_Add("image_index", GV_ImageIndex, SV_ImageIndex, true);
    Variable_BuiltIn_Add("image_single", GV_ImageSingle, SV_ImageSingle, true);
    Variable_BuiltIn_Add("image_number", GV_ImageNumber, nullptr, false);
    Variable_BuiltIn_Add("sprite_width", GV_SpriteWidth, nullptr, false);
    Variable_BuiltIn_Add("sprite_height", GV_SpriteHeight, nullptr, false);
    Variable_BuiltIn_Add("sprite_xoffset", GV_SpriteXOffset, nullptr, false);
    Variable_BuiltIn_Add("sprite_yoffset", GV_SpriteYOffset, nullptr, false);
    Variable_BuiltIn_Add("image_xscale", GV_ImageXScale, SV_ImageXScale, true);
    Variable_BuiltIn_Add("image_yscale", GV_ImageYScale, SV_ImageYScale, true);
    Variable_BuiltIn_Add("image_angle", GV_ImageAngle, SV_ImageAngle, true);
    Variable_BuiltIn_Add("image_alpha", GV_ImageAlpha, SV_ImageAlpha, true);
    Variable_BuiltIn_Add("image_blend", GV_ImageBlend, SV_ImageBlend, true);
    Variable_BuiltIn_Add("image_speed", GV_ImageSpeed, SV_ImageSpeed, true);
    Variable_BuiltIn_Add("mask_index", GV_MaskIndex, SV_MaskIndex, true);
    Variable_BuiltIn_Add("path_index", GV_PathIndex, nullptr, false);
    Variable_BuiltIn_Add("path_position", GV_PathPosition, SV_PathPosition, true);
    Variable_BuiltIn_Add("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious, true);
    Variable_BuiltIn_Add("path_speed", GV_PathSpeed, SV_PathSpeed, true);
    Variable_BuiltIn_Add("path_scale", GV_PathScale, SV_PathScale, true);
    Variable_BuiltIn_Add("path_orientation", GV_PathOrientation, SV_PathOrientation, true);
    Variable_BuiltIn_Add("path_endaction", GV_PathEndAction, SV_PathEndAction, true);
    Variable_BuiltIn_Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex, true);
    Variable_BuiltIn_Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition, true);
    Variable_BuiltIn_Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed, true);
    Variable_BuiltIn_Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning, true);
    Variable_BuiltIn_Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop, true);
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr, false);
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr, false);
    Variable_BuiltIn_Add("phy_rotation", GV_PhyRotation, SV_PhyRotation, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhyPositionX, SV_PhyPositionX, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhyPositionY, SV_PhyPositionY, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhySpeedX, SV_PhySpeedX, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhySpeedY, SV_PhySpeedY, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhyBullet, SV_PhyBullet, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation, true);
    Variable_BuiltIn_Add("phy_active", GV_PhyActive, SV_PhyActive, true);
    Variable_BuiltIn_Add("phy_mass", GV_PhyMass, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhyInertia, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhyComX, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhyComY, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhySpeed, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhyDynamic, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhyKinematic, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhySleeping, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhyPositionXPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhyPositionYPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_points", GV_PhyCollisionPoints, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhyCollisionX, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhyCollisionY, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhyColNormalX, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhyColNormalY, nullptr, false);
    // These three, like async_load and event_data, are registered as instance variables but read
    // global state or a constant, so the instance makes no difference.
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr, false);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr, false);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebGLEnabled, nullptr, false);
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer, true);
    Variable_BuiltIn_Add("on_ui_layer", GV_OnUILayer, nullptr, false);
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr, false);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr, false);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence, true);
}
