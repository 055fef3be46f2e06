// A rectangle of four floats, left, top, right, bottom: bounding boxes of sprites
// and instances.
#pragma once

struct tagQFRECT {
    float left, top, right, bottom;
};
