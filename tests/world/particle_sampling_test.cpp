// Where emitters put particles and what colours they get: region sampling by shape
// and distribution held to scipy's distributions with a Kolmogorov-Smirnov bound
// (tests/data/particles/particle_tables.inc), and HSV colours against colorsys.
#include <algorithm>
#include <cmath>
#include <functional>

#include "particle_fixture.h"

namespace {

#include "data/particles/particle_tables.inc"

using ParticleSampling = ParticleTest;

// The largest gap between the samples' empirical distribution and cdf.
double KsDistance(std::vector<double> samples, const std::function<double(double)>& cdf)
{
    // The samples come by value, so sorting leaves the caller's order alone; once sorted, a
    // sample's index is its rank. An empty set would give 0 and pass any bound, so callers check
    // the count first.
    std::sort(samples.begin(), samples.end());
    const double n = double(samples.size());
    double d = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double f = cdf(samples[i]);
        // The empirical distribution jumps from i / n to (i + 1) / n at each sample, so the gap is
        // measured on both sides of the step. A lone sample of 0.3 against Uniform gives max(0.7,
        // 0.3) = 0.7.
        d = std::max({d, std::fabs(double(i + 1) / n - f), std::fabs(f - double(i) / n)});
    }
    return d;
}

// A tabulated distribution over [0, 1], linear between its grid points.
std::function<double(double)> Tabulated(const double* table)
{
    // Only the pointer is captured, so the table must outlive the returned function. It needs
    // kCdfGrid + 1 entries, both ends included.
    return [table](double x) {
        if (x <= 0.0) return 0.0;
        if (x >= 1.0) return 1.0;
        const double at = x * kCdfGrid;
        // The cap keeps i + 1 within the table. A position of 2.25 then reads entry 2 plus a
        // quarter of the step to entry 3.
        const int i = std::min(int(at), kCdfGrid - 1);
        return table[i] + (table[i + 1] - table[i]) * (at - i);
    };
}

double Uniform(double x) { return std::clamp(x, 0.0, 1.0); }

TEST_F(ParticleSampling, RegionsFollowTheirShapeAndDistribution)
{
    // A square region starting at 0 lets one division turn either coordinate into the 0 to 1
    // fraction the distributions take.
    constexpr float kSide = 1000.0f;
    using Measure = std::function<double(const RParticle&)>;
    const Measure xFraction = [](const RParticle& p) { return p.x / kSide; };
    const Measure yFraction = [](const RParticle& p) { return p.y / kSide; };
    // The share of the ellipse's area lying nearer the centre than the particle, which is uniform
    // when the particles are. At (750, 500) dx is 0.25 and the share 4 x 0.0625 = 0.25.
    const Measure centreArea = [](const RParticle& p) {
        const double dx = p.x / kSide - 0.5, dy = p.y / kSide - 0.5;
        return 4.0 * (dx * dx + dy * dy);
    };
    // The same idea for the diamond, whose edge lies at a taxicab distance of 0.5: a distance of
    // 0.25 encloses a quarter of the area.
    const Measure taxicabArea = [](const RParticle& p) {
        const double d = std::fabs(p.x / kSide - 0.5) + std::fabs(p.y / kSide - 0.5);
        return 4.0 * d * d;
    };
    struct Case {
        const char* what;
        int32_t shape, distribution;
        Measure measure;
        std::function<double(double)> cdf;
    };
    const std::vector<Case> cases = {
        {"linear rectangle, x", 0, 0, xFraction, Uniform},
        {"linear rectangle, y", 0, 0, yFraction, Uniform},
        {"gaussian rectangle, x: (u + 3) / 6", 0, 1, xFraction, Tabulated(kGaussianCdf)},
        {"gaussian rectangle, y", 0, 1, yFraction, Tabulated(kGaussianCdf)},
        {"inverse gaussian line: the folded edge", 3, 2, xFraction, Tabulated(kInverseEdgeCdf)},
        {"linear ellipse: uniform over its area", 1, 0, centreArea, Uniform},
        {"linear diamond: uniform over its area", 2, 0, taxicabArea, Uniform},
    };
    const int32_t t = StillType();
    for (const Case& c : cases) {
        const int32_t ps = ParticleSystem_Create(-1, true, -1);
        const int32_t e = ParticleSystem_Emitter_Create(ps);
        ParticleSystem_Emitter_Region(ps, e, 0, kSide, 0, kSide, c.shape, c.distribution);
        ParticleSystem_Emitter_Burst(ps, e, t, float(kKsSamples));
        const std::vector<RParticle> made = Live(ps, e);
        ASSERT_EQ(int(made.size()), kKsSamples) << c.what;
        std::vector<double> values;
        for (const RParticle& p : made) values.push_back(c.measure(p));
        EXPECT_LT(KsDistance(values, c.cdf), kKsCritical) << c.what;
        // The measure looks at x alone; on the line both coordinates must come from the same
        // fraction, which this checks.
        if (c.shape == 3) {
            for (const RParticle& p : made) ASSERT_FLOAT_EQ(p.x, p.y) << c.what;
        }
        ParticleSystem_Destroy(ps);
    }

    // The inverse gaussian on a rectangle keeps one fraction at an edge, the other free.
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, e, 0, kSide, 0, kSide, 0, 2);
    ParticleSystem_Emitter_Burst(ps, e, t, float(kKsSamples));
    int nearEdge = 0;
    for (const RParticle& p : Live(ps, e)) {
        const double fx = std::fabs(p.x / kSide - 0.5), fy = std::fabs(p.y / kSide - 0.5);
        // Counts particles within 0.2 of an edge. Two independent uniform fractions would put 1 -
        // 0.6 x 0.6 = 64% there, so the 80% bar below tells the distributions apart.
        nearEdge += std::max(fx, fy) > 0.3;
    }
    EXPECT_GT(nearEdge, kKsSamples * 8 / 10);
}

TEST_F(ParticleSampling, HsvColoursMatchColorsys)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = StillType();
    int checked = 0;
    for (const auto& v : kParticleHsv) {
        // Equal ends collapse each range to a single value, leaving nothing to chance. Clearing
        // the system next makes the new particle the first one read.
        ParticleType_Color_HSV(t, v[0], v[0], v[1], v[1], v[2], v[2]);
        ParticleSystem_Particles_Clear(ps);
        ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
        const uint32_t c = Live(ps, 0)[0].colour;
        // Red sits in the low byte: 255, 128, 0 packs to 0x0080FF.
        const uint32_t expected = uint32_t(v[3]) | uint32_t(v[4]) << 8 | uint32_t(v[5]) << 16;
        EXPECT_EQ(c, expected) << v[0] << " " << v[1] << " " << v[2];
        ++checked;
    }
    // Without this an empty or shortened table would pass unnoticed.
    EXPECT_GT(checked, 40);

    // A range gives colours whose channels stay in it (RGB mode).
    ParticleType_Color_RGB(t, 10, 20, 100, 100, 200, 250);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 200);
    for (const RParticle& p : Live(ps, 0)) {
        // The last particle of the HSV loop has not been cleared and is still in this list, so
        // only mode 3 is held to the RGB ranges.
        if (p.colourMode != 3) continue;
        EXPECT_GE(p.colour & 0xFF, 10u);
        EXPECT_LT(p.colour & 0xFF, 20u);
        EXPECT_EQ((p.colour >> 8) & 0xFF, 100u);
        // Blue is shifted without a mask, so a stray bit in the top byte would fail the upper
        // bound as well.
        EXPECT_GE(p.colour >> 16, 200u);
        EXPECT_LT(p.colour >> 16, 250u);
    }
}

TEST_F(ParticleSampling, ColourAndAlphaFollowTheLife)
{
    const int32_t ps = ParticleSystem_Create(-1, true, -1);
    const int32_t t = ParticleType_Create();
    // Equal bounds fix the life at 10 updates, so each update moves the particle on by a tenth.
    ParticleType_Life(t, 10, 10);
    ParticleType_Color3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(t, 1.0f, 0.5f, 0.0f);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    EXPECT_EQ(Live(ps, 0)[0].colour, 0x0000FFu);
    for (int i = 0; i < 5; ++i) ParticleSystem_Update(ps);
    EXPECT_EQ(Live(ps, 0)[0].colour, 0x00FF00u);  // halfway: the middle colour
    EXPECT_FLOAT_EQ(Live(ps, 0)[0].alpha, 0.5f);
    for (int i = 0; i < 4; ++i) ParticleSystem_Update(ps);
    // Nine updates are 0.9 of the life, which is (0.9 - 0.5) / 0.5 = 0.8 of the way from the
    // middle value to the last; alpha is then 0.5 x 0.2 = 0.1.
    EXPECT_EQ(Live(ps, 0)[0].colour, Color_Merge(0x00FF00, 0xFF0000, 0.8f));
    EXPECT_NEAR(Live(ps, 0)[0].alpha, 0.1f, 1e-6);
    // The tenth update reaches the full life and removes the particle, so the last colour itself
    // is never seen here.
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
}

}  // namespace
