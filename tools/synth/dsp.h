// Small building blocks of the synthesiser: noise, band-limited oscillators,
// a state-variable filter, envelopes and delay lines. Everything is plain
// double arithmetic with no hidden state, so a render is the same every time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace synth::dsp {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;

inline uint64_t mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// White noise from a seed; the same seed gives the same noise.
class Noise {
  public:
    explicit Noise(uint64_t seed) : state(mix64(seed) | 1) {}
    // Uniform in [-1, 1).
    double next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t bits = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(bits >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    // Uniform in [0, 1).
    double unit() { return 0.5 * (next() + 1.0); }

  private:
    uint64_t state;
};

inline double midiToHz(double note) {
    return 440.0 * std::exp2((note - 69.0) / 12.0);
}
inline double centsToRatio(double cents) {
    return std::exp2(cents / 1200.0);
}
inline double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// The polynomial correction that takes the alias-causing corner off a step.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0.0;
    double next(double dt) {
        const double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        return v;
    }
};

struct Square {
    double phase = 0.0;
    double next(double dt) {
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        double shifted = phase + 0.5;
        if (shifted >= 1.0) {
            shifted -= 1.0;
        }
        v -= polyBlep(shifted, dt);
        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        return v;
    }
};

struct Sine {
    double phase = 0.0;
    double next(double dt) {
        const double v = std::sin(twoPi * phase);
        phase += dt;
        if (phase >= 1.0) {
            phase -= 1.0;
        }
        return v;
    }
};

// Trapezoidal state-variable filter: stays stable while its cutoff moves.
class Svf {
  public:
    struct Out {
        double low;
        double band;
        double high;
    };

    void set(double cutoff, double resonance, double rate) {
        cutoff = std::clamp(cutoff, 10.0, 0.45 * rate);
        const double g = std::tan(pi * cutoff / rate);
        k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    Out process(double v0) {
        const double v3 = v0 - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return {v2, v1, v0 - k * v1 - v2};
    }

  private:
    double ic1 = 0.0;
    double ic2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 2.0;
};

// One-pole smoothing low-pass; `high` is what it removes.
class OnePole {
  public:
    void set(double cutoff, double rate) { a = 1.0 - std::exp(-twoPi * cutoff / rate); }
    double low(double x) {
        z += a * (x - z);
        return z;
    }
    double high(double x) { return x - low(x); }

  private:
    double a = 1.0;
    double z = 0.0;
};

// Attack, decay to sustain while the note is held, then release. The
// release ends at exactly zero so nothing clicks when the voice stops.
struct Adsr {
    double attack = 0.005;
    double decay = 0.2;
    double sustain = 0.7;
    double release = 0.2;

    double held(double t) const {
        if (t < attack) {
            return t / attack;
        }
        return sustain + (1.0 - sustain) * std::exp(-3.0 * (t - attack) / decay);
    }

    // `t` seconds since the note started, `gate` its length in seconds.
    double at(double t, double gate) const {
        if (t < gate) {
            return held(t);
        }
        const double x = t - gate;
        if (x >= release) {
            return 0.0;
        }
        return held(gate) * std::exp(-4.0 * x / release) * (1.0 - x / release);
    }

    double length(double gate) const { return gate + release; }
};

// A delay line read at fractional positions.
class DelayLine {
  public:
    explicit DelayLine(size_t capacity = 1) : buffer(std::max<size_t>(capacity, 2), 0.0) {}
    void push(double x) {
        buffer[write] = x;
        write = (write + 1) % buffer.size();
    }
    // `delay` samples back from the newest sample pushed (1 = the newest).
    double read(double delay) const {
        const size_t n = buffer.size();
        delay = std::clamp(delay, 1.0, static_cast<double>(n - 1));
        const double pos = static_cast<double>(write + n) - delay;
        const size_t i0 = static_cast<size_t>(pos);
        const double frac = pos - static_cast<double>(i0);
        const double a = buffer[i0 % n];
        const double b = buffer[(i0 + 1) % n];
        return a + (b - a) * frac;
    }
    double readWhole(size_t delay) const {
        const size_t n = buffer.size();
        return buffer[(write + n - delay) % n];
    }

  private:
    std::vector<double> buffer;
    size_t write = 0;
};

} // namespace synth::dsp
