// Stand-ins until tilemap drawing lands: a layer draws through the current view.
#include "layers/layer_elements.h"

void CLayer::SetView() {}
void CLayer::RestoreView() {}
