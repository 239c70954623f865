/*
 * Renders one note, chord or drum hit of a voice by adding its samples into a left and a right
 * float buffer. renderVoice picks a generator function by voice, and each generator stops at
 * min(count, voiceSamples(note)), so the lengths in voiceSamples must match each generator's
 * envelope tail. Each call builds its oscillators, noise and filters afresh, seeding the noise
 * from note.seed. Filters whose cutoff moves are re-tuned only every controlSamples samples. The
 * cutoff comes from an automation Lane, read at the piece-wide sample note.start + i.
 */
#include "voices.h"

#include "dsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {

namespace {

using namespace dsp;

constexpr double rate = sampleRate;
// Seconds per sample; every generator's t = i * dt is the time since the note began.
constexpr double dt = 1.0 / rate;
// Filters follow their cutoff at this many samples; tan() per sample is waste.
constexpr int controlSamples = 32;

// Cutoff i samples into the note: the attached lane read at the piece-wide sample, or the fixed
// setting when no lane is attached.
double cutoffAt(const NoteVoice& note, int64_t i) {
    return note.cutoff ? note.cutoff->at(note.start + i) : note.settings->cutoff;
}

// A short linear fade at the very end of a drum, so a cut-off tail never clicks.
double endFade(int64_t i, int64_t length) {
    // The fade is 441 samples or a quarter of the length, whichever is smaller. With length 1000
    // the fade is 250, so i = 900 leaves 100 and gives 0.4. Below 4 samples the fade is 0, so left
    // < fade is never true and no division by zero happens.
    const int64_t fade = std::min<int64_t>(441, length / 4);
    const int64_t left = length - i;
    return left < fade ? static_cast<double>(left) / static_cast<double>(fade) : 1.0;
}

int64_t seconds(double s) {
    // Rounds up, so any positive duration yields at least one sample.
    return static_cast<int64_t>(std::ceil(s * rate));
}

// Kick: a sine swept down from 3.6 times the pitch to the pitch, plus a short burst of high-passed
// noise, saturated by tanh. Its body decays with tau = decay / 2.8, so at the voiceSamples length
// of 1.7 * decay it has fallen to exp(-4.76), about 0.009.
void kick(const NoteVoice& note, float* left, float* right, int64_t count) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    Noise noise(note.seed);
    OnePole clickFilter;
    clickFilter.set(1800.0, rate);
    const double endHz = s.pitch;
    const double startHz = s.pitch * 3.6;
    const double tau = s.decay / 2.8;
    const double drive = 1.8;
    // Scales the saturation so an input of 1 still comes out as 1: tanh(1.8) is about 0.947, so
    // norm is about 1.056.
    const double norm = 1.0 / std::tanh(drive);
    double phase = 0.0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        // The pitch falls with a 28 ms time constant. At t = 0 it is 3.6 × pitch, and at t = 28 ms
        // it is pitch + 2.6 × pitch × 0.368, about 1.96 × pitch.
        const double hz = endHz + (startHz - endHz) * std::exp(-t / 0.028);
        // Accumulating phase keeps the waveform continuous while the frequency moves. Evaluating
        // sin(2π·hz·t) directly would jump as hz changes.
        phase += hz * dt;
        // A 0.6 ms ramp from zero keeps the onset from clicking.
        const double attack = std::min(1.0, t / 0.0006);
        const double body = std::sin(twoPi * phase) * std::exp(-t / tau) * attack;
        const double click = clickFilter.high(noise.next()) * std::exp(-t / 0.0025) * 0.5;
        const double v =
            std::tanh(drive * (body + click)) * norm * note.velocity * endFade(i, length);
        left[i] += static_cast<float>(v);
        right[i] += static_cast<float>(v);
    }
}

// Snare: two sines at the pitch and at 1.78 × pitch, both starting 50% sharp and settling within
// about 12 ms, plus noise through a band-pass at cutoff and a high-pass at 2.5 × cutoff. The noise
// decays with decay / 2.2, so at the 2.6 × decay length it is at exp(-5.72), about 0.003.
void snare(const NoteVoice& note, float* left, float* right, int64_t count) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    Noise noise(note.seed);
    Svf body;
    body.set(s.cutoff, 0.2, rate);
    Svf air;
    air.set(s.cutoff * 2.5, 0.1, rate);
    Sine low;
    Sine high;
    const double tau = s.decay / 2.2;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        const double drop = 1.0 + 0.5 * std::exp(-t / 0.012);
        const double tone =
            (0.6 * low.next(s.pitch * drop * dt) + 0.4 * high.next(s.pitch * 1.78 * drop * dt)) *
            std::exp(-t / 0.05);
        const double n = noise.next();
        // One noise sample feeds both filters, so the body and the air stay correlated.
        const double rattle = body.process(n).band * 1.2 + air.process(n).high * 0.45;
        const double attack = std::min(1.0, t / 0.0008);
        const double v = (0.55 * tone + rattle * std::exp(-t / tau)) * attack * note.velocity *
                         endFade(i, length);
        left[i] += static_cast<float>(v);
        right[i] += static_cast<float>(v);
    }
}

// Clap: three 4.5 ms noise bursts at 0, 10.5 and 21.5 ms, then a tail from 31 ms that decays with
// decay / 2.3. The Clap case in voiceSamples adds the same 0.031 s, so the two values must change
// together.
void clap(const NoteVoice& note, float* left, float* right, int64_t count) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    Noise noise(note.seed);
    // A second noise stream is added to one side and subtracted from the other, so left and right
    // differ while sharing most of the noise.
    Noise spread(note.seed ^ 0x5151);
    Svf band;
    band.set(s.cutoff, 0.45, rate);
    Svf bandR;
    bandR.set(s.cutoff * 1.08, 0.45, rate);
    constexpr std::array<double, 3> bursts = {0.0, 0.0105, 0.0215};
    constexpr double tailStart = 0.031;
    const double tau = s.decay / 2.3;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        double env = 0.0;
        for (double b : bursts) {
            // A burst counts only once its start time has passed. Overlapping bursts add together.
            if (t >= b) {
                env += std::exp(-(t - b) / 0.0045);
            }
        }
        if (t >= tailStart) {
            env += 0.85 * std::exp(-(t - tailStart) / tau);
        }
        const double a = noise.next();
        const double b = spread.next();
        const double fade = note.velocity * endFade(i, length) * 1.6;
        left[i] += static_cast<float>(band.process(0.85 * a + 0.15 * b).band * env * fade);
        right[i] += static_cast<float>(bandR.process(0.85 * a - 0.15 * b).band * env * fade);
    }
}

// The cymbal sound of the old analogue drum machines: six square waves at
// unrelated pitches, kept only in their top octaves, with a little noise.
void metal(const NoteVoice& note, float* left, float* right, int64_t count, double highPass) {
    // Hat and open hat band-pass around cutoff and then high-pass at 0.75 × cutoff, while the
    // crash high-passes at cutoff itself. Decay uses tau = decay / 2, so at the 3.5 × decay length
    // the level is exp(-7), about 0.001.
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    static constexpr std::array<double, 6> pitches = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    std::array<Square, 6> squares;
    Noise noise(note.seed);
    Noise noiseR(note.seed ^ 0xC0FFEE);
    for (size_t k = 0; k < squares.size(); ++k) {
        // The start phases are drawn from the same generator that later supplies left-channel
        // noise. Moving this loop changes the sound produced for a given seed.
        squares[k].phase = noise.unit();
    }
    Svf bandL;
    Svf bandR;
    bandL.set(s.cutoff, 0.3, rate);
    bandR.set(s.cutoff * 1.05, 0.3, rate);
    Svf highL;
    Svf highR;
    highL.set(highPass, 0.1, rate);
    highR.set(highPass, 0.1, rate);
    const double tau = s.decay / 2.0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        double m = 0.0;
        for (size_t k = 0; k < squares.size(); ++k) {
            m += squares[k].next(pitches[k] * dt);
        }
        // Dividing by the oscillator count keeps the sum at the scale of a single oscillator.
        m /= 6.0;
        const double env = std::exp(-t / tau) * std::min(1.0, t / 0.0005) * note.velocity *
                           endFade(i, length) * 1.4;
        const double nl = noise.next();
        const double nr = noiseR.next();
        // Noise goes both through the band-pass and 0.3 around it, and the high-pass then removes
        // what is left below highPass.
        const double l = highL.process(bandL.process(m + 0.55 * nl).band + 0.3 * nl).high;
        const double r = highR.process(bandR.process(m + 0.55 * nr).band + 0.3 * nr).high;
        left[i] += static_cast<float>(l * env);
        right[i] += static_cast<float>(r * env);
    }
}

// Riser: band-passed noise whose centre sweeps geometrically from 250 Hz to the cutoff over the
// gate. Its level rises as x², then falls linearly to zero over 30 ms, which matches the gate +
// 0.03 length in voiceSamples.
void riser(const NoteVoice& note, float* left, float* right, int64_t count) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    Noise noiseL(note.seed);
    Noise noiseR(note.seed ^ 0xA11CE);
    Svf l;
    Svf r;
    const double startHz = 250.0;
    // Flooring the gate at 10 ms keeps t / gate finite.
    const double gate = std::max(note.gate, 0.01);
    double env = 0.0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        const double x = std::min(t / gate, 1.0);
        // i = 0 is a multiple of controlSamples, so both filters are tuned before their first use.
        if (i % controlSamples == 0) {
            // With cutoff 4000 and x = 0.5: 250 × 16^0.5 = 1000 Hz.
            const double hz = startHz * std::pow(s.cutoff / startHz, x);
            l.set(hz, s.resonance, rate);
            r.set(hz * 1.03, s.resonance, rate);
        }
        if (t < gate) {
            env = x * x;
        } else {
            // 15 ms past the gate the level is 0.5, and it reaches 0 at 30 ms.
            env = std::max(0.0, 1.0 - (t - gate) / 0.03);
        }
        const double v = env * note.velocity;
        left[i] += static_cast<float>(l.process(noiseL.next()).band * v);
        right[i] += static_cast<float>(r.process(noiseR.next()).band * v);
    }
}

// Copies the four stage settings. The voices then call at(t, note.gate), so release timing follows
// the note's gate.
Adsr envelopeOf(const Settings& s) {
    Adsr env;
    env.attack = s.attack;
    env.decay = s.decay;
    env.sustain = s.sustain;
    env.release = s.release;
    return env;
}

// Bass plays only the first note, so notes must not be empty. Two saws sit detune cents apart, a
// sine runs an octave below (0.5 × hz), and the sound is low-passed and then saturated by tanh.
void bass(const NoteVoice& note, float* left, float* right, int64_t count) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    const Adsr env = envelopeOf(s);
    const double hz = midiToHz(note.notes.front());
    Saw saw;
    Saw saw2;
    Sine sub;
    Svf filter;
    const double ratio = centsToRatio(s.detune);
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        if (i % controlSamples == 0) {
            // The cutoff starts at 4 × the lane value and settles back to it. At 45 ms it is 1 + 3
            // × 0.368, about 2.1 times the lane value.
            const double sweep = 1.0 + 3.0 * std::exp(-t / 0.045);
            filter.set(cutoffAt(note, i) * sweep, s.resonance, rate);
        }
        const double raw = 0.5 * (saw.next(hz * dt) + saw2.next(hz * ratio * dt));
        const double body = filter.process(raw).low;
        const double v = std::tanh(1.4 * (0.9 * body + 0.55 * sub.next(0.5 * hz * dt))) *
                         env.at(t, note.gate) * note.velocity;
        left[i] += static_cast<float>(v);
        right[i] += static_cast<float>(v);
    }
}

// Four detuned saws per chord note spread across the stereo field, through
// one low-pass per side whose cutoff breathes slowly.
void pad(const NoteVoice& note, float* left, float* right, int64_t count) {
    // Each chord note gets four saws at -1, -0.33, 0.33 and +1 times detune cents. Each saw starts
    // at a random phase.
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    const Adsr env = envelopeOf(s);
    static constexpr std::array<double, 4> spread = {-1.0, -0.33, 0.33, 1.0};
    struct Osc {
        Saw saw;
        double step;
    };
    std::vector<std::array<Osc, 4>> oscs(note.notes.size());
    Noise noise(note.seed);
    for (size_t n = 0; n < note.notes.size(); ++n) {
        const double hz = midiToHz(note.notes[n]);
        for (size_t k = 0; k < 4; ++k) {
            oscs[n][k].saw.phase = noise.unit();
            oscs[n][k].step = hz * centsToRatio(spread[k] * s.detune) * dt;
        }
    }
    Svf filterL;
    Svf filterR;
    const double lfoPhase = noise.unit();
    // Scales the level by 1 / sqrt(note count) so chords do not grow too loud. Four notes give 0.5
    // / 2 = 0.25.
    const double level = 0.5 / std::sqrt(static_cast<double>(note.notes.size()));
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        const double e = env.at(t, note.gate);
        if (i % controlSamples == 0) {
            // Uses time within the piece, not within the note, for the slow 0.09 Hz cutoff wobble
            // of ±18%.
            const double absolute = static_cast<double>(note.start + i) * dt;
            const double breathe = 1.0 + 0.18 * std::sin(twoPi * (0.09 * absolute + lfoPhase));
            // The cutoff also follows the envelope: 65% of it at e = 0, and all of it at e = 1.
            const double hz = cutoffAt(note, i) * breathe * (0.65 + 0.35 * e);
            filterL.set(hz, s.resonance, rate);
            filterR.set(hz * 1.04, s.resonance, rate);
        }
        double l = 0.0;
        double r = 0.0;
        for (auto& note4 : oscs) {
            const double a = note4[0].saw.next(note4[0].step);
            const double b = note4[1].saw.next(note4[1].step);
            const double c = note4[2].saw.next(note4[2].step);
            const double d = note4[3].saw.next(note4[3].step);
            // Left takes saws 0, 1 and 2 at weights 1, 0.7 and 0.3. Right mirrors this with saws
            // 3, 2 and 1, which widens the stereo image.
            l += a + 0.7 * b + 0.3 * c;
            r += d + 0.7 * c + 0.3 * b;
        }
        const double g = e * level * note.velocity;
        left[i] += static_cast<float>(filterL.process(l).low * g);
        right[i] += static_cast<float>(filterR.process(r).low * g);
    }
}

// Lead and pluck: two detuned saws and a square, a filter that opens on each
// note; the lead sings with a late vibrato, the pluck snaps shut.
void lead(const NoteVoice& note, float* left, float* right, int64_t count, bool pluck) {
    const Settings& s = *note.settings;
    const int64_t length = std::min(count, voiceSamples(note));
    const Adsr env = envelopeOf(s);
    // The note number is held as a double so the vibrato can add fractional semitones.
    const double base = static_cast<double>(note.notes.front());
    Noise noise(note.seed);
    Saw sawA;
    Saw sawB;
    Square square;
    sawA.phase = noise.unit();
    sawB.phase = noise.unit();
    square.phase = noise.unit();
    Svf filterL;
    Svf filterR;
    // A pluck's cutoff starts at 6 × the lane value and falls back with a 70 ms time constant. A
    // lead's starts at 2.6 × and falls back over 160 ms.
    const double sweepAmount = pluck ? 5.0 : 1.6;
    const double sweepTime = pluck ? 0.07 : 0.16;
    double vibrato = 0.0;
    for (int64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) * dt;
        if (i % controlSamples == 0) {
            const double sweep = 1.0 + sweepAmount * std::exp(-t / sweepTime);
            const double hz = cutoffAt(note, i) * sweep;
            filterL.set(hz, s.resonance, rate);
            filterR.set(hz * 1.03, s.resonance, rate);
            if (!pluck) {
                // The vibrato depth grows from 0 at 0.2 s to 16 cents at 0.5 s. At 0.35 s it is 8
                // cents, swinging at 5.4 Hz.
                const double depth = 16.0 * std::clamp((t - 0.2) / 0.3, 0.0, 1.0);
                vibrato = depth * std::sin(twoPi * 5.4 * t);
            }
        }
        // vibrato / 100 turns cents into semitones. The vibrato changes only once per control
        // block.
        const double hz = midiToHz(base + vibrato / 100.0);
        const double a = sawA.next(hz * centsToRatio(-s.detune) * dt);
        const double b = sawB.next(hz * centsToRatio(s.detune) * dt);
        // The pluck's square sounds an octave above the saws.
        const double q = square.next(hz * (pluck ? 2.0 : 1.0) * dt) * 0.3;
        const double g = env.at(t, note.gate) * note.velocity * 0.45;
        left[i] += static_cast<float>(filterL.process(0.8 * a + 0.25 * b + q).low * g);
        right[i] += static_cast<float>(filterR.process(0.8 * b + 0.25 * a + q).low * g);
    }
}

} // namespace

// upper_bound with this comparator finds the first segment starting after the sample, so the one
// before it is the last segment starting at or before the sample. This needs segments sorted by
// start. Between segments the previous segment's end value holds. Zero-length segments jump
// straight to `to`. With from 200, to 800 and x = 0.5, exponential gives 400 and linear gives 500.
double Lane::at(int64_t sample) const {
    // The last segment starting at or before the sample.
    auto it = std::upper_bound(segments.begin(), segments.end(), sample,
                               [](int64_t s, const Segment& seg) { return s < seg.start; });
    if (it == segments.begin()) {
        return initial;
    }
    const Segment& seg = *(it - 1);
    if (sample >= seg.end || seg.end <= seg.start) {
        return seg.to;
    }
    const double x =
        static_cast<double>(sample - seg.start) / static_cast<double>(seg.end - seg.start);
    // Exponential interpolation needs both endpoints positive, and falls back to linear otherwise.
    if (exponential && seg.from > 0.0 && seg.to > 0.0) {
        return seg.from * std::pow(seg.to / seg.from, x);
    }
    return seg.from + (seg.to - seg.from) * x;
}

// Each length is a multiple of the voice's decay constant, so the tail has died away by the end.
// Sustained voices last their gate plus their release. A voice value outside the cases gives 0.
int64_t voiceSamples(const NoteVoice& note) {
    const Settings& s = *note.settings;
    switch (note.voice) {
    case Voice::Kick:
        return seconds(s.decay * 1.7);
    case Voice::Snare:
        return seconds(s.decay * 2.6);
    case Voice::Clap:
        return seconds(0.031 + s.decay * 2.8);
    case Voice::Hat:
    case Voice::OpenHat:
    case Voice::Crash:
        return seconds(s.decay * 3.5);
    case Voice::Riser:
        return seconds(note.gate + 0.03);
    case Voice::Bass:
    case Voice::Pad:
    case Voice::Lead:
    case Voice::Pluck:
        return seconds(note.gate + s.release);
    }
    return 0;
}

// Adds into the buffers rather than overwriting them, so callers clear them first and can mix many
// notes into them. Both buffers need room for min(count, voiceSamples(note)) floats.
void renderVoice(const NoteVoice& note, float* left, float* right, int64_t count) {
    if (count <= 0) {
        return;
    }
    switch (note.voice) {
    case Voice::Kick:
        kick(note, left, right, count);
        break;
    case Voice::Snare:
        snare(note, left, right, count);
        break;
    case Voice::Clap:
        clap(note, left, right, count);
        break;
    case Voice::Hat:
    case Voice::OpenHat:
        metal(note, left, right, count, note.settings->cutoff * 0.75);
        break;
    case Voice::Crash:
        metal(note, left, right, count, note.settings->cutoff);
        break;
    case Voice::Riser:
        riser(note, left, right, count);
        break;
    case Voice::Bass:
        bass(note, left, right, count);
        break;
    case Voice::Pad:
        pad(note, left, right, count);
        break;
    case Voice::Lead:
        lead(note, left, right, count, false);
        break;
    case Voice::Pluck:
        lead(note, left, right, count, true);
        break;
    }
}

} // namespace synth
