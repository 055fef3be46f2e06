// A step of a layer's element animation: backgrounds and sprite elements advance their
// image index, tilemaps their animation frame; on a room layer the first deactivated
// instance ends the walk (deactivated instances sit at the tail of the list).
#include <cmath>

#include "core/instance.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"
#include "sequence/sequence.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"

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

// A sprite whose frames its own sequence times: the element's head moves through the
// sequence by its playback mode, the frames track gives the image index, and the
// messages the head passed are sent as sprite events later in the step.
void AnimateSprite(CLayerSpriteElement* s, double fps)
{
    const CSprite* sprite = Sprite_Data(s->m_spriteIndex);
    if (CSequence* sequence = sprite != nullptr ? sprite->i_sequence : nullptr) {
        const double rate = sprite->i_playbackspeedtype != 0 ? 1.0 : fps;
        // At 0 frames per second a per-second speed has no step: divided by it, the
        // head would go to infinity and the element would show no frame again.
        if (rate == 0.0) return;
        const float last = s->m_sequencePos;
        s->m_sequencePos += float(double(s->m_sequenceDir) * (double(sprite->i_playbackspeed) / rate) * double(s->m_imageSpeed));
        bool reachedEnd = false, wrapped = false;
        CSequenceManager::HandleSequenceWrapping(sequence, s->m_sequencePos, s->m_sequenceDir, reachedEnd, wrapped);
        CSequenceBaseTrack* frames = sequence->m_tracks;
        if (frames != nullptr && frames->m_type == eSTT_SpriteFrames && frames->getKeyframeCount() > 0)
            s->m_imageIndex = static_cast<CSequenceSpriteFramesTrack*>(frames)->getValue(s->m_sequencePos);
        HandleSpriteMessageEvents(sequence, s->m_id, fps, s->m_imageSpeed, s->m_sequenceDir, last, s->m_sequencePos);
        return;
    }
    // At fps 0 it does not advance, but it still wraps, as a background does.
    if (sprite != nullptr && fps != 0.0) {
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
