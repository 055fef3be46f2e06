// The sequence element built-ins (layer_sequence_*, sequence_instance_exists): create,
// destroy and find sequence elements of the layer built-ins' target room, place them,
// and move, pause and read the play head of their sequence instances.
#include "layers/layer_sequence_builtins.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/layer_elements.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "layers/layer_builtin_args.h"
#include "layers/layer_manager.h"
#include "script/code_error.h"
#include "sequence/sequence.h"
#include "sequence/sequence_builtins.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"

namespace {

// Change bits that the setters add to an element's m_dirtyflags. Some are shared: x and y both
// raise the position bit, the two scales one bit, and alpha and blend the colour bit.
constexpr uint64_t kSequenceChangedAngle = 0x100;
constexpr uint64_t kSequenceChangedColour = 0x400;
constexpr uint64_t kSequenceChangedPosition = 0x4000;
constexpr uint64_t kSequenceChangedScale = 0x8000;
// The cast comes before the shift because bit 48 does not fit a 32-bit int.
constexpr uint64_t kSequenceChangedHead = uint64_t(1) << 48;

// The count must match exactly. On a mismatch the error is raised here and the caller simply
// returns, leaving the default result it has already set.
bool SequenceArgCount(const char* name, int argc, int want)
{
    if (argc == want) return true;
    QFError("%s() - wrong number of arguments", name);
    return false;
}

// The sequence element named by argument 0 in the target room, or null.
CLayerSequenceElement* SequenceElementArg(RValue* args)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return nullptr;
    CLayerElementBase* e = CLayerManager::GetElementFromID(room, QFGetInt32(args, 0));
    // The whole type word is compared, not just the kind. An element queued for removal carries an
    // extra bit there, so these built-ins no longer find it even though it is still on its layer.
    return e != nullptr && e->m_type == eLayerElementType_Sequence ? static_cast<CLayerSequenceElement*>(e) : nullptr;
}

// Null passes straight through, so this can be wrapped around SequenceElementArg and the caller
// needs a single test. An element that has not been given a sequence instance also gives null.
CSequenceInstance* SequenceInstanceOf(CLayerSequenceElement* e)
{
    return e != nullptr ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

// A layer named by argument i: a name (case-insensitive, first in the list) or an id.
CLayer* SequenceLayerArg(CRoom* room, RValue* args, int i)
{
    if (room == nullptr) return nullptr;
    // The kind is masked first, so that flag bits stored beside it do not hide a string. Anything
    // that is not a string is read as an id.
    if ((args[i].kind & MASK_KIND_RVALUE) == VALUE_STRING) {
        const char* name = QFGetString(args, i);
        for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
            if (l->m_pName != nullptr && name != nullptr && strcasecmp(l->m_pName, name) == 0) return l;
        return nullptr;
    }
    return CLayerManager::GetLayerFromID(room, LayerIdArg(args, i));
}

// The seven property setters: the value, its change bit, and a warning for a bad element.
template <typename Apply>
void SequenceSetter(const char* name, RValue& result, int argc, RValue* args, uint64_t bit, Apply apply)
{
    // The result is -1 whether or not the setter succeeds; a script can tell failure only by the
    // error or warning.
    SetReal(&result, -1.0);
    if (!SequenceArgCount(name, argc, 2)) return;
    CLayerSequenceElement* e = SequenceElementArg(args);
    if (e == nullptr) {
        QFWarning("%s() - invalid sequence element specified", name);
        return;
    }
    // The value argument is read inside apply, so it is converted only once the count and the
    // element have been checked. The bit is added to those already set, which keeps earlier
    // changes that have not been handled yet.
    apply(e);
    e->m_dirtyflags |= bit;
}

// The getters: a preset, and a value when the element (and what it needs) is there.
template <typename Read>
void SequenceGetter(const char* name, RValue& result, int argc, RValue* args, double preset, Read read)
{
    // The preset is what the script gets when there is no such element, and also when read finds
    // that something it needs is missing and leaves the result alone. Unlike the setters, no
    // warning is given.
    SetReal(&result, preset);
    if (!SequenceArgCount(name, argc, 1)) return;
    if (CLayerSequenceElement* e = SequenceElementArg(args)) read(e);
}

}  // namespace

void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_create", argc, 4)) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // A null room gives a null layer, so the one test below covers both cases.
    CLayer* layer = SequenceLayerArg(room, args, 0);
    if (layer == nullptr) {
        QFError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    CSequence* sequence = GetSequenceFromRValue(args, 3);
    if (sequence == nullptr) {
        QFError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    // Taken from the pool only after the layer and the sequence are known, so the early returns
    // above have no element to give back.
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_x = float(QFGetReal(args, 1));
    e->m_y = float(QFGetReal(args, 2));
    e->m_sequenceIndex = sequence->m_id;
    // The id is set before the element joins the layer. The counter gives its present value and
    // moves on: at 7 the element gets 7 and the next one 8.
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
    // Only the running room gets run-time data at once. In another room the element waits unbuilt
    // until that room's layers are built. The id is returned even if no sequence instance could be
    // made.
    if (room == Run_Room) CLayerManager::BuildElementRuntimeData(room, layer, e);
    SetReal(&result, double(e->m_id));
}

// The destroy event goes first, while the sequence instance can still be reached through its
// element. In a room that is not running the element is then removed at once; in the running room
// it is only queued, and the frame's active-list update takes it out.
void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_destroy", argc, 1)) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    if (CLayerSequenceElement* e = SequenceElementArg(args))
        CSequenceManager::HandleInstanceEvent(SequenceInstanceOf(e), EVENT_DESTROY, 0);
    if (room != Run_Room) {
        CLayerManager::RemoveElement(room, QFGetInt32(args, 0), true, false, true);
        return;
    }
    // Looked up again instead of reusing the pointer from above, because the element may have been
    // removed or queued while the event was handled.
    if (CLayerSequenceElement* e = SequenceElementArg(args)) CLayerManager::MarkElementForRemoval(e);
}

// Searches the given layer only, so an element on another layer of the room gives 0. An unknown
// layer or an undefined id gives 0 as well, without an error.
void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0.0);
    if (!SequenceArgCount("layer_sequence_exists", argc, 2)) return;
    CLayer* layer = SequenceLayerArg(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer == nullptr || (args[1].kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED) return;
    const int32_t id = QFGetInt32(args, 1);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_id == id) {
            // The first element with the id settles the answer. One of another kind gives 0, and
            // so does a sequence element already queued for removal, since its type word has the
            // extra bit.
            SetReal(&result, e->m_type == eLayerElementType_Sequence ? 1.0 : 0.0);
            return;
        }
}

// The lambda stores just the one coordinate; SequenceSetter does the checks and raises the
// position bit, which does not tell x from y.
void F_LayerSequenceX(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_x", r, argc, a, kSequenceChangedPosition, [&](CLayerSequenceElement* e) { e->m_x = QFGetFloat(a, 1); });
}
void F_LayerSequenceY(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_y", r, argc, a, kSequenceChangedPosition, [&](CLayerSequenceElement* e) { e->m_y = QFGetFloat(a, 1); });
}
void F_LayerSequenceAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_angle", r, argc, a, kSequenceChangedAngle,
           [&](CLayerSequenceElement* e) { e->m_imageAngle = QFGetFloat(a, 1); });
}
// Shares its change bit with the y scale, so whoever reads the bit has to take both scales.
void F_LayerSequenceXscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_xscale", r, argc, a, kSequenceChangedScale,
           [&](CLayerSequenceElement* e) { e->m_imageScaleX = QFGetFloat(a, 1); });
}
void F_LayerSequenceYscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_yscale", r, argc, a, kSequenceChangedScale,
           [&](CLayerSequenceElement* e) { e->m_imageScaleY = QFGetFloat(a, 1); });
}
// Alpha counts as part of the colour: it raises the same bit as the blend.
void F_LayerSequenceAlpha(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceSetter("layer_sequence_alpha", r, argc, a, kSequenceChangedColour,
           [&](CLayerSequenceElement* e) { e->m_imageAlpha = QFGetFloat(a, 1); });
}
void F_LayerSequenceBlend(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The cast to unsigned keeps the bit pattern, so a script value of -1 is stored as 0xFFFFFFFF.
    SequenceSetter("layer_sequence_blend", r, argc, a, kSequenceChangedColour,
           [&](CLayerSequenceElement* e) { e->m_imageBlend = uint32_t(QFGetInt32(a, 1)); });
}

// Moves the play head, held between 0 and the sequence's length. For a length of 60, a position of
// 75 becomes 60 and -5 becomes 0.
void F_LayerSequenceHeadpos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_headpos", argc, 2)) return;
    CLayerSequenceElement* e = SequenceElementArg(args);
    CSequenceInstance* i = SequenceInstanceOf(e);
    // An instance is found only through an element, so e is not null either from here on.
    if (i == nullptr) return;
    float position = QFGetFloat(args, 1);
    // Written as a negated test so that NaN, for which each comparison is false, also becomes 0.
    if (!(position >= 0.0f)) position = 0.0f;
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequence)) position = std::fmin(position, s->m_length);
    // Nothing is marked as changed when both head positions already have this value.
    if (position == i->m_headPosition && position == i->m_lastHeadPosition) return;
    // The last position moves along with the current one, so it does not keep the place the head
    // jumped from.
    i->m_headPosition = i->m_lastHeadPosition = position;
    e->m_dirtyflags |= kSequenceChangedHead;
}

// Only the sign of the argument counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither
// test and leave the direction as it is.
void F_LayerSequenceHeaddir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_headdir", argc, 2)) return;
    CSequenceInstance* i = SequenceInstanceOf(SequenceElementArg(args));
    if (i == nullptr) return;
    const double d = QFGetReal(args, 1);
    if (d > 0.0) i->m_headDirection = 1.0f;
    else if (d < 0.0) i->m_headDirection = -1.0f;
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_pause", argc, 1)) return;
    if (CSequenceInstance* i = SequenceInstanceOf(SequenceElementArg(args))) i->Pause();
}

// Resumes play, and rewinds a sequence that had finished. The start depends on the direction: 0
// when playing forwards, the length less one when playing backwards, so 59 for a length of 60. One
// that had not finished goes on from where its head stands.
void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_play", argc, 1)) return;
    CSequenceInstance* i = SequenceInstanceOf(SequenceElementArg(args));
    if (i == nullptr) return;
    i->Play();
    if (!i->m_finished) return;
    if (i->m_headDirection >= 0.0f) {
        i->m_headPosition = i->m_lastHeadPosition = 0.0f;
    } else if (CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequence)) {
        i->m_headPosition = i->m_lastHeadPosition = s->m_length - 1.0f;
    }
    // Cleared after the rewind, also when a backwards sequence could not be looked up and its head
    // stayed in place.
    i->m_finished = false;
}

void F_LayerSequenceSpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (!SequenceArgCount("layer_sequence_speedscale", argc, 2)) return;
    // The speed belongs to the sequence instance, not to the element, so nothing is stored for an
    // element that has no instance yet.
    if (CSequenceInstance* i = SequenceInstanceOf(SequenceElementArg(args))) i->m_speedScale = QFGetFloat(args, 1);
}

void F_LayerSequenceGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // -1 is also a valid coordinate, so this result alone does not show whether the element was
    // found.
    SequenceGetter("layer_sequence_get_x", r, argc, a, -1, [&](CLayerSequenceElement* e) { SetReal(&r, e->m_x); });
}
void F_LayerSequenceGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_y", r, argc, a, -1, [&](CLayerSequenceElement* e) { SetReal(&r, e->m_y); });
}
void F_LayerSequenceGetAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_angle", r, argc, a, -1, [&](CLayerSequenceElement* e) { SetReal(&r, e->m_imageAngle); });
}
void F_LayerSequenceGetXscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_xscale", r, argc, a, -1, [&](CLayerSequenceElement* e) { SetReal(&r, e->m_imageScaleX); });
}
void F_LayerSequenceGetYscale(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_yscale", r, argc, a, -1, [&](CLayerSequenceElement* e) { SetReal(&r, e->m_imageScaleY); });
}
void F_LayerSequenceGetHeadpos(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The head lives on the sequence instance. An element without one therefore reads as -1, the
    // same as a missing element.
    SequenceGetter("layer_sequence_get_headpos", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetReal(&r, i->m_headPosition);
    });
}
void F_LayerSequenceGetHeaddir(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The preset here is 1, so a missing element or instance reads as playing forwards.
    SequenceGetter("layer_sequence_get_headdir", r, argc, a, 1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetReal(&r, i->m_headDirection);
    });
}
void F_LayerSequenceGetSpeedScale(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_speedscale", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetReal(&r, i->m_speedScale);
    });
}
void F_LayerSequenceGetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_length", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        CSequenceInstance* i = SequenceInstanceOf(e);
        // The length comes from the sequence the instance is playing, not from the index stored on
        // the element. If either lookup fails the preset of -1 stays.
        if (CSequence* s = i != nullptr ? g_SequenceManager.GetSequenceFromID(i->m_sequence) : nullptr)
            SetReal(&r, s->m_length);
    });
}
void F_LayerSequenceIsPaused(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // Has three outcomes: 1 for paused, 0 for not paused, and -1 when there is no element or no
    // instance. In a script's plain truth test -1 must not be taken for paused.
    SequenceGetter("layer_sequence_is_paused", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetReal(&r, i->m_paused ? 1.0 : 0.0);
    });
}
void F_LayerSequenceIsFinished(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_is_finished", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetReal(&r, i->m_finished ? 1.0 : 0.0);
    });
}
// Returns the sequence object itself on success but the number -1 on failure, so a caller has to
// check the kind of the result before using it.
void F_LayerSequenceGetSequence(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    SequenceGetter("layer_sequence_get_sequence", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        CSequenceInstance* i = SequenceInstanceOf(e);
        if (CSequence* s = i != nullptr ? g_SequenceManager.GetSequenceFromID(i->m_sequence) : nullptr)
            SetObjectResult(r, s);
    });
}
void F_LayerSequenceGetInstance(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The count message names the sequence getter, as it always has.
    SequenceGetter("layer_sequence_get_sequence", r, argc, a, -1, [&](CLayerSequenceElement* e) {
        if (CSequenceInstance* i = SequenceInstanceOf(e)) SetObjectResult(r, i);
    });
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set up as a false boolean before the checks, so the early returns give a boolean too.
    result.kind = VALUE_BOOL;
    result.flags = 0;
    result.val = 0.0;
    if (!SequenceArgCount("sequence_instance_exists", argc, 1)) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    const int32_t sequence = QFGetInt32(args, 0);
    // The room's list holds element ids, not sequence instances. Each is looked up again, and an
    // id whose element is gone is passed over. The argument is compared with the element's
    // sequence index, and one match is enough.
    for (int32_t id : room->m_seqInstances) {
        CLayerElementBase* e = CLayerManager::GetElementFromID(room, id);
        // Any kind word: an element queued for removal still counts until the removal
        // pass. Only its kind is checked, so that no other element is read as one.
        if (e != nullptr && e->Kind() == eLayerElementType_Sequence &&
            static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
            result.val = 1.0;
            return;
        }
    }
}
