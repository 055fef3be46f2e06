// The render-state cache as the runner calls it.
//
// Not done yet: the cache and its states come with the rendering back end; these
// keep no state until then.
#pragma once

class RenderStateManager {
public:
    void Force();                                 // puts every cached state on the device
    void SaveStates();                            // pushes the states (the defaults at start-up)
    void RestoreStates(bool force);
};

extern RenderStateManager g_States;
