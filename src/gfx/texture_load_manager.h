// The texture load manager as the runner's start-up and draw stage call it.
//
// Not done yet: asynchronous texture loading comes with the rendering back end;
// until then there is nothing to advance.
#pragma once

class TextureLoadManager {
public:
    void Init();
    void Process();                               // advances the queued loads one state
};

extern TextureLoadManager* g_pTextureLoadManager; // made by the first start-up pass
