// The drawers of layer elements, one per kind, each taking the room rectangle being
// drawn, the layer and the element. Positions add the layer's offset.
#pragma once

#include "core/qf_rect.h"

class CLayer;
class CLayerBackgroundElement;
class CLayerInstanceElement;
class CLayerOldTilemapElement;
class CLayerSpriteElement;
class CLayerParticleElement;
class CLayerTileElement;
class CLayerTextElement;

// A sprite tiled across the rectangle (or stretched over the room), or without a
// sprite the whole target filled with the blend colour.
void DrawLayerBackgroundElement(tagQFRECT* visible, CLayer* layer, CLayerBackgroundElement* element);
// The instance's Draw event, or its sprite; true when the instance is deactivated.
bool DrawLayerInstanceElement(tagQFRECT* visible, CLayer* layer, CLayerInstanceElement* element);
// One instance as a layer draws it: its Draw event, or its sprite.
void DrawInstance(class CInstance* instance);
void DrawLayerOldTilemapElement(tagQFRECT* visible, CLayer* layer, CLayerOldTilemapElement* element);
void DrawLayerSpriteElement(tagQFRECT* visible, CLayer* layer, CLayerSpriteElement* element);
// The element's particle system, by the particle drawer.
void DrawLayerParticleElement(tagQFRECT* visible, CLayer* layer, CLayerParticleElement* element);
void DrawLayerTileElement(tagQFRECT* visible, CLayer* layer, CLayerTileElement* element);
void DrawLayerTextElement(tagQFRECT* visible, CLayer* layer, CLayerTextElement* element);
