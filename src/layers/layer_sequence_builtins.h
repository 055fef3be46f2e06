// The sequence element built-ins of the layer built-ins (registered by the layer
// manager in its fixed order): layer_sequence_* and sequence_instance_exists.
#pragma once

// Declares the script functions for sequence elements through one macro, so they all share the
// built-in signature: the answer goes out through result, and the script's values come in as argc
// and args.
struct RValue;
class CInstance;

// The macro lives only for this list and is undefined after it. A definition must repeat this
// parameter list exactly; with a different one it becomes a separate overload, and the name
// declared here is left without a body.
#define SEQ_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
SEQ_BUILTIN(F_LayerSequenceCreate);
SEQ_BUILTIN(F_LayerSequenceDestroy);
SEQ_BUILTIN(F_LayerSequenceExists);
SEQ_BUILTIN(F_LayerSequenceX);
SEQ_BUILTIN(F_LayerSequenceY);
SEQ_BUILTIN(F_LayerSequenceAngle);
SEQ_BUILTIN(F_LayerSequenceXscale);
SEQ_BUILTIN(F_LayerSequenceYscale);
SEQ_BUILTIN(F_LayerSequenceAlpha);
SEQ_BUILTIN(F_LayerSequenceBlend);
SEQ_BUILTIN(F_LayerSequenceHeadpos);
SEQ_BUILTIN(F_LayerSequenceHeaddir);
SEQ_BUILTIN(F_LayerSequencePause);
SEQ_BUILTIN(F_LayerSequencePlay);
SEQ_BUILTIN(F_LayerSequenceSpeedScale);
SEQ_BUILTIN(F_LayerSequenceGetX);
SEQ_BUILTIN(F_LayerSequenceGetY);
SEQ_BUILTIN(F_LayerSequenceGetAngle);
SEQ_BUILTIN(F_LayerSequenceGetXscale);
SEQ_BUILTIN(F_LayerSequenceGetYscale);
SEQ_BUILTIN(F_LayerSequenceGetHeadpos);
SEQ_BUILTIN(F_LayerSequenceGetHeaddir);
SEQ_BUILTIN(F_LayerSequenceGetSequence);
SEQ_BUILTIN(F_LayerSequenceGetInstance);
SEQ_BUILTIN(F_LayerSequenceIsPaused);
SEQ_BUILTIN(F_LayerSequenceIsFinished);
SEQ_BUILTIN(F_LayerSequenceGetSpeedScale);
SEQ_BUILTIN(F_LayerSequenceGetLength);
SEQ_BUILTIN(F_SequenceInstanceExists);
#undef SEQ_BUILTIN
