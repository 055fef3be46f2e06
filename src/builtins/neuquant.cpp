/*
 * Turns one frame into a 256-colour palette and finds the nearest entry for a colour. setPixels
 * comes first, as it copies the frame and resets the network; init then trains the neurons, rounds
 * them into m_map and sorts that map by green. search and colour read m_map and m_index, not the
 * neurons, so they need init and share the same sorted positions. Inside, colours run blue, green,
 * red; colour() writes them out as red, green, blue.
 */
#include "builtins/neuquant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "script/code_error.h"

namespace {

constexpr int kCycles = 100;                      // alpha and radius decay this often over a run
constexpr int kInitAlpha = 1 << 10;
constexpr double kAlphaScale = 1024.0;
// The radius is fixed point with 6 fraction bits: 2048 stands for 32 neurons. The first decay
// takes off 2048 / 30 = 68, and 1980 shifts down to 30.
constexpr int kRadiusShift = 6;
constexpr int kInitRadius = 32 << kRadiusShift;
constexpr int kRadiusDec = 30;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;                // beta x gamma (1024)
constexpr double kLearnFar = 3.4028234663852886e38;
constexpr int kSearchFar = 1000;                  // above any distance of 8-bit channels
constexpr int64_t kPrimes[] = {499, 491, 487, 503};

// The pixel stride: the first prime that does not divide the count, so that the walk
// visits pixels spread over the whole frame.
int64_t Step(int64_t n)
{
    // A prime that does not divide n shares no factor with it, so steps modulo n reach every pixel
    // once before one repeats; n = 998 is 2 x 499 and gets 491.
    for (int k = 0; k < 3; ++k)
        if (n % kPrimes[k] != 0) return kPrimes[k];
    return kPrimes[3];
}

int Unbiased(double v)
{
    const int i = int(v + 0.5);
    return std::clamp(i, 0, 255);
}

}  // namespace

NeuQuant::NeuQuant(int samplingFactor) : m_samplefac(samplingFactor)
{
    if (samplingFactor < 1 || samplingFactor > 30) {
        m_samplefac = 30;
        QFError("Sample must be 1..30");
    }
}

bool NeuQuant::setPixels(const uint8_t* rgba, int width, int height)
{
    m_count = int64_t(std::max(width, 0)) * std::max(height, 0);
    m_pixels.assign(rgba, rgba + m_count * 4);
    m_network[0] = {0, 0, 0};
    m_network[1] = {255, 255, 255};
    m_network[2] = {0, 0, 0};                     // the background, until the first sample
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double v = double(i - kSpecials) * 255.0 / double(kNetSize - kSpecials);
        m_network[i] = {v, v, v};
    }
    for (int i = 0; i < kNetSize; ++i) {
        m_freq[i] = 1.0 / kNetSize;
        m_bias[i] = 0.0;
    }
    return m_count >= kMinPixels;
}

void NeuQuant::init()
{
    learn();
    unbias();
    inxbuild();
}

// One pass finds two neurons: the nearest by plain distance pays for its win in frequency and
// bias, while the nearest after bias is returned to be moved. A neuron that keeps winning loses
// 1.0 of bias each time and so looks farther away, which passes samples on to others.
int NeuQuant::contest(int b, int g, int r)
{
    double bestd = kLearnFar, bestbiasd = kLearnFar;
    int bestpos = kSpecials, bestbiaspos = kSpecials;
    for (int i = kSpecials; i < kNetSize; ++i) {
        const Neuron& n = m_network[i];
        const double dist = std::fabs(n.b - b) + std::fabs(n.g - g) + std::fabs(n.r - r);
        if (dist < bestd) {
            bestd = dist;
            bestpos = i;
        }
        const double biasdist = dist - m_bias[i];
        if (biasdist < bestbiasd) {
            bestbiasd = biasdist;
            bestbiaspos = i;
        }
        m_freq[i] -= kBeta * m_freq[i];
        m_bias[i] += kBetaGamma * m_freq[i];
    }
    m_freq[bestpos] += kBeta;
    m_bias[bestpos] -= kBetaGamma;
    return bestbiaspos;
}

void NeuQuant::alterWinner(int winner, double a, int b, int g, int r)
{
    Neuron& n = m_network[winner];
    n.b -= a * (n.b - b);
    n.g -= a * (n.g - g);
    n.r -= a * (n.r - r);
}

void NeuQuant::alterNeighbours(int winner, int rad, double a, int b, int g, int r)
{
    const int lo = std::max(winner - rad, kSpecials - 1);
    // Both ends are exclusive: rad 32 touches at most 31 neurons a side, and kSpecials - 1 keeps
    // the walk off the three fixed ones.
    const int hi = std::min(winner + rad, kNetSize);
    const double rad2 = double(rad) * rad;
    int up = winner + 1, down = winner - 1;
    for (int q = 0; up < hi || down > lo; ++q) {
        // The pull weakens with distance: at rad 32 it is a full a beside the winner (q = 0) and a
        // x (1024 - 900) / 1024, about 0.12 a, at q = 30.
        const double f = a * (rad2 - double(q) * q) / rad2;
        if (up < hi) alterWinner(up++, f, b, g, r);
        if (down > lo) alterWinner(down--, f, b, g, r);
    }
}

void NeuQuant::learn()
{
    const int64_t samplepixels = m_count / m_samplefac;
    if (samplepixels < 1) return;
    const int alphadec = 30 + (m_samplefac - 1) / 3;
    int alpha = kInitAlpha;
    int radius = kInitRadius;
    auto radOf = [](int radius) {
        const int rad = radius >> kRadiusShift;
        return rad <= 1 ? 0 : rad;
    };
    int rad = radOf(radius);
    // Below 100 samples delta is 0, and the test further down then skips the decay and with it a
    // modulo by zero. 250 samples give delta 2 and 125 decays.
    const int64_t delta = samplepixels / kCycles;
    const int64_t step = Step(m_count);
    int64_t pos = 0;
    for (int64_t i = 0; i < samplepixels; ++i) {
        const uint8_t* p = &m_pixels[size_t(pos) * 4];
        const int r = p[0], g = p[1], b = p[2];
        // From here on the first sample equals neuron 2, so it counts as special and trains
        // nothing.
        if (i == 0) m_network[2] = {double(b), double(g), double(r)};
        bool special = false;
        for (int k = 0; k < kSpecials; ++k) {
            const Neuron& n = m_network[k];
            special = special || (n.b == b && n.g == g && n.r == r);
        }
        if (!special) {
            const int winner = contest(b, g, r);
            const double a = alpha / kAlphaScale;
            alterWinner(winner, a, b, g, r);
            if (rad > 0) alterNeighbours(winner, rad, a, b, g, r);
        }
        pos = (pos + step) % m_count;             // a frame smaller than the step wraps more than once
        if (delta > 0 && (i + 1) % delta == 0) {
            alpha -= alpha / alphadec;
            radius -= radius / kRadiusDec;
            rad = radOf(radius);
        }
    }
}

void NeuQuant::unbias()
{
    for (int i = 0; i < kNetSize; ++i) {
        const Neuron& n = m_network[i];
        m_map[i] = {Unbiased(n.b), Unbiased(n.g), Unbiased(n.r), i};
    }
}

void NeuQuant::inxbuild()
{
    int previous = 0, start = 0;
    for (int i = 0; i < kNetSize; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kNetSize; ++j)
            if (m_map[j].g < m_map[smallest].g) smallest = j;
        if (smallest != i) std::swap(m_map[i], m_map[smallest]);
        const int green = m_map[i].g;
        if (green != previous) {
            // A green that occurs points at the middle of its run, and unused greens point at the
            // next higher entry: green 10 at entries 4 to 7 and 13 from entry 8 give index 6 for
            // 10, and 8 for 11 and 12.
            m_index[previous] = (start + i) >> 1;
            for (int v = previous + 1; v < green; ++v) m_index[v] = i;
            previous = green;
            start = i;
        }
    }
    m_index[previous] = (start + kNetSize - 1) >> 1;
    for (int v = previous + 1; v < 256; ++v) m_index[v] = kNetSize - 1;
}

int NeuQuant::search(int b, int g, int r) const
{
    int bestd = kSearchFar, best = kNetSize - 1;
    int up = m_index[std::clamp(g, 0, 255)];
    int down = up - 1;
    // Walk outward from the green index; a green gap alone at or beyond the best ends a side.
    auto consider = [&](int at, int greenGap) {
        const Entry& e = m_map[at];
        int d = greenGap + std::abs(e.b - b);
        if (d >= bestd) return;
        d += std::abs(e.r - r);
        if (d < bestd) {
            bestd = d;
            best = at;
        }
    };
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            // Above the palette's highest green the gap is negative: g 250 against 240 gives -10,
            // which cannot end the side and counts as 10.
            const int gap = m_map[up].g - g;
            if (gap >= bestd) {
                up = kNetSize;
            } else {
                consider(up, std::abs(gap));
                ++up;
            }
        }
        if (down >= 0) {
            const int gap = g - m_map[down].g;
            if (gap >= bestd) {
                down = -1;
            } else {
                consider(down, std::abs(gap));
                --down;
            }
        }
    }
    return best;
}

void NeuQuant::colour(int i, uint8_t out[3]) const
{
    const Entry& e = m_map[std::clamp(i, 0, kNetSize - 1)];
    out[0] = uint8_t(e.r);
    out[1] = uint8_t(e.g);
    out[2] = uint8_t(e.b);
}
