#include "sequence/sequence_layer_draw.h"

void DrawLayerSequenceElement(tagQFRECT*, CLayer*, CLayerSequenceElement*) {}
