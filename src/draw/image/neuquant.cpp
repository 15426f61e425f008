// neuquant.cpp - CNeuQuant: network set-up, learning by sampling the frame in a prime stride,
// the fixed colour map, its green index and the nearest-colour search.
#include "draw/image/neuquant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/support/error.h"

namespace {

// The strides of the sampling walk; the first that does not divide the pixel count is used.
constexpr int32_t NEUQUANT_PRIMES[] = {499, 491, 487};
constexpr int32_t NEUQUANT_LAST_PRIME = 503;
constexpr double NEUQUANT_BEST_START = 3.4028234663852886e38;
constexpr int32_t NEUQUANT_SEARCH_START = 1000;

int32_t NeuQuant_Step(int32_t count) {
    for (int32_t prime : NEUQUANT_PRIMES) {
        if (count % prime != 0) return prime;
    }
    return NEUQUANT_LAST_PRIME;
}

}  // namespace

CNeuQuant::CNeuQuant(int32_t sampleFactor) {
    if (sampleFactor < 1 || sampleFactor > 30) {
        Error_Runtime("Sample must be 1..30");
        return;
    }
    m_sampleFactor = sampleFactor;
}

CNeuQuant::~CNeuQuant() {
    FreePixels();
}

void CNeuQuant::FreePixels() {
    delete[] m_pixels;
    m_pixels = nullptr;
}

void CNeuQuant::SetImage(const uint32_t* pixels, int32_t width, int32_t height) {
    int64_t count = int64_t(width) * height;
    if (width <= 0 || height <= 0 || count < NEUQUANT_MIN_PIXELS) {
        Error_Runtime("Gif too small");
        return;
    }
    if (!pixels || count > INT32_MAX) return;
    uint32_t* copy = new (std::nothrow) uint32_t[size_t(count)];
    if (!copy) return;
    std::memcpy(copy, pixels, size_t(count) * 4);
    FreePixels();
    m_pixels = copy;
    m_pixelCount = int32_t(count);
    InitNetwork();
}

// Black, white, the background (set by the first sample), then a grey ramp.
void CNeuQuant::InitNetwork() {
    for (int32_t c = 0; c < 3; ++c) {
        m_network[0][c] = 0.0;
        m_network[1][c] = 255.0;
        m_network[2][c] = 0.0;
    }
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        if (i >= m_reserved) {
            double grey = (255.0 * (i - m_reserved)) / m_freeEntries;
            m_network[i][0] = m_network[i][1] = m_network[i][2] = grey;
        }
        m_bias[i] = 0.0;
        m_frequency[i] = 1.0 / NEUQUANT_NET_SIZE;
    }
}

void CNeuQuant::BuildIndex() {
    Learn();
    FixMap();
    BuildGreenIndex();
}

void CNeuQuant::Learn() {
    if (!m_pixels || m_pixelCount <= 0) return;
    int32_t samples = m_pixelCount / m_sampleFactor;
    // Fewer than 100 samples would make the decay period 0: decay after every sample instead.
    int32_t delta = samples / m_cycles;
    if (delta == 0) delta = 1;
    int32_t alpha = m_initialAlpha;
    int32_t biasRadius = m_initialBiasRadius;
    int32_t radius = biasRadius >> m_radiusBiasShift;
    if (radius <= 1) radius = 0;
    int32_t step = NeuQuant_Step(m_pixelCount);
    int64_t position = 0;

    for (int32_t i = 0; i < samples;) {
        uint32_t word = m_pixels[position];
        double b = (word >> 16) & 0xFF;
        double g = (word >> 8) & 0xFF;
        double r = word & 0xFF;
        if (i == 0) {
            m_network[m_backgroundEntry][0] = b;
            m_network[m_backgroundEntry][1] = g;
            m_network[m_backgroundEntry][2] = r;
        }
        int32_t winner = -1;
        for (int32_t k = 0; k < m_reserved; ++k) {
            if (m_network[k][0] == b && m_network[k][1] == g && m_network[k][2] == r) {
                winner = k;
                break;
            }
        }
        if (winner < 0) {
            winner = Contest(b, g, r);
            double factor = double(alpha) / m_initialAlpha;
            MoveWinner(factor, winner, b, g, r);
            if (radius > 0) MoveNeighbours(radius, winner, b, g, r, factor);
        }

        position += step;
        while (position >= m_pixelCount) position -= m_pixelCount;

        ++i;
        if (i % delta == 0) {
            biasRadius -= biasRadius / m_radiusDecrease;
            radius = biasRadius >> m_radiusBiasShift;
            if (radius <= 1) radius = 0;
            alpha -= alpha / ((m_sampleFactor - 1) / 3 + 30);
        }
    }
}

// The free entry nearest the colour wins outright; the one nearest after its bias (entries
// that win often are handicapped) is the one that learns.
int32_t CNeuQuant::Contest(double b, double g, double r) {
    double bestDistance = NEUQUANT_BEST_START;
    double bestBiasedDistance = NEUQUANT_BEST_START;
    int32_t best = -1;
    int32_t bestBiased = -1;
    for (int32_t i = m_reserved; i < NEUQUANT_NET_SIZE; ++i) {
        const double* n = m_network[i];
        double distance = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        double biased = distance - m_bias[i];
        if (biased < bestBiasedDistance) {
            bestBiasedDistance = biased;
            bestBiased = i;
        }
        m_frequency[i] -= m_beta * m_frequency[i];
        m_bias[i] += m_betaGamma * m_frequency[i];
    }
    if (best >= 0) {
        m_frequency[best] += m_beta;
        m_bias[best] -= m_betaGamma;
    }
    return bestBiased >= 0 ? bestBiased : m_reserved;
}

void CNeuQuant::MoveWinner(double factor, int32_t i, double b, double g, double r) {
    double* n = m_network[i];
    n[0] -= factor * (n[0] - b);
    n[1] -= factor * (n[1] - g);
    n[2] -= factor * (n[2] - r);
}

// Neighbours within the radius move less the further they are; reserved entries never move.
void CNeuQuant::MoveNeighbours(int32_t radius, int32_t i, double b, double g, double r,
                               double factor) {
    int32_t low = i - radius;
    if (low < m_reserved - 1) low = m_reserved - 1;
    int32_t high = i + radius;
    if (high > NEUQUANT_NET_SIZE) high = NEUQUANT_NET_SIZE;
    int32_t up = i + 1;
    int32_t down = i - 1;
    int32_t k = 0;
    int32_t radiusSquared = radius * radius;
    while (up < high || down > low) {
        double a = (factor * (radiusSquared - k * k)) / radiusSquared;
        ++k;
        if (up < high) MoveWinner(a, up++, b, g, r);
        if (down > low) MoveWinner(a, down--, b, g, r);
    }
}

void CNeuQuant::FixMap() {
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            int32_t value = int32_t(m_network[i][c] + 0.5);
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            m_colourMap[i][c] = value;
        }
        m_colourMap[i][3] = i;
    }
}

// Selection sort on green; each green value then points at where its search should start.
void CNeuQuant::BuildGreenIndex() {
    int32_t previous = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        int32_t smallest = i;
        int32_t smallestValue = m_colourMap[i][1];
        for (int32_t j = i + 1; j < NEUQUANT_NET_SIZE; ++j) {
            if (m_colourMap[j][1] < smallestValue) {
                smallest = j;
                smallestValue = m_colourMap[j][1];
            }
        }
        if (smallest != i) {
            for (int32_t c = 0; c < 4; ++c) std::swap(m_colourMap[i][c], m_colourMap[smallest][c]);
        }
        if (smallestValue != previous) {
            m_greenIndex[previous] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < smallestValue; ++j) m_greenIndex[j] = i;
            previous = smallestValue;
            start = i;
        }
    }
    m_greenIndex[previous] = (start + m_lastEntry) >> 1;
    for (int32_t j = previous + 1; j < NEUQUANT_NET_SIZE; ++j) m_greenIndex[j] = m_lastEntry;
}

// Searches outward from the green index in both directions; a direction stops once its green
// difference alone is as far as the best entry found.
int32_t CNeuQuant::FindClosest(int32_t blue, int32_t green, int32_t red) const {
    green &= 0xFF;
    int32_t bestDistance = NEUQUANT_SEARCH_START;
    int32_t best = -1;
    // Looks at one position; false when the search in its direction ends there.
    auto consider = [&](int32_t position, int32_t greenDistance) {
        if (greenDistance >= bestDistance) return false;
        const int32_t* p = m_colourMap[position];
        int32_t d = std::abs(greenDistance) + std::abs(p[0] - blue);
        if (d < bestDistance) {
            d += std::abs(p[2] - red);
            if (d < bestDistance) {
                bestDistance = d;
                best = position;
            }
        }
        return true;
    };
    int32_t up = m_greenIndex[green];
    int32_t down = up - 1;
    while (up < NEUQUANT_NET_SIZE || down >= 0) {
        if (up < NEUQUANT_NET_SIZE) {
            up = consider(up, m_colourMap[up][1] - green) ? up + 1 : NEUQUANT_NET_SIZE;
        }
        if (down >= 0) {
            down = consider(down, green - m_colourMap[down][1]) ? down - 1 : -1;
        }
    }
    return best;
}
