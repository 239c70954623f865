// Hash-based noise: the same arguments give the same values on every run,
// unlike the standard library's distributions. Lattice noises take a period
// so that patterns tile.
#pragma once

#include <cmath>
#include <cstdint>

namespace texgen {

inline std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return hash(static_cast<std::uint32_t>(x) * 0x9e3779b1U ^
                hash(static_cast<std::uint32_t>(y) + seed * 0x85ebca6bU));
}

// Uniform in 0..1.
inline float random01(std::uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline int wrap(int i, int period) {
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// Value noise in 0..1 on a lattice of `period` cells per unit square of
// (x, y) in 0..1; tiles with period 1 in both directions.
inline float valueNoise(float x, float y, int period, std::uint32_t seed) {
    const float fx = x * static_cast<float>(period), fy = y * static_cast<float>(period);
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
    float tx = fx - flx, ty = fy - fly;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    auto corner = [&](int i, int j) {
        return random01(hash(wrap(x0 + i, period), wrap(y0 + j, period), seed));
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// Sum of `octaves` value noises, each twice as fine and half as strong;
// normalised to 0..1, tiling with period 1.
inline float fbm(float x, float y, int period, int octaves, std::uint32_t seed) {
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * valueNoise(x, y, period << o, seed + static_cast<std::uint32_t>(o) * 101U);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// Cellular noise: distances to the nearest and second-nearest of one random
// point per cell, in cell units, tiling with period 1.
struct CellDistances {
    float nearest;
    float second;
    std::uint32_t id; // hash of the nearest point's cell
};

inline CellDistances cellNoise(float x, float y, int period, std::uint32_t seed) {
    const float fx = x * static_cast<float>(period), fy = y * static_cast<float>(period);
    const int cx = static_cast<int>(std::floor(fx)), cy = static_cast<int>(std::floor(fy));
    CellDistances result{1e9f, 1e9f, 0};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const std::uint32_t h = hash(wrap(cx + i, period), wrap(cy + j, period), seed);
            const float px = static_cast<float>(cx + i) + 0.15f + 0.7f * random01(h);
            const float py = static_cast<float>(cy + j) + 0.15f + 0.7f * random01(hash(h));
            const float d = std::hypot(fx - px, fy - py);
            if (d < result.nearest) {
                result.second = result.nearest;
                result.nearest = d;
                result.id = h;
            } else if (d < result.second) {
                result.second = d;
            }
        }
    }
    return result;
}

} // namespace texgen
