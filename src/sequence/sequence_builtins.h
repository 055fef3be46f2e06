// The animation curve and sequence built-ins (registered with the resource
// built-ins), and the argument forms other built-ins share: a sequence by name,
// object, reference or id; a curve by object, reference or id.
#pragma once

struct RValue;
class CAnimCurve;
class CInstance;
class CSequence;
class CSequenceBaseTrack;

// Null when the value names none (a strict reference or id out of range is reported).
CSequence* GetSequenceFromRValue(RValue* args, int i);
CAnimCurve* GetCurveFromRValue(RValue* args, int i);
// A track object, or the live track whose id (int32) the value holds; null when none.
CSequenceBaseTrack* GetSequenceTrackFromRValue(RValue* args, int i);

#define SEQ_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
SEQ_BUILTIN(F_AnimcurveGet);
SEQ_BUILTIN(F_AnimcurveGetChannel);
SEQ_BUILTIN(F_AnimcurveGetChannelIndex);
SEQ_BUILTIN(F_AnimcurveChannelEvaluate);
SEQ_BUILTIN(F_AnimcurveCreate);
SEQ_BUILTIN(F_AnimcurveDestroy);
SEQ_BUILTIN(F_AnimcurveExists);
SEQ_BUILTIN(F_AnimcurveChannelNew);
SEQ_BUILTIN(F_AnimcurvePointNew);
SEQ_BUILTIN(F_SequenceCreate);
SEQ_BUILTIN(F_SequenceDestroy);
SEQ_BUILTIN(F_SequenceGet);
SEQ_BUILTIN(F_SequenceExists);
SEQ_BUILTIN(F_SequenceTrackNew);
SEQ_BUILTIN(F_SequenceKeyframeNew);
SEQ_BUILTIN(F_SequenceKeyframedataNew);
SEQ_BUILTIN(F_SequenceKeyframestoreNew);
SEQ_BUILTIN(F_SequenceGetObjects);
SEQ_BUILTIN(F_SequenceInstanceOverrideObject);
#undef SEQ_BUILTIN
