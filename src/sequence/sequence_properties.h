// The script face of the sequence objects: each class's shared prototype and
// property table, and the built-in parameter number a track's name gives.
#pragma once

#include <cstdint>

class IKeyframeStore;
class QFObjectBase;
struct RValue;

enum eSequenceClass : int {
    eSC_Sequence,
    eSC_Track,
    eSC_RealTrack,
    eSC_ColourTrack,
    eSC_AudioEffectTrack,
    eSC_ClipMaskTrack,
    eSC_Instance,
    eSC_Keyframe,
    eSC_KeyframeData,
    eSC_Curve,
    eSC_Channel,
    eSC_Point,
    eSC_EvalNode,
    eSC_GraphicKey,
    eSC_InstanceKey,
    eSC_ParticleKey,
    eSC_SequenceKey,
    eSC_AudioKey,
    eSC_TextKey,
    eSC_BoolKey,
    eSC_StringKey,
    eSC_SpriteFramesKey,
    eSC_ColourKey,
    eSC_RealKey,
    eSC_AudioEffectKey,
    eSC_MessageKey,
};

// Gives obj the class's prototype and properties; className, when given, replaces
// the class's own name (the key classes share one prototype under their own names).
void SequenceObject_Setup(QFObjectBase* obj, eSequenceClass which, const char* className = nullptr);

// The set-ups of the script-visible sequence classes, which their constructors run:
// the class name, the shared prototype and its properties ("Sequence" and its eight
// "event_*" variables, "SequenceInstance", "SequenceTrack", "SequenceKeyframeData",
// "SequenceKeyframe"). Without the variable tables an object keeps only its class name.
void JS_SequenceObjectConstructor(QFObjectBase* obj);
void JS_SequenceInstanceObjectConstructor(QFObjectBase* obj);
void JS_SequenceTrackObjectConstructor(QFObjectBase* obj);
void JS_SequenceKeyframeDataConstructor(QFObjectBase* obj);
void JS_SequenceKeyframeObjectConstructor(QFObjectBase* obj);
// Gives the object a value holds the evaluation nodes' class, prototype and properties;
// a value without an object is left alone. Nodes themselves are set up by their own
// constructor, so scripts cannot make one.
void JS_SequenceEvalNodeObjectConstructor(RValue& value);
// Give the object a value holds the real, colour or audio-effect track's class,
// prototype and properties; a value without an object is left alone.
void JS_SequenceRealTrackObjectConstructor(RValue& value);
void JS_SequenceColourTrackObjectConstructor(RValue& value);
void JS_SequenceAudioEffectTrackObjectConstructor(RValue& value);
// A keyframe store is a plain script object (the Object prototype and its hooks)
// under the class name "SequenceKeyframeStore"; its one property is added apart.
void JS_SequenceKeyframeStoreObjectConstructor(QFObjectBase* obj);

// Gives a keyframe store object its native "keyframes" property.
void KeyframeStore_AddProperty(IKeyframeStore* store);

// The number a track name gives ("position" 14 ...), compared without case; 0 for none.
int32_t BuiltinTrackNumber(const char* name);

// Whether entry i of a list a script may fill repeats an earlier entry: with the
// collector off each object of such a list is deleted once, at its first place.
template <typename T>
bool HeldEarlier(T* const* entries, int32_t i)
{
    for (int32_t e = 0; e < i; ++e)
        if (entries[e] == entries[i]) return true;
    return false;
}
