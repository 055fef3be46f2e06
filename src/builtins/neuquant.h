// NeuQuant: the self-organising network that reduces a frame of GIF capture to 256
// colours. Three special neurons (black, white and the frame's first sampled colour)
// never learn; the other 253 start as a grey ramp and are pulled toward sampled pixels.
// After learning the palette is sorted by green, with an index by green that makes the
// nearest-colour search short.
//
// Relies on QFError for a bad sampling factor; it does not dither.
#pragma once

#include <cstdint>
#include <vector>

class NeuQuant {
public:
    static constexpr int kNetSize = 256;          // palette entries
    static constexpr int kSpecials = 3;           // black, white, background
    static constexpr int kMinPixels = 503;        // fewer give "Gif too small"

    // A factor outside 1..30 is reported ("Sample must be 1..30") and taken as 30.
    explicit NeuQuant(int samplingFactor);

    // Copies the RGBA pixels (bytes red, green, blue, alpha) and sets the network to its
    // start. False below 503 pixels: the frame is still quantised, and the caller
    // reports "Gif too small" once its work is safe from the report.
    bool setPixels(const uint8_t* rgba, int width, int height);
    void init();                                  // learn, unbias, inxbuild
    void learn();
    void inxbuild();

    // The palette index of the nearest colour (after init).
    int search(int b, int g, int r) const;
    // Palette entry i after init: red, green, blue in the bytes of out.
    void colour(int i, uint8_t out[3]) const;

private:
    struct Neuron {
        double b, g, r;
    };
    struct Entry {
        int b, g, r, neuron;                      // unbiased colour and the neuron it came from
    };

    void unbias();
    void alterWinner(int winner, double a, int b, int g, int r);
    void alterNeighbours(int winner, int rad, double a, int b, int g, int r);
    int contest(int b, int g, int r);             // the winner; updates frequencies and biases

    int m_samplefac;
    std::vector<uint8_t> m_pixels;                // RGBA copy
    int64_t m_count = 0;                          // pixels
    Neuron m_network[kNetSize];
    double m_freq[kNetSize];
    double m_bias[kNetSize];
    Entry m_map[kNetSize];                        // sorted by green after inxbuild
    int m_index[256];                             // green value -> where its search starts
};
