// Time sources as the runner loop drives them: the three roots, ticked once per
// main-loop pass and once per game step, and checked for expiry in the step.
//
// Not done yet: configurable and self-destructing sources, the id map and the
// time-source built-ins. Until they exist no root is made, and the loop passes
// over the absent roots.
#pragma once

#include <cstdint>

class CTimeSource {
public:
    virtual ~CTimeSource() = default;
    virtual void Destroy(CTimeSource* source);    // source == this: drops every child
    virtual void Tick(long long step);            // adds step (µs) to the accumulated step
    void TickChildren();                          // hands the accumulated step to the children
    void CheckChildren();                         // runs the expiries of the children

    int64_t m_step = 0;                           // µs accumulated since the children were ticked
};

extern CTimeSource* g_pGlobalTimeSource;          // advances with real time; null when absent
extern CTimeSource* g_pGameTimeSource;            // advances with the game's frame time; null when absent
extern CTimeSource* g_pSDTimeSourceParent;        // parent of the delayed calls; null when absent

void INITIALIZE_Time_Main();                      // makes the roots
void FINALIZE_Time_Main();                        // frees the roots
void InitTimeFunctions();                         // registers the time-source built-ins
