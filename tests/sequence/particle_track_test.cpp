// Particle tracks: the calls a playing sequence makes to particle systems, recorded: a
// system per active key, replaced when another key becomes active, given the track's
// world matrix and then advanced once per evaluation (the advance recomputes the
// system's own matrix, which stays), its bursts fired again when the sequence wraps,
// destroyed with the element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layer_elements.h"
#include "core/timing.h"
#include "layers/sequence_particles.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_particles.h"
#include "sequence_support.h"

namespace {

std::vector<std::string> g_particleCalls;
int32_t g_nextSystem = 50;
float g_lastX = 0.0f;

SequenceParticleCalls ParticleRecorder()
{
    SequenceParticleCalls r = SequenceParticles_Defaults();
    r.makeInstance = [](int32_t asset) {
        g_particleCalls.push_back("make " + std::to_string(asset) + " -> " + std::to_string(g_nextSystem));
        return g_nextSystem++;
    };
    r.destroy = [](int32_t s) { g_particleCalls.push_back("destroy " + std::to_string(s)); };
    r.automaticDraw = [](int32_t, bool on) { EXPECT_FALSE(on); };
    r.automaticUpdate = [](int32_t, bool on) { EXPECT_FALSE(on); };
    r.setMatrix = [](int32_t, const float* m) {
        g_lastX = m[12];
        g_particleCalls.push_back("matrix " + std::to_string(int(m[12])));
    };
    // The advance recomputes the system's matrix from its own placement (here x 0).
    r.update = [](int32_t s) {
        g_lastX = 0.0f;
        g_particleCalls.push_back("update " + std::to_string(s));
    };
    r.emitterCount = [](int32_t) { return 2; };
    r.emitterRedrawDelay = [](int32_t s, int32_t e) {
        g_particleCalls.push_back("delay " + std::to_string(s) + "." + std::to_string(e));
        return e == 0;
    };
    r.emitterBurst = [](int32_t s, int32_t e) { g_particleCalls.push_back("burst " + std::to_string(s) + "." + std::to_string(e)); };
    return r;
}

class ParticleTracks : public SequenceModel {
protected:
    void SetUp() override
    {
        SequenceModel::SetUp();
        g_GameTimer.SetFrameRate(60.0);
        g_SequenceParticles = ParticleRecorder();
        g_particleCalls.clear();
        g_nextSystem = 50;
    }
    void TearDown() override
    {
        delete m_element;
        g_SequenceParticles = SequenceParticles_Defaults();
        SequenceModel::TearDown();
    }
    CLayerSequenceElement* m_element = nullptr;
};

TEST_F(ParticleTracks, SystemsFollowTheActiveKey)
{
    // A loop of 20 frames, a frame a step: asset 3 from 0, asset 4 from 10.
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_playbackMode = ePlayback_Loop;
    s->m_length = 20.0f;
    s->m_playbackSpeed = 1.0f;
    s->m_playbackSpeedType = 1;
    auto* track = new CSequenceParticleTrack();
    for (int n = 0; n < 2; ++n) {
        auto* k = new CParticleTrackKey();
        k->m_particleSystemIndex = 3 + n;
        ASSERT_TRUE(AddKeyframe(track->m_keyframeStore, 10.0f * float(n), 10.0f, false, k));
    }
    s->AddTrack(track, true);
    m_element = new CLayerSequenceElement();
    m_element->m_x = 100.0f;
    CSequenceInstance* i = g_SequenceManager.GetNewInstance();
    i->m_sequence = s->m_id;
    i->m_headPosition = 8.0f;
    m_element->m_instanceIndex = i->m_id;

    struct Case {
        float head;                              // after the step
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {9.0f, {"make 3 -> 50", "matrix 100", "update 50"}},
        {10.0f, {"destroy 50", "make 4 -> 51", "matrix 100", "update 51"}},
        {11.0f, {"matrix 100", "update 51"}},
        // 19 + 1 wraps to 0: asset 3 again, and its bursts fire anew.
        {19.0f, {"matrix 100", "update 51"}},
        {0.0f, {"destroy 51", "make 3 -> 52", "matrix 100", "delay 52.0", "burst 52.0", "delay 52.1", "update 52"}},
        {1.0f, {"matrix 100", "update 52"}},
    };
    i->m_headPosition = 8.0f;
    for (const Case& c : cases) {
        if (c.head == 19.0f) i->m_headPosition = 18.0f;
        g_particleCalls.clear();
        CSequenceManager::EvaluateLayerSequenceElement(m_element, false);
        ASSERT_EQ(i->m_headPosition, c.head);
        EXPECT_EQ(g_particleCalls, c.calls) << "head " << c.head;
        EXPECT_EQ(g_lastX, 0.0f) << "the advance's own matrix is the one left";
        EXPECT_EQ(i->m_activeTracks->m_eval.particleSystemId, g_nextSystem - 1);
    }
    g_particleCalls.clear();
    g_SequenceManager.FreeInstance(i);
    m_element->m_instanceIndex = -1;
    EXPECT_EQ(g_particleCalls, std::vector<std::string>{"destroy 52"});
}

}  // namespace
