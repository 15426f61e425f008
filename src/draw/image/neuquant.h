// neuquant.h - CNeuQuant, the colour quantiser that gives each recorded GIF frame its 256-colour
// map: a self-organising network of floating-point neurons with three reserved colours (black,
// white and the frame's first sampled colour).
#pragma once

#include <cstdint>

constexpr int32_t NEUQUANT_NET_SIZE = 256;
constexpr int32_t NEUQUANT_MIN_PIXELS = 503;

class CNeuQuant {
public:
    // A sample factor outside 1..30 raises "Sample must be 1..30" and is not stored.
    explicit CNeuQuant(int32_t sampleFactor);
    ~CNeuQuant();
    CNeuQuant(const CNeuQuant&) = delete;
    CNeuQuant& operator=(const CNeuQuant&) = delete;

    // Copies width x height pixel words (0xAABBGGRR) and sets up the network; fewer than 503
    // pixels raise "Gif too small" and set nothing.
    void SetImage(const uint32_t* pixels, int32_t width, int32_t height);
    // Learns from the pixels, fixes the colour map and builds the green index.
    void BuildIndex();
    // The position in the sorted map of the entry closest to the colour.
    int32_t FindClosest(int32_t blue, int32_t green, int32_t red) const;
    // Frees the pixel copy (the user does this before deleting the quantiser).
    void FreePixels();

    // Map entry i after BuildIndex: first (blue), second (green), third (red) component and the
    // entry's index before sorting.
    const int32_t* MapEntry(int32_t i) const { return m_colourMap[i]; }
    // The network before the map is fixed: entry i's component c (0 blue, 1 green, 2 red).
    double Neuron(int32_t i, int32_t c) const { return m_network[i][c]; }
    int32_t GetSampleFactor() const { return m_sampleFactor; }
    int32_t GetPixelCount() const { return m_pixelCount; }

private:
    void InitNetwork();
    void Learn();
    int32_t Contest(double b, double g, double r);
    void MoveWinner(double factor, int32_t i, double b, double g, double r);
    void MoveNeighbours(int32_t radius, int32_t i, double b, double g, double r, double factor);
    void FixMap();
    void BuildGreenIndex();

    int32_t m_cycles = 100;
    int32_t m_reserved = 3;
    int32_t m_backgroundEntry = 2;
    int32_t m_freeEntries = NEUQUANT_NET_SIZE - 3;
    int32_t m_lastEntry = NEUQUANT_NET_SIZE - 1;
    int32_t m_initialRadius = 32;
    int32_t m_radiusBiasShift = 6;
    int32_t m_radiusBias = 1 << 6;
    int32_t m_initialBiasRadius = 32 * (1 << 6);
    int32_t m_radiusDecrease = 30;
    int32_t m_alphaBiasShift = 10;
    int32_t m_initialAlpha = 1 << 10;
    double m_gamma = 1024.0;
    double m_beta = 1.0 / 1024.0;
    double m_betaGamma = 1.0;
    double m_network[NEUQUANT_NET_SIZE][3] = {};
    int32_t m_colourMap[NEUQUANT_NET_SIZE][4] = {};
    int32_t m_greenIndex[NEUQUANT_NET_SIZE] = {};
    double m_bias[NEUQUANT_NET_SIZE] = {};
    double m_frequency[NEUQUANT_NET_SIZE] = {};
    uint32_t* m_pixels = nullptr;
    int32_t m_pixelCount = 0;
    int32_t m_sampleFactor = 1;
};
