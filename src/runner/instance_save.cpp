// CInstance's save record, as the room writes it into a saved game and reads it
// back, and the instance's text dump for diagnostics.
//
// The record is a fixed run of 4-byte typed fields (s32, u32, f32, little-endian,
// through the buffer's typed access), an optional path record, the layer, then
// the script variables as slot id and serialised value. It carries no version:
// a reader is given records of exactly this layout.
//
// Reading trusts nothing: the whole record is read and checked into a
// temporary first, and only a complete, sound record changes the instance.
#include "core/instance.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/saved_variables.h"
#include "draw/sprite.h"
#include "script/code_error.h"
#include "script/variable_main.h"

namespace {

// ---------------------------------------------------------------- writing

void WriteU32(IBuffer* buffer, uint32_t number)
{
    // The number travels as a 64-bit integer because a u32 above 2147483647 has no positive 32-bit
    // signed form: 4294967295 stays 4294967295 in v64, where v32 would show it as -1.
    // FieldReader::U32 takes it back through the same member.
    RValue v;
    v.v64 = int64_t(number);
    v.flags = 0;
    v.kind = VALUE_INT64;
    buffer->Write(eBuffer_U32, &v);
}

void WriteF32(IBuffer* buffer, float number)
{
    // Widening a float to the double of a real is exact, so narrowing it again for the 4-byte
    // field gives the same number; no digits are lost by going through an RValue.
    RValue v;
    SetReal(&v, number);
    buffer->Write(eBuffer_F32, &v);
}

// ---------------------------------------------------------------- reading

// Reads typed fields one after another; the first field the data does not hold
// is remembered, and it and every later field read as 0.
class FieldReader {
public:
    // Borrows the buffer and reads from wherever its position stands. Nothing is released here, so
    // the buffer must outlive the reader.
    explicit FieldReader(IBuffer* buffer) : m_buffer(buffer) {}

    // The index serves only the failure report, as in "i_timer[3]"; it does not choose what is
    // read. Each call takes the next field in the buffer, so the order of calls is the layout.
    int32_t S32(const char* field, int index = -1) { return Read(eBuffer_S32, field, index).v32; }
    uint32_t U32(const char* field) { return uint32_t(Read(eBuffer_U32, field, -1).v64); }
    // A failed read comes back with all 64 bits clear, which is 0 as v32, as v64 and as the double
    // in val, so the three readers need no failure branch of their own.
    float F32(const char* field) { return float(Read(eBuffer_F32, field, -1).val); }

    // The failure is sticky: once m_missing is set nothing clears it, so one test after a long run
    // of reads covers the whole run.
    bool Ok() const { return m_missing == nullptr; }
    // "i_x", or "i_timer[3]" for an indexed field.
    void Missing(char* out, size_t size) const
    {
        // Call it only when Ok() is false, as m_missing is null until then and is printed as a
        // string. The test is for below 0 because 0 is a real element: "i_timer[0]" must keep its
        // index.
        if (m_missingIndex < 0) std::snprintf(out, size, "%s", m_missing);
        else std::snprintf(out, size, "%s[%d]", m_missing, m_missingIndex);
    }

private:
    // Keeps the field pointer and not a copy of the text, so names have to be string literals or
    // live as long as the reader. A null name would look like success to Ok().
    RValue Read(eBuffer_Type type, const char* field, int index)
    {
        RValue v;
        // The buffer's Read answers 0 for success. After the first failure the left-hand test
        // fails and the buffer is no longer touched, so no later field is filled from bytes that
        // belong to something else.
        if (m_missing == nullptr && m_buffer->Read(type, &v) == 0) return v;
        // Only the first failure is stored. If i_y is missing, i_xstart and all after it fail too,
        // but the report must name i_y.
        if (m_missing == nullptr) {
            m_missing = field;
            m_missingIndex = index;
        }
        v.v64 = 0;   // the buffer's failed read leaves a marker value, not 0
        v.flags = 0;
        v.kind = VALUE_INT32;
        return v;
    }

    IBuffer* m_buffer;
    const char* m_missing = nullptr;
    // Element number of the missing field, or -1 for a field that is not an array element.
    int m_missingIndex = -1;
};

// A record read in full, before anything of the instance changes.
struct SavedInstance {
    int32_t id = 0;
    // Tells an id of 0 that was really read from the 0 of a record too short to hold one;
    // DeSerialise picks its message by it.
    bool idRead = false;
    // The flag word exactly as saved. It also contains the persistent and visible bits, but
    // DeSerialise lets the two separate fields below decide those.
    uint32_t flags = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = 0;
    float imageIndex = 0.0f, imageSpeed = 0.0f, imageScaleX = 0.0f, imageScaleY = 0.0f;
    float imageAngle = 0.0f, imageAlpha = 0.0f;
    uint32_t imageBlend = 0;
    int32_t maskIndex = 0;
    float depth = 0.0f;
    float x = 0.0f, y = 0.0f, xStart = 0.0f, yStart = 0.0f, xPrevious = 0.0f, yPrevious = 0.0f;
    float direction = 0.0f, speed = 0.0f, friction = 0.0f, gravityDir = 0.0f, gravity = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    tagQFRECT bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    bool persistent = false;
    bool visible = false;
    // Twelve, the same count as the reading loop and the instance's i_timer array.
    int32_t timers[12] = {};
    bool hasPath = false;
    // Filled only when hasPath is true; otherwise it keeps its initial values and is not copied to
    // the instance.
    InstancePathData path;
    int32_t layerId = 0;
    SavedVariableList variables;
};

// Reads one record. On bad data returns false with the reason in why.
bool ReadSavedInstance(IBuffer* buffer, SavedInstance* r, char* why, size_t whySize)
{
    FieldReader in(buffer);
    // Returns false itself so that a caller can write "return ends()" and have the reason filled
    // in and the failure passed on in one step.
    auto ends = [&]() {
        // The longest field names used here have 22 characters and "i_timer[11]" has 11, so 32
        // holds each with its terminator; snprintf would cut a longer one short.
        char field[32];
        in.Missing(field, sizeof(field));
        std::snprintf(why, whySize, "the record ends in %s", field);
        return false;
    };

    // From here the calls must mirror CInstance::Serialise one for one. The record holds no field
    // names, so two swapped reads would not fail; they would quietly put each value in the wrong
    // place.
    r->id = in.S32("i_id");
    // Asked right after the first field, so the answer concerns the id alone.
    r->idRead = in.Ok();
    r->flags = in.U32("m_Instflags");
    r->objectIndex = in.S32("i_objectindex");
    r->spriteIndex = in.S32("i_spriteindex");
    r->imageIndex = in.F32("i_imageindex");
    r->imageSpeed = in.F32("i_imagespeed");
    r->imageScaleX = in.F32("i_imagescalex");
    r->imageScaleY = in.F32("i_imagescaley");
    r->imageAngle = in.F32("i_imageangle");
    r->imageAlpha = in.F32("i_imagealpha");
    r->imageBlend = in.U32("i_imageblend");
    r->maskIndex = in.S32("i_maskindex");
    r->depth = in.F32("i_depth");
    r->x = in.F32("i_x");
    r->y = in.F32("i_y");
    r->xStart = in.F32("i_xstart");
    r->yStart = in.F32("i_ystart");
    r->xPrevious = in.F32("i_xprevious");
    r->yPrevious = in.F32("i_yprevious");
    r->direction = in.F32("i_direction");
    r->speed = in.F32("i_speed");
    r->friction = in.F32("i_friction");
    r->gravityDir = in.F32("i_gravitydir");
    r->gravity = in.F32("i_gravity");
    r->hspeed = in.F32("i_hspeed");
    r->vspeed = in.F32("i_vspeed");
    // The box is stored as left, right, top, bottom. Reading it in the more common left, top,
    // right, bottom order would exchange two edges.
    r->bbox.left = in.F32("i_bbox.left");
    r->bbox.right = in.F32("i_bbox.right");
    r->bbox.top = in.F32("i_bbox.top");
    r->bbox.bottom = in.F32("i_bbox.bottom");
    r->persistent = in.S32("persistent") != 0;
    r->visible = in.S32("visible") != 0;
    // The writer walks the whole i_timer array, so its length and this 12 have to agree; with one
    // timer fewer read, the last timer would be taken for the path flag.
    for (int k = 0; k < 12; ++k) r->timers[k] = in.S32("i_timer", k);
    const int32_t pathFlag = in.S32("the path flag");
    // Checked before the flag is used: a missing flag reads as 0 and would pass for "no path". The
    // test also settles the 44 fields before it.
    if (!in.Ok()) return ends();
    r->hasPath = pathFlag != 0;
    // Thirteen more 4-byte fields, 52 bytes, are present only when the flag is set. The layer id
    // is therefore field 46 without a path and field 59 with one.
    if (r->hasPath) {
        InstancePathData& p = r->path;
        p.i_pathindex = in.S32("i_pathindex");
        p.i_pathposition = in.F32("i_pathposition");
        p.i_pathpositionprevious = in.F32("i_pathpositionprevious");
        p.i_pathspeed = in.F32("i_pathspeed");
        p.i_pathscale = in.F32("i_pathscale");
        p.i_pathorientation = in.F32("i_pathorientation");
        p.i_pathend = in.S32("i_pathend");
        p.i_pathxstart = in.F32("i_pathxstart");
        p.i_pathystart = in.F32("i_pathystart");
        p.i_timelineindex = in.S32("i_timelineindex");
        p.i_timelineprevposition = in.F32("i_timelineprevposition");
        p.i_timelineposition = in.F32("i_timelineposition");
        p.i_timelinespeed = in.F32("i_timelinespeed");
    }
    r->layerId = in.S32("m_nLayerID");
    const int32_t count = in.S32("the variable count");
    // A missing count reads as 0, which would otherwise pass for an instance without variables.
    if (!in.Ok()) return ends();

    // Continues at the buffer position the field reader left behind, and writes its own reason
    // into the same why buffer when it fails.
    return ReadSavedVariables(buffer, count, &r->variables, why, whySize);
}

}  // namespace

// ---------------------------------------------------------------- record

void CInstance::Serialise(IBuffer* buffer)
{
    // Must come before the box is written: the four i_bbox edges go out as they stand, and
    // DeSerialise copies them back without computing anything.
    if ((m_Instflags & INSTFLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);

    WriteSavedInt(buffer, i_id);
    WriteU32(buffer, m_Instflags);
    WriteSavedInt(buffer, i_objectindex);
    WriteSavedInt(buffer, i_spriteindex);
    WriteF32(buffer, i_imageindex);
    WriteF32(buffer, i_imagespeed);
    WriteF32(buffer, i_imagescalex);
    WriteF32(buffer, i_imagescaley);
    WriteF32(buffer, i_imageangle);
    WriteF32(buffer, i_imagealpha);
    WriteU32(buffer, i_imageblend);
    WriteSavedInt(buffer, i_maskindex);
    WriteF32(buffer, i_depth);
    WriteF32(buffer, i_x);
    WriteF32(buffer, i_y);
    WriteF32(buffer, i_xstart);
    WriteF32(buffer, i_ystart);
    WriteF32(buffer, i_xprevious);
    WriteF32(buffer, i_yprevious);
    WriteF32(buffer, i_direction);
    WriteF32(buffer, i_speed);
    WriteF32(buffer, i_friction);
    WriteF32(buffer, i_gravitydir);
    WriteF32(buffer, i_gravity);
    WriteF32(buffer, i_hspeed);
    WriteF32(buffer, i_vspeed);
    WriteF32(buffer, i_bbox.left);
    WriteF32(buffer, i_bbox.right);
    WriteF32(buffer, i_bbox.top);
    WriteF32(buffer, i_bbox.bottom);
    // These two repeat bits already present in m_Instflags. They are part of the layout and the
    // reader gives them the last word, so they cannot be dropped on one side only.
    WriteSavedInt(buffer, (m_Instflags & INSTFLAG_PERSISTENT) != 0 ? 1 : 0);
    WriteSavedInt(buffer, (m_Instflags & INSTFLAG_VISIBLE) != 0 ? 1 : 0);
    for (int32_t timer : i_timer) WriteSavedInt(buffer, timer);

    // The flag is written for every instance, since the reader has no other way to tell whether
    // the next field is i_pathindex or the layer id.
    WriteSavedInt(buffer, pPath != nullptr ? 1 : 0);
    if (const InstancePathData* p = pPath) {
        WriteSavedInt(buffer, p->i_pathindex);
        WriteF32(buffer, p->i_pathposition);
        WriteF32(buffer, p->i_pathpositionprevious);
        WriteF32(buffer, p->i_pathspeed);
        WriteF32(buffer, p->i_pathscale);
        WriteF32(buffer, p->i_pathorientation);
        WriteSavedInt(buffer, p->i_pathend);
        WriteF32(buffer, p->i_pathxstart);
        WriteF32(buffer, p->i_pathystart);
        WriteSavedInt(buffer, p->i_timelineindex);
        WriteF32(buffer, p->i_timelineprevposition);
        WriteF32(buffer, p->i_timelineposition);
        WriteF32(buffer, p->i_timelinespeed);
    }

    WriteSavedInt(buffer, m_nLayerID);
    // The reader takes exactly this many slot and value pairs, so the count must equal the number
    // of entries ForEach visits. An instance without a map writes 0 and nothing after it.
    WriteSavedInt(buffer, m_qfvarsMap != nullptr ? m_qfvarsMap->m_numUsed : 0);
    if (m_qfvarsMap != nullptr) {
        // Every visited entry is written, unset ones too, unlike in Dump: leaving one out here
        // would make the count above too large.
        m_qfvarsMap->ForEach([buffer](int slot, RValue* value) {
            WriteSavedInt(buffer, slot);
            value->Serialise(buffer);
        });
    }
}

// Works in two phases: the record is first read into r, then copied over. A false result means the
// instance is as it was, though the buffer's position has moved.
bool CInstance::DeSerialise(IBuffer* buffer, bool addToObject)
{
    char why[96];
    SavedInstance r;
    if (!ReadSavedInstance(buffer, &r, why, sizeof(why))) {
        // The id is given only if it was read; otherwise the message would blame an instance 0.
        if (r.idRead) QFError("Saved instance %d is damaged: %s", r.id, why);
        else QFError("Saved instance is damaged: %s", why);
        return false;
    }

    // The id table is the room's to update.
    i_id = r.id;
    // The on-layer bit describes where the live instance sits now, so it is kept from the instance
    // and the rest comes from the record. A saved bit that is set while the live one is clear ends
    // up clear.
    m_Instflags = (r.flags & ~uint32_t(INSTFLAG_ON_LAYER)) | (m_Instflags & INSTFLAG_ON_LAYER);
    // A deactivated instance is not added to its object even when the caller asks for it; the
    // saved flags decide that.
    SetObjectIndex(r.objectIndex, addToObject && (r.flags & INSTFLAG_DEACTIVATED) == 0);
    i_lastImageNumber = -1.0f;

    // Straight into the fields: the record holds the state a sprite change would
    // otherwise recompute.
    i_spriteindex = r.spriteIndex;
    i_imageindex = r.imageIndex;
    i_imagespeed = r.imageSpeed;
    i_imagescalex = r.imageScaleX;
    i_imagescaley = r.imageScaleY;
    i_imageangle = r.imageAngle;
    i_imagealpha = r.imageAlpha;
    i_imageblend = r.imageBlend;
    i_maskindex = r.maskIndex;
    i_depth = r.depth;
    i_x = r.x;
    i_y = r.y;
    i_xstart = r.xStart;
    i_ystart = r.yStart;
    i_xprevious = r.xPrevious;
    i_yprevious = r.yPrevious;
    i_direction = r.direction;
    i_speed = r.speed;
    i_friction = r.friction;
    i_gravitydir = r.gravityDir;
    i_gravity = r.gravity;
    i_hspeed = r.hspeed;
    i_vspeed = r.vspeed;
    i_bbox = r.bbox;
    // The separate fields override the bits that came with the flag word: persistent read as 0
    // clears the bit even if r.flags had it set.
    m_Instflags = r.persistent ? (m_Instflags | INSTFLAG_PERSISTENT) : (m_Instflags & ~uint32_t(INSTFLAG_PERSISTENT));
    m_Instflags = r.visible ? (m_Instflags | INSTFLAG_VISIBLE) : (m_Instflags & ~uint32_t(INSTFLAG_VISIBLE));
    std::copy(std::begin(r.timers), std::end(r.timers), std::begin(i_timer));

    if (r.hasPath) {
        const InstancePathData& from = r.path;
        // The two positions go through the instance's setters and the rest straight into the
        // record. The pointer is used again after those setters, so they must not replace the
        // record.
        InstancePathData* to = PathData();
        to->i_pathindex = from.i_pathindex;
        SetPathPosition(from.i_pathposition);
        SetPathPositionPrevious(from.i_pathpositionprevious);
        to->i_pathspeed = from.i_pathspeed;
        to->i_pathscale = from.i_pathscale;
        to->i_pathorientation = from.i_pathorientation;
        to->i_pathend = from.i_pathend;
        to->i_pathxstart = from.i_pathxstart;
        to->i_pathystart = from.i_pathystart;
        to->i_timelineindex = from.i_timelineindex;
        to->i_timelineprevposition = from.i_timelineprevposition;
        to->i_timelineposition = from.i_timelineposition;
        to->i_timelinespeed = from.i_timelinespeed;
    }

    // Only the id is restored. No layer's list is changed here, and the on-layer bit still has its
    // live value.
    m_nLayerID = r.layerId;
    // Each value moves from the record into its variable, which keeps its flags;
    // but a pointer read from a record is never one this variable owns.
    for (SavedVariable& saved : r.variables.items) {
        RValue* variable = InternalGetQFVar(saved.slot);
        // Taken before the free, which may reset the flags together with the value.
        const uint32_t flags = variable->flags & ~RVALUE_FLAG_OWNED;
        FREE_RValue(variable);
        // Copies all 64 bits, so it moves a pointer as well as a number. No reference is added,
        // because the saved value gives up its own just below.
        variable->v64 = saved.value.v64;
        variable->kind = saved.value.kind;
        variable->flags = flags;
        // Until this line two values hold the same pointer. Clearing the saved one leaves the
        // variable as the sole holder, so the list cannot release the contents when r goes out of
        // scope.
        SetUndefined(&saved.value);
        // Runs after the variable has been filled, as it reads the array through it; the null test
        // is there because m_pOwner is read next.
        if (variable->Kind() == VALUE_ARRAY && variable->pArray != nullptr)
            DeterminePotentialRoot(this, variable->pArray->m_pOwner);
    }
    return true;
}

// A dry run of DeSerialise with the same reader and the same checks, but it changes no instance. A
// sound record is consumed, so the buffer must be moved back before the record can be read for
// real.
bool CInstance::CheckSerialised(IBuffer* buffer, int32_t* id, int32_t* objectIndex, char* why, size_t whySize)
{
    SavedInstance r;
    // The result is held so that both outputs are set on failure too. A field that could not be
    // read gives 0.
    const bool ok = ReadSavedInstance(buffer, &r, why, whySize);
    *id = r.id;
    *objectIndex = r.objectIndex;
    return ok;
}

// ---------------------------------------------------------------- dump

void CInstance::Dump(tagIConsole& console)
{
    console.Output("i_id                   = %d\n", i_id);
    console.Output("i_spriteindex          = %d(%s)\n", i_spriteindex, Sprite_Name(i_spriteindex));
    console.Output("i_imageindex           = %f\n", double(i_imageindex));
    console.Output("i_imagespeed           = %f\n", double(i_imagespeed));
    console.Output("i_imagescalex          = %f\n", double(i_imagescalex));
    console.Output("i_imagescaley          = %f\n", double(i_imagescaley));
    console.Output("i_imageangle           = %f\n", double(i_imageangle));
    console.Output("i_imagealpha           = %f\n", double(i_imagealpha));
    // Printed as signed, so a blend value above 2147483647 shows as negative: 4294967295 appears
    // as -1.
    console.Output("i_imageblend           = %d\n", int(i_imageblend));
    console.Output("i_maskindex            = %d\n", i_maskindex);
    console.Output("i_depth                = %f\n", double(i_depth));
    console.Output("i_x                    = %f\n", double(i_x));
    console.Output("i_y                    = %f\n", double(i_y));
    console.Output("i_xstart               = %f\n", double(i_xstart));
    console.Output("i_ystart               = %f\n", double(i_ystart));
    console.Output("i_xprevious            = %f\n", double(i_xprevious));
    console.Output("i_yprevious            = %f\n", double(i_yprevious));
    console.Output("i_direction            = %f\n", double(i_direction));
    console.Output("i_speed                = %f\n", double(i_speed));
    console.Output("i_friction             = %f\n", double(i_friction));
    console.Output("i_gravitydir           = %f\n", double(i_gravitydir));
    console.Output("i_gravity              = %f\n", double(i_gravity));
    console.Output("i_hspeed               = %f\n", double(i_hspeed));
    console.Output("i_vspeed               = %f\n", double(i_vspeed));
    // Saturating: a box of NaN or of huge edges must not make the conversion undefined.
    console.Output("i_bbox.left            = %d\n", RealToInt32(i_bbox.left));
    console.Output("i_bbox.right           = %d\n", RealToInt32(i_bbox.right));
    console.Output("i_bbox.top             = %d\n", RealToInt32(i_bbox.top));
    console.Output("i_bbox.bottom          = %d\n", RealToInt32(i_bbox.bottom));
    console.Output("i_objindex             = %d\n", i_objectindex);
    for (int k = 0; k < 12; ++k) console.Output("i_timer[%d]           = %d\n", k, i_timer[k]);

    if (m_qfvarsMap == nullptr) return;
    m_qfvarsMap->ForEach([&console](int slot, RValue* value) {
        // A slot may exist without ever having been given a value; such entries are left out of
        // the dump.
        if (value->Kind() == VALUE_UNSET) return;
        console.Output("%s = ", Code_Variable_Find_Name(0, slot));
        OutputValue(&console, value);
        console.Output("\n");
    });
}
