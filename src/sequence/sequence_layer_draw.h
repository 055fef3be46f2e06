// Sequence elements drawn on their layer: the element is brought up to date, then
// the track tree is walked beside the instance's node tree, each node's matrix placing
// its track, drawing sprites (timed by their own sequence when they have one), nested
// sequences, clip masks, the instances of instance tracks, particle systems and texts.
#pragma once

#include "core/qf_rect.h"

class CLayer;
class CLayerSequenceElement;

void DrawLayerSequenceElement(tagQFRECT* visible, CLayer* layer, CLayerSequenceElement* element);
