// A step of a layer's element animation: backgrounds and sprite elements advance their
// image index, tilemaps their animation frame; on a room layer the first deactivated
// instance ends the walk (deactivated instances sit at the tail of the list).
//
// Not done yet: sequence playback comes with the sequence subsystem. A sprite whose
// frames a sequence drives moves its head over its frames track and loops at the
// track's end; message events are not sent.
#include <cmath>

#include "core/instance.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "runner/game_step.h"
#include "sequence/sequence.h"

namespace {

// Wraps once: an index at or past n loses n, a negative one gains n.
float WrapOnce(float index, int32_t frames)
{
    if (index >= float(frames)) return index - float(frames);
    if (index < 0.0f) return index + float(frames);
    return index;
}

void AnimateBackground(CBackTW2* b, double fps)
{
    if (b == nullptr) return;
    if (b->speedType == 1) b->imageIndex += b->imageSpeed;
    else if (fps != 0.0) b->imageIndex += float(double(b->imageSpeed) / fps);
    b->imageIndex = WrapOnce(b->imageIndex, _GetSpriteFrames(b->index));
}

CSequenceBaseTrack* FramesTrack(const CSprite* sprite)
{
    if (sprite == nullptr || sprite->i_sequence == nullptr) return nullptr;
    CSequenceBaseTrack* track = sprite->i_sequence->m_tracks;
    return track != nullptr && track->m_type == eSTT_SpriteFrames && track->getKeyframeCount() > 0 ? track : nullptr;
}

// The index of the key that covers the head position; -1 when none does.
float KeyAt(CSequenceBaseTrack* track, float head)
{
    const IKeyframeStore* store = track->getKeyframes();
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) {
        const CKeyframeBase* key = store->GetKeyframeBase(i);
        if (head >= key->m_key && head < key->m_key + key->m_length) return float(i);
    }
    return -1.0f;
}

void AnimateSprite(CLayerSpriteElement* s, double fps)
{
    const CSprite* sprite = Sprite_Data(s->m_spriteIndex);
    if (CSequenceBaseTrack* track = FramesTrack(sprite)) {
        const double rate = sprite->i_playbackspeedtype != 0 ? 1.0 : fps;
        if (rate == 0.0) return;
        s->m_sequencePos += float(double(s->m_sequenceDir) * (double(sprite->i_playbackspeed) / rate) * double(s->m_imageSpeed));
        const CKeyframeBase* last = track->getKeyframes()->GetKeyframeBase(track->getKeyframeCount() - 1);
        const float length = last->m_key + last->m_length;
        if (length > 0.0f && (s->m_sequencePos >= length || s->m_sequencePos < 0.0f)) {
            s->m_sequencePos = std::fmod(s->m_sequencePos, length);
            if (s->m_sequencePos < 0.0f) s->m_sequencePos += length;
        }
        s->m_imageIndex = KeyAt(track, s->m_sequencePos);
        return;
    }
    if (fps == 0.0) return;
    if (sprite != nullptr) {
        const double rate = sprite->i_playbackspeedtype != 0 ? 1.0 : fps;
        s->m_imageIndex += float(double(sprite->i_playbackspeed) / rate * double(s->m_imageSpeed));
    }
    s->m_imageIndex = WrapOnce(s->m_imageIndex, _GetSpriteFrames(s->m_spriteIndex));
}

}  // namespace

void AnimateLayerElements(CLayer* layer, double fps)
{
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        switch (e->m_type) {
        case eLayerElementType_Background:
            AnimateBackground(static_cast<CLayerBackgroundElement*>(e)->m_pBackground, fps);
            break;
        case eLayerElementType_Instance: {
            const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (instance != nullptr && (instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0 &&
                layer->m_type == LAYER_TYPE_ROOM)
                return;
            break;
        }
        case eLayerElementType_Sprite:
            AnimateSprite(static_cast<CLayerSpriteElement*>(e), fps);
            break;
        case eLayerElementType_Tilemap: {
            auto* tilemap = static_cast<CLayerTilemapElement*>(e);
            tilemap->m_animationFrame = AdvanceTilemapFrame(tilemap->m_animationFrame, Tileset_Data(tilemap->m_backgroundIndex), fps);
            break;
        }
        default:
            break;
        }
    }
}
