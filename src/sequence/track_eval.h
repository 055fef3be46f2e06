// Track evaluation: the record of a track's evaluated parameters (TrackEval), the node
// that keeps it per sequence instance and track (TrackEvalNode), the built-in
// parameter numbers, the evaluation of a track's parameter sub-tracks, and the local
// matrix of a node. Bus and effect parameters (numbers 34 to 45) go to the audio
// objects through sequence_audio.h.
#pragma once

#include <cstdint>

#include "gfx/qf_matrix.h"
#include "sequence/sequence.h"

enum eBuiltinTrack : int32_t {
    eT_UserDefined = 0,
    eT_Gain = 5,
    eT_Pitch = 6,
    eT_Falloff = 7,
    eT_Rotation = 8,
    eT_BlendAdd = 9,
    eT_BlendMultiply = 10,
    eT_Mask = 12,
    eT_Subject = 13,
    eT_Position = 14,
    eT_Scale = 15,
    eT_Origin = 16,
    eT_ImageSpeed = 17,
    eT_ImageIndex = 18,
    eT_FrameSize = 20,
    eT_CharacterSpacing = 21,
    eT_LineSpacing = 22,
    eT_ParagraphSpacing = 23,
    eT_TextEffect_Thickness = 24,
    eT_TextEffect_CoreColour = 25,
    eT_TextEffect_GlowStart = 26,
    eT_TextEffect_GlowEnd = 27,
    eT_TextEffect_GlowColour = 28,
    eT_TextEffect_OutlineDist = 29,
    eT_TextEffect_OutlineColour = 30,
    eT_TextEffect_ShadowSoftness = 31,
    eT_TextEffect_ShadowOffset = 32,
    eT_TextEffect_ShadowColour = 33,
    eT_AudioEffect_Bus = 34,
    eT_AudioEffect_First = 35,
    eT_AudioEffect_Last = 45,
};

// Value flags of a TrackEval.
enum : uint8_t {
    eTEF_XOriginByScript = 1,
    eTEF_YOriginByScript = 2,
    eTEF_ImageSpeedSet = 4,
    eTEF_ImageIndexSet = 8,
};

struct TrackEvalTextEffects {
    bool enabled = false;
    float thickness = 0.0f;
    uint32_t coreColour = 0xFFFFFFFFu;
    float coreAlpha = 1.0f;
    bool glowEnabled = false;
    float glowStart = 0.0f;
    float glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFFu;
    float glowAlpha = 1.0f;
    bool outlineEnabled = false;
    float outlineDist = 1.0f;
    uint32_t outlineColour = 0xFF000000u;
    float outlineAlpha = 1.0f;
    bool dropShadowEnabled = false;
    float shadowSoftness = 0.0f;
    float shadowOffsetX = 0.0f;
    float shadowOffsetY = 0.0f;
    uint32_t shadowColour = 0xFF000000u;
    float shadowAlpha = 1.0f;
};

class CSequenceInstance;

struct TrackEval {
    qfMatrix matrix{};                            // the node's local matrix
    float lastHead = -1.0f;
    uint8_t valueFlags = 0;
    uint64_t heldMask = 0;                        // flagged parameters already applied
    uint64_t evaluatedMask = 0;                   // parameters given a value this evaluation
    float x = 0.0f, y = 0.0f;
    float rotation = 0.0f;                        // degrees
    float xScale = 1.0f, yScale = 1.0f;
    float colourMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // red, green, blue, alpha
    float colourAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float xOrigin = 0.0f, yOrigin = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    float falloffRef = 100.0f;
    float falloffMax = 10000.0f;
    float falloffFactor = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    float animDistance = 0.0f;                    // frames since the keyframe began; -1 for none
    TrackEvalTextEffects* textEffects;            // owned
    // Kind-specific: one set is used, by the kind of the node's track.
    int32_t spriteIndex = 0;                      // graphic
    int32_t spriteKeyframe = -1;                  // graphic: the keyframe of spriteTime; -1 none
    float spriteTime = 0.0f;                      // graphic: frames into that keyframe, for its sprite's own sequence
    int32_t emitterIndex = 0, soundIndex = 0;     // audio
    CSequence* nestedSequence = nullptr;          // sequence: the sequence the track plays now
    int32_t sequenceId = 0;
    int32_t instanceId = 0;                       // instance: -4 for none
    int32_t particleSystemId = 0;                 // particle
    float frameWidth = 0.0f, frameHeight = 0.0f;  // text
    float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;

    TrackEval() : textEffects(new TrackEvalTextEffects()) {}
    ~TrackEval() { delete textEffects; }
    TrackEval(const TrackEval&) = delete;
    TrackEval& operator=(const TrackEval&) = delete;
};

class TrackEvalNode : public CSequenceBaseClass {
public:
    CSequenceBaseTrack* m_track = nullptr;
    TrackEval m_eval;
    TrackEvalNode* m_next = nullptr;
    TrackEvalNode* m_parent = nullptr;
    TrackEvalNode* m_firstChild = nullptr;

    TrackEvalNode();
    explicit TrackEvalNode(TrackEvalNode* parent) : TrackEvalNode() { m_parent = parent; }
    bool Mark4GC(uint32_t* map, int count) override;
};

// CSequenceBaseTrack::EvaluateTrack (sequence.h) is defined with the record here. flags:
// the parameters that flagged sub-tracks may hold (a top-level node passes every bit).

// The angle (degrees, for the room's downward y axis) and scales of a world matrix, as
// an instance a track drives takes them; rotation is the track's evaluated rotation,
// which decides which axis a mirrored matrix flips.
void DecomposeTrackMatrix(const qfMatrix& m, float rotation, float& angle, float& xScale, float& yScale);

// m = m x (translation by -origin, scale, rotation by degrees, translation by position).
void MultiplyTrackMatrix(qfMatrix& m, float x, float y, float xScale, float yScale, float rotation, float xOrigin,
                         float yOrigin);
