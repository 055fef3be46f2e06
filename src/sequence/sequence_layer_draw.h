// Sequence elements drawn on their layer: the element is brought up to date, then
// the track tree is walked beside the instance's node tree, each node's matrix placing
// its track, drawing sprites, nested sequences and texts.
//
// Not done yet: clip masks, and the instances and particle systems of instance and
// particle tracks.
#pragma once

#include "core/qf_rect.h"

class CLayer;
class CLayerSequenceElement;

void DrawLayerSequenceElement(tagQFRECT* visible, CLayer* layer, CLayerSequenceElement* element);
