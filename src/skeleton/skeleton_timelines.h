// The timeline kinds beyond bones: slot colours, attachments, mesh deformation, the
// draw order, constraint settings and fired events.
#pragma once

#include "skeleton_animation.h"

struct spAttachment;

// Puts super first in each generated struct, so a pointer to the timeline can be cast to its
// spCurveTimeline base and back. INDEX is pasted both as the field name and as the last create
// parameter: the first use yields a spRGBATimeline holding an int slotIndex, plus
// spRGBATimeline_create(frameCount, bezierCount, slotIndex). The macro supplies the closing
// semicolon, so uses carry none.
#define SP_INDEXED_TIMELINE(NAME, INDEX)                          \
    struct NAME {                                                 \
        spCurveTimeline super;                                    \
        int INDEX;                                                \
    };                                                            \
    NAME* NAME##_create(int frameCount, int bezierCount, int INDEX);
SP_INDEXED_TIMELINE(spRGBATimeline, slotIndex)
SP_INDEXED_TIMELINE(spRGBTimeline, slotIndex)
SP_INDEXED_TIMELINE(spAlphaTimeline, slotIndex)
SP_INDEXED_TIMELINE(spRGBA2Timeline, slotIndex)
SP_INDEXED_TIMELINE(spRGB2Timeline, slotIndex)
SP_INDEXED_TIMELINE(spIkConstraintTimeline, ikConstraintIndex)
SP_INDEXED_TIMELINE(spTransformConstraintTimeline, transformConstraintIndex)
SP_INDEXED_TIMELINE(spPathConstraintPositionTimeline, pathConstraintIndex)
SP_INDEXED_TIMELINE(spPathConstraintSpacingTimeline, pathConstraintIndex)
SP_INDEXED_TIMELINE(spPathConstraintMixTimeline, pathConstraintIndex)
#undef SP_INDEXED_TIMELINE

void spRGBATimeline_setFrame(spRGBATimeline* self, int frame, float time, float r, float g, float b, float a);
void spRGBTimeline_setFrame(spRGBTimeline* self, int frame, float time, float r, float g, float b);
void spAlphaTimeline_setFrame(spAlphaTimeline* self, int frame, float time, float alpha);
// The second colour has no alpha of its own; a is the only alpha in the key.
void spRGBA2Timeline_setFrame(spRGBA2Timeline* self, int frame, float time, float r, float g, float b, float a, float r2,
                              float g2, float b2);
void spRGB2Timeline_setFrame(spRGB2Timeline* self, int frame, float time, float r, float g, float b, float r2, float g2,
                             float b2);
void spIkConstraintTimeline_setFrame(spIkConstraintTimeline* self, int frame, float time, float mix, float softness,
                                     int bendDirection, int compress, int stretch);
// The six mixes match the mix fields of spTransformConstraint, whose update treats them
// independently and leaves its bones alone while all six are zero.
void spTransformConstraintTimeline_setFrame(spTransformConstraintTimeline* self, int frame, float time, float mixRotate,
                                            float mixX, float mixY, float mixScaleX, float mixScaleY, float mixShearY);
void spPathConstraintPositionTimeline_setFrame(spPathConstraintPositionTimeline* self, int frame, float time, float value);
void spPathConstraintSpacingTimeline_setFrame(spPathConstraintSpacingTimeline* self, int frame, float time, float value);
void spPathConstraintMixTimeline_setFrame(spPathConstraintMixTimeline* self, int frame, float time, float mixRotate,
                                          float mixX, float mixY);

// Builds on spTimeline rather than spCurveTimeline, and its create takes no bezierCount: a name is
// switched at a key, since there is nothing to blend between two names.
struct spAttachmentTimeline {
    spTimeline super;
    int slotIndex;
    char** attachmentNames;
};
spAttachmentTimeline* spAttachmentTimeline_create(int frameCount, int slotIndex);
void spAttachmentTimeline_setFrame(spAttachmentTimeline* self, int frame, float time, const char* attachmentName);
// Takes the base type so it can be called through a generic timeline pointer; this depends on
// super staying the first field.
void _spAttachmentTimeline_dispose(spTimeline* self);

struct spDeformTimeline {
    spCurveTimeline super;
    // Length of a vertex array in floats, fixed at create. spDeformTimeline_setFrame receives no
    // length, so callers must pass an array that matches it.
    int frameVerticesCount;
    float** frameVertices;
    int slotIndex;
    spAttachment* attachment;
};
spDeformTimeline* spDeformTimeline_create(int frameCount, int frameVerticesCount, int bezierCount, int slotIndex,
                                          spAttachment* attachment);
void spDeformTimeline_setFrame(spDeformTimeline* self, int frame, float time, const float* vertices);
void _spDeformTimeline_setBezier(spTimeline* self, int bezier, int frame, float value, float time1, float value1,
                                 float cx1, float cy1, float cx2, float cy2, float time2, float value2);
// Gives one float for a time and frame, so a single curve value serves the whole vertex array
// instead of one curve per vertex.
float _spDeformTimeline_getCurvePercent(const spDeformTimeline* self, float time, int frame);
void _spDeformTimeline_dispose(spTimeline* self);

struct spEventTimeline {
    spTimeline super;
    spEvent** events;
};
spEventTimeline* spEventTimeline_create(int frameCount);
// Unlike the other setFrame calls this takes no time, so the key's time has to come from the event
// itself.
void spEventTimeline_setFrame(spEventTimeline* self, int frame, spEvent* event);
void _spEventTimeline_dispose(spTimeline* self);

struct spDrawOrderTimeline {
    spTimeline super;
    int** drawOrders;
    // Fixed at create and the only size known for a draw order array, as setFrame takes a bare
    // pointer.
    int slotsCount;
};
spDrawOrderTimeline* spDrawOrderTimeline_create(int frameCount, int slotsCount);
void spDrawOrderTimeline_setFrame(spDrawOrderTimeline* self, int frame, float time, const int* drawOrder);
void _spDrawOrderTimeline_dispose(spTimeline* self);
