// Sequence elements drawn on their layer.
//
// Not done yet: sequence drawing comes with the sequence player; nothing is drawn.
#pragma once

#include "core/qf_rect.h"

class CLayer;
class CLayerSequenceElement;

void DrawLayerSequenceElement(tagQFRECT* visible, CLayer* layer, CLayerSequenceElement* element);
