// The animation curve and sequence built-ins: fetch, create, test and destroy curves
// and sequences, reach and evaluate a curve's channels, and make the building blocks
// of sequences made at run time.
#include "sequence/sequence_builtins.h"

#include <cstring>

#include "core/rvalue.h"
#include "core/memory_manager.h"
#include "core/object_type.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"

namespace {

constexpr int32_t kSequenceRef = 0x1000009;
constexpr int32_t kAnimCurveRef = 0x100000A;
constexpr int32_t kObjectRef = 0x1000000;

bool IsObject(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_OBJECT; }
bool IsString(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_STRING; }

// Gives null for a value that is no object, for a null object and for an object of another kind.
// The static_casts in the callers rely on this, as they check nothing themselves; a cast of null
// stays null.
QFObjectBase* ObjectOfKind(const RValue& v, int32_t kind)
{
    return IsObject(v) && v.pObj != nullptr && v.pObj->m_kind == kind ? v.pObj : nullptr;
}

int32_t CurveId(RValue* args, int i, bool quiet)
{
    // Quiet reads are also unchecked: an id naming nothing is an answer, not an error.
    return QFGetRef(args, i, kAnimCurveRef, g_AnimCurveManager.m_maxCurves, nullptr, quiet, quiet);
}

int32_t SequenceId(RValue* args, int i, bool quiet)
{
    return QFGetRef(args, i, kSequenceRef, g_SequenceManager.m_maxSequences, nullptr, quiet, quiet);
}

}  // namespace

// Takes a name, a sequence object or an id. An object of another kind gives null and is not tried
// as an id. An object is accepted by its kind alone, without asking the manager whether it is
// still live; F_SequenceExists does ask.
CSequence* GetSequenceFromRValue(RValue* args, int i)
{
    if (IsString(args[i])) return g_SequenceManager.GetSequenceFromName(QFGetString(args, i));
    if (IsObject(args[i])) return static_cast<CSequence*>(ObjectOfKind(args[i], OBJECT_KIND_SEQUENCE));
    return g_SequenceManager.GetSequenceFromID(SequenceId(args, i, false));
}

// There is no lookup by name for curves here: a text falls through to the id path, unlike in
// GetSequenceFromRValue.
CAnimCurve* GetCurveFromRValue(RValue* args, int i)
{
    if (IsObject(args[i])) return static_cast<CAnimCurve*>(ObjectOfKind(args[i], OBJECT_KIND_ANIMCURVE));
    return g_AnimCurveManager.GetCurveFromID(CurveId(args, i, false));
}

CSequenceBaseTrack* GetSequenceTrackFromRValue(RValue* args, int i)
{
    if (IsObject(args[i])) return static_cast<CSequenceBaseTrack*>(ObjectOfKind(args[i], OBJECT_KIND_SEQUENCE_TRACK));
    CSequenceBaseTrack** found = g_SequenceManager.m_trackIdMap.Find(QFGetInt32(args, i));
    return found != nullptr ? *found : nullptr;
}

// ---------------------------------------------------------------- curves

void F_AnimcurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is set to -1 before anything can go wrong, a pattern many of the built-ins below
    // share, so an early return needs no result of its own. QFError can come back to its caller,
    // hence the return after it.
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = GetCurveFromRValue(args, 0);
    if (curve == nullptr) {
        QFError("animcurve_get() - specified curve not valid");
        return;
    }
    SetObjectResult(result, curve);
}

void F_AnimcurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 2) {
        QFError("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve;
    if (IsObject(args[0])) {
        curve = static_cast<CAnimCurve*>(ObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE));
        if (curve == nullptr) {
            QFError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
    } else {
        // An id that names no curve ends quietly with -1, while a wrong object is reported above.
        // The id is read as a plain integer here instead of going through CurveId.
        curve = g_AnimCurveManager.GetCurveFromID(QFGetInt32(args, 0));
        if (curve == nullptr) return;
    }
    if (IsString(args[1])) {
        const char* name = QFGetString(args, 1);
        // The first channel with the name wins when names repeat. Null channels and channels
        // without a name are passed over, and a name that is not found leaves -1 without an error,
        // unlike a bad index below.
        for (int32_t c = 0; c < curve->m_numChannels; ++c) {
            CAnimCurveChannel* ch = curve->m_channels[c];
            if (ch != nullptr && ch->m_name != nullptr && name != nullptr && std::strcmp(ch->m_name, name) == 0) {
                SetObjectResult(result, ch);
                return;
            }
        }
        return;
    }
    const int32_t index = QFGetInt32(args, 1);
    if (index < 0 || index >= curve->m_numChannels) {
        QFError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    if (curve->m_channels[index] == nullptr) {
        QFError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    SetObjectResult(result, curve->m_channels[index]);
}

// Gives the index that F_AnimcurveGetChannel takes: for channels named x, y and z, the name y
// gives 1. The comparison is exact, including case, and a name that is not found leaves -1.
void F_AnimcurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 2) {
        QFError("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = GetCurveFromRValue(args, 0);
    if (curve == nullptr) {
        QFError("animcurve_get() - specified curve not valid");
        return;
    }
    if (!IsString(args[1])) {
        QFError("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    const char* name = QFGetString(args, 1);
    for (int32_t c = 0; c < curve->m_numChannels; ++c) {
        CAnimCurveChannel* ch = curve->m_channels[c];
        if (ch != nullptr && ch->m_name != nullptr && name != nullptr && std::strcmp(ch->m_name, name) == 0) {
            SetReal(&result, double(c));
            return;
        }
    }
}

void F_AnimcurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failures leave 0 here, not -1, so a script that uses the number straight away gets a zero
    // curve value.
    SetReal(&result, 0.0);
    if (argc != 2) {
        QFError("animcurve_channel_evaluate() - wrong number of arguments");
        return;
    }
    auto* channel = static_cast<CAnimCurveChannel*>(ObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE_CHANNEL));
    if (channel == nullptr) {
        QFError("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    SetReal(&result, double(channel->Evaluate(QFGetFloat(args, 1))));
}

void F_AnimcurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, -1.0);
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    if (curve == nullptr) {
        QFError("animcurve_create() - could not create new curve");
        return;
    }
    SetObjectResult(result, curve);
}

void F_AnimcurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("animcurve_destroy() - requires a curve ID or object");
        if (argc < 1) return;   // suppressed, it goes on with argument 0: none here to read
    }
    CAnimCurve* curve = GetCurveFromRValue(args, 0);
    if (curve == nullptr) {
        QFError("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Curves made in the IDE are refused before FreeCurve is reached. The result stays -1 after a
    // successful destroy too, so it does not tell a script whether the curve went.
    if (curve->m_createdInIDE) {
        QFError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    g_AnimCurveManager.FreeCurve(curve);
}

void F_AnimcurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    if (IsObject(args[0])) {
        auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(args[0], OBJECT_KIND_ANIMCURVE));
        // The right kind is not enough for an object: the manager must also still count the curve
        // as live. The answer is 1 or 0, and -1 is left to a wrong number of arguments.
        SetReal(&result, curve != nullptr && g_AnimCurveManager.IsLiveCurve(curve) ? 1.0 : 0.0);
        return;
    }
    SetReal(&result, g_AnimCurveManager.GetCurveFromID(CurveId(args, 0, true)) != nullptr ? 1.0 : 0.0);
}

void F_AnimcurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The channel goes straight to the result and is added to no curve here; that is left to the
    // script. The same holds for the point made below.
    SetObjectResult(result, new CAnimCurveChannel());
}

void F_AnimcurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, new CCurvePoint());
}

// ---------------------------------------------------------------- sequences

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, -1.0);
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    if (sequence == nullptr) {
        QFError("sequence_create() - could not create new sequence");
        return;
    }
    SetObjectResult(result, sequence);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("sequence_destroy() - requires a sequence ID or object");
        if (argc < 1) return;   // suppressed, it goes on with argument 0: none here to read
    }
    CSequence* sequence = GetSequenceFromRValue(args, 0);
    if (sequence == nullptr) {
        QFError("sequence_destroy() - specified sequence not valid");
        return;
    }
    // m_loaded guards sequences that came from the IDE, as m_createdInIDE does for curves. A
    // sequence given by name can be destroyed as well, since GetSequenceFromRValue resolves names.
    if (sequence->m_loaded) {
        QFError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    g_SequenceManager.FreeSequence(sequence);
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("sequence_get() - requires a sequence ID");
        if (argc < 1) return;   // suppressed, it goes on with argument 0: none here to read
    }
    CSequence* sequence = GetSequenceFromRValue(args, 0);
    if (sequence == nullptr) {
        QFError("sequence_get() - specified sequence not valid");
        return;
    }
    SetObjectResult(result, sequence);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    if (IsObject(args[0])) {
        auto* sequence = static_cast<CSequence*>(ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE));
        SetReal(&result, sequence != nullptr && g_SequenceManager.IsLiveSequence(sequence) ? 1.0 : 0.0);
        return;
    }
    // A name is not looked up here: a text counts only as the id it spells, and one
    // that spells no number names nothing (read quietly, without a type error).
    if (IsString(args[0])) {
        // Example: "12" goes on to be read as id 12, whereas "intro" and "-1" give 0 at once. The
        // first character decides, and the null test has to come before it is read.
        const char* text = QFGetString(args, 0);
        if (text == nullptr || text[0] < '0' || text[0] > '9') {
            SetReal(&result, 0.0);
            return;
        }
    }
    SetReal(&result, g_SequenceManager.GetSequenceFromID(SequenceId(args, 0, true)) != nullptr ? 1.0 : 0.0);
}

namespace {

// A keyframe or key of a type code (the table of sequence_keyframe_new), or null.
template <template <typename> class Make>
QFObjectBase* ByKeyType(int32_t type)
{
    // One table of codes serves the keyframe, key and store built-ins. Make decides what is built
    // around the key class, so a code added here reaches the three together. A code not listed
    // gives null, which NewOfType turns into its type error.
    switch (type) {
    case eSTT_Graphic: return Make<CGraphicTrackKey>::New();
    case eSTT_Audio: return Make<CAudioTrackKey>::New();
    case eSTT_Real: return Make<CRealTrackKey>::New();
    case eSTT_Color: return Make<CColorTrackKey>::New();
    case eSTT_Bool: return Make<CBoolTrackKey>::New();
    case eSTT_String: return Make<CStringTrackKey>::New();
    case eSTT_Sequence: return Make<CSequenceTrackKey>::New();
    case eSTT_SpriteFrames: return Make<CSpriteFramesTrackKey>::New();
    case eSTT_Instance: return Make<CInstanceTrackKey>::New();
    case 15: return Make<CMessageEventKey>::New();
    case 16: return Make<CMomentEventKey>::New();
    case eSTT_Text: return Make<CTextTrackKey>::New();
    case eSTT_Particle: return Make<CParticleTrackKey>::New();
    default: return nullptr;
    }
}

template <typename K>
struct MakeKeyframe {
    static QFObjectBase* New() { return new Keyframe<K*>(); }
};
template <typename K>
struct MakeKey {
    static QFObjectBase* New() { return new K(); }
};
template <typename K>
struct MakeStore {
    static QFObjectBase* New()
    {
        auto* store = new CKeyFrameStore<K*>();
        // The property is added straight after construction, so whoever asks for a store receives
        // one that already has it.
        KeyframeStore_AddProperty(store);
        return store;
    }
};

template <typename Make>
void NewOfType(RValue& result, int argc, RValue* args, const char* countMessage, const char* typeMessage, Make make)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("%s", countMessage);
        if (argc < 1) return;   // suppressed, it goes on with argument 0: none here to read
    }
    // Argument 0 is read only after the count check has shown that it exists. make must give null
    // for an unsupported code and leave nothing allocated in that case, since nothing is freed on
    // this path.
    QFObjectBase* obj = make(QFGetInt32(args, 0));
    if (obj == nullptr) {
        QFError("%s", typeMessage);
        return;
    }
    SetObjectResult(result, obj);
}

}  // namespace

void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Track codes are resolved by Sequence_NewTrack, not by the switch in ByKeyType, so a new
    // track type has to be added there, and a key class for it separately in the switch.
    NewOfType(result, argc, args, "sequencetrack_new() - requires a type parameter", "Unsupported track type",
              [](int32_t type) { return Sequence_NewTrack(type); });
}

void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfType(result, argc, args, "sequencekeyframe_new() - requires a type parameter", "Unsupported keyframe type",
              [](int32_t type) { return ByKeyType<MakeKeyframe>(type); });
}

void F_SequenceKeyframedataNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfType(result, argc, args, "sequencekeyframedata_new() - requires a type parameter", "Unsupported keyframe type",
              [](int32_t type) { return ByKeyType<MakeKey>(type); });
}

// Native callers' way to an empty store of a key class; no script name is registered for it.
void F_SequenceKeyframestoreNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfType(result, argc, args, "sequencekeyframestore_new() - requires a type parameter",
              "Unsupported keyframe store type", [](int32_t type) { return ByKeyType<MakeStore>(type); });
}

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) {
        QFError("sequence_get_objects() - wrong number of arguments");
        return;
    }
    CSequence* sequence = GetSequenceFromRValue(args, 0);
    // An unknown sequence ends with -1, a sequence without objects with an empty array, so a
    // script must tell the two apart before indexing.
    if (sequence == nullptr) return;
    int32_t count = 0;
    int32_t* ids = sequence->GetObjectIDs(count);
    MakeArrayValue(&result, nullptr);
    // Writing from the last index down lets the first write reach the array's full length; with
    // three ids the order is 2, 1, 0. ids[i] still lands at index i, so the order of the list is
    // kept.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue object = MakeRef(kObjectRef, ids[i]);
        SET_RValue_Array(&result, &object, nullptr, i);
    }
    // The buffer from GetObjectIDs is this function's to release. The array holds refs built from
    // the ids, so it no longer needs the buffer.
    MemoryManager::Free(ids);
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 3) {
        QFError("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE_INSTANCE));
    if (instance == nullptr) {
        QFError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    // The instance holds its sequence as an id, not a pointer, so it is looked up anew here; an id
    // that names no sequence ends the call quietly with -1.
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    if (sequence == nullptr) return;
    // The object to replace is read as a checked object reference bounded by g_ObjectNumber, the
    // replacement as a plain integer.
    const int32_t object = QFGetRef(args, 1, kObjectRef, g_ObjectNumber, nullptr, false, false);
    const int32_t replacement = QFGetInt32(args, 2);
    // The sequence is on top of g_SeqStack while SetupInstances runs. Push and Pop must stay
    // paired: a return put between them would leave the sequence on the stack for later code. The
    // result is still -1 on success.
    g_SeqStack.Push(sequence);
    instance->SetupInstances(sequence->m_tracks, object, replacement, -1);
    g_SeqStack.Pop();
}
