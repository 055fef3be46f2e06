// The runtime data of a sequence layer element: the sequence instance it plays, made
// when the element's room data is built and freed when it is cleaned.
#pragma once

class CLayer;
class CLayerSequenceElement;
class CRoom;

// False when no sequence instance could be had: the element stays without run-time data.
bool SequenceElement_BuildRuntimeData(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
void SequenceElement_CleanRuntimeData(CRoom* room, CLayerSequenceElement* element);
