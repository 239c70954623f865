/*
 * Turns a parsed score into interleaved 16-bit stereo samples, running each stage over
 * whole-length float buffers. renderScore first expands the patterns into note events, builds the
 * automation lanes and the kick-driven duck curve, then renders each instrument alone into a
 * shared bus, filters and pans it, and adds it to the mix and to the reverb and delay sends. The
 * delay return is added to the mix and partly to the reverb send, and the reverb return joins the
 * mix under the master gain. The result is raised to the loudness target, soft-clipped and
 * peak-limited before it is quantised. Note seeds and the chorus sweep are taken from absolute
 * sample positions, not from positions within the render.
 */
#include "render.h"

#include "dsp.h"
#include "voices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace synth {

namespace {

using namespace dsp;

// Automation lanes are evaluated once per 32-sample block and linearly interpolated in between
// (see LaneReader).
constexpr int controlSamples = 32;

// One note or hit: its instrument index, its start as an absolute sample, the gate as its held
// length in seconds, the step's note numbers (left empty for drum hits) and the step's velocity.
struct Event {
    int instrument;
    int64_t start;
    double gate;
    std::vector<int> notes;
    double velocity;
};

// Every note of the bars [firstBar, endBar), in the order of the score.
std::vector<Event> expandNotes(const Score& score, int firstBar, int endBar) {
    std::vector<Event> events;
    for (const Section& section : score.sections) {
        for (const Play& play : section.plays) {
            const Pattern& pattern = score.patterns[play.pattern];
            const int64_t size = static_cast<int64_t>(pattern.steps.size());
            const int64_t rangeSteps = int64_t{play.lastBar - play.firstBar + 1} * stepsPerBar;
            const int64_t firstStep = int64_t{section.firstBar + play.firstBar} * stepsPerBar;
            // Step k reads pattern step k % size, so a one-bar pattern played over four bars loops
            // four times. size is never 0 because the parser refuses a pattern with no steps.
            for (int64_t k = 0; k < rangeSteps; ++k) {
                const Step& step = pattern.steps[k % size];
                if (step.kind != Step::Kind::Start) {
                    continue;
                }
                const int64_t globalStep = firstStep + k;
                const int64_t bar = globalStep / stepsPerBar;
                // Only notes that start inside the rendered bars are kept. A note held into the
                // range from an earlier bar is dropped, while one starting in range keeps its full
                // gate even past endBar.
                if (bar < firstBar || bar >= endBar) {
                    continue;
                }
                // A note lasts its start step plus every Hold step after it, cut at the end of the
                // play's bar range.
                int64_t length = 1;
                while (k + length < rangeSteps &&
                       pattern.steps[(k + length) % size].kind == Step::Kind::Hold) {
                    ++length;
                }
                // Both ends come from sampleOfStep on absolute steps, so the gate is the exact
                // rounded distance in samples, converted to seconds.
                const int64_t start = score.sampleOfStep(globalStep);
                const int64_t end = score.sampleOfStep(globalStep + length);
                events.push_back({pattern.instrument, start,
                                  static_cast<double>(end - start) / sampleRate, step.notes,
                                  step.velocity});
            }
        }
    }
    return events;
}

// The four automatable values of one instrument, or of the master, each a Lane with an initial
// value and a list of segments.
struct Lanes {
    Lane gain;
    Lane cutoff;
    Lane reverb;
    Lane delay;
};

// Maps a ramp's parameter to the lane it moves. The trailing return covers a value outside the
// four named ones.
Lane* laneOf(Lanes& lanes, Param param) {
    switch (param) {
    case Param::Gain:
        return &lanes.gain;
    case Param::Cutoff:
        return &lanes.cutoff;
    case Param::Reverb:
        return &lanes.reverb;
    case Param::Delay:
        return &lanes.delay;
    }
    return &lanes.gain;
}

// One set of lanes per instrument, then one for the master (only its gain moves).
std::vector<Lanes> buildLanes(const Score& score) {
    // Index instruments.size() is the master. Its Settings starts from the defaults with gain
    // forced to 0 dB, and only its gain lane ever gets segments, because the parser gives the
    // master no other parameter.
    std::vector<Lanes> lanes(score.instruments.size() + 1);
    for (size_t i = 0; i < lanes.size(); ++i) {
        Settings s;
        s.gain = 0.0;
        if (i < score.instruments.size()) {
            s = score.instruments[i].settings;
        }
        lanes[i].gain.initial = s.gain;
        lanes[i].cutoff.initial = s.cutoff;
        lanes[i].cutoff.exponential = true;
        lanes[i].reverb.initial = s.reverb;
        lanes[i].delay.initial = s.delay;
    }
    for (const Section& section : score.sections) {
        for (const Ramp& ramp : section.ramps) {
            // A negative instrument index marks a master ramp.
            const size_t owner =
                ramp.instrument < 0 ? score.instruments.size() : size_t(ramp.instrument);
            // Each segment runs from the first sample of its first bar to the first sample after
            // its last bar. The positions are absolute, so a partial render reads the same values
            // as a full one for the same bars.
            laneOf(lanes[owner], ramp.param)
                ->segments.push_back({score.sampleOfBar(section.firstBar + ramp.firstBar),
                                      score.sampleOfBar(section.firstBar + ramp.lastBar + 1),
                                      ramp.from, ramp.to});
        }
    }
    // Ramps within a section arrive in file order, not time order, so each lane is sorted by
    // start. The parser has already refused ramps that overlap on the same lane.
    for (Lanes& l : lanes) {
        for (Lane* lane : {&l.gain, &l.cutoff, &l.reverb, &l.delay}) {
            std::sort(
                lane->segments.begin(), lane->segments.end(),
                [](const Lane::Segment& a, const Lane::Segment& b) { return a.start < b.start; });
        }
    }
    return lanes;
}

// A lane read once per control block and interpolated in between.
class LaneReader {
  public:
    // origin turns the render-local index into the absolute sample the lane is addressed by.
    // shape, when given, is applied to the two block endpoints, so a gain lane in dB is
    // interpolated as linear gain.
    LaneReader(const Lane& lane, int64_t origin, double (*shape)(double) = nullptr)
        : lane(lane), origin(origin), shape(shape) {}
    // Fetches new endpoints only when i enters another block, so increasing calls cost one lane
    // lookup pair per 32 samples. For example, i = 70 lies in block 2, between local samples 64
    // and 96, with x = 6/32 = 0.1875.
    double at(int64_t i) {
        const int64_t block = i / controlSamples;
        if (block != current) {
            current = block;
            a = lane.at(origin + block * controlSamples);
            b = lane.at(origin + (block + 1) * controlSamples);
            if (shape) {
                a = shape(a);
                b = shape(b);
            }
        }
        const double x = static_cast<double>(i - block * controlSamples) / controlSamples;
        return a + (b - a) * x;
    }

  private:
    const Lane& lane;
    int64_t origin;
    double (*shape)(double);
    // -1 forces the first call to load its block.
    int64_t current = -1;
    double a = 0.0;
    double b = 0.0;
};

// Two equal-length float channels, zero-filled. Assigning Stereo(0) later frees a buffer once its
// stage is over.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(int64_t frames) : left(size_t(frames), 0.0f), right(size_t(frames), 0.0f) {}
    void clear() {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
};

// How far everything ducked dips at each moment: 1 right after a kick,
// back to 0 over a little more than half a beat.
std::vector<float> duckShape(const std::vector<Event>& events, const Score& score, int64_t origin,
                             int64_t frames) {
    std::vector<float> shape(size_t(frames), 0.0f);
    // At 44.1 kHz the attack is 176 samples and the recovery 10584. The curve rises linearly to 1,
    // then falls as the square of the remaining fraction and reaches 0 at the end of the recovery.
    const int64_t attack = std::llround(0.004 * sampleRate);
    const int64_t recover = std::llround(0.24 * sampleRate);
    for (const Event& e : events) {
        if (score.instruments[e.instrument].voice != Voice::Kick) {
            continue;
        }
        const int64_t at = e.start - origin;
        for (int64_t j = 0; j < attack + recover; ++j) {
            const int64_t i = at + j;
            if (i < 0 || i >= frames) {
                continue;
            }
            double v;
            if (j < attack) {
                v = static_cast<double>(j) / static_cast<double>(attack);
            } else {
                const double x = 1.0 - static_cast<double>(j - attack) / recover;
                v = x * x;
            }
            // Overlapping kicks take the maximum, not the sum, so the curve never exceeds the
            // loudest kick's velocity. Any part of a kick's curve outside the render is skipped.
            shape[size_t(i)] = std::max(shape[size_t(i)], static_cast<float>(v * e.velocity));
        }
    }
    return shape;
}

void chorus(Stereo& bus, double amount, int64_t origin) {
    DelayLine left(size_t(0.05 * sampleRate));
    DelayLine right(size_t(0.05 * sampleRate));
    const double dry = 1.0 - 0.3 * amount;
    const double wet = 0.7 * amount;
    for (size_t i = 0; i < bus.left.size(); ++i) {
        left.push(bus.left[i]);
        right.push(bus.right[i]);
        const double t = static_cast<double>(origin + int64_t(i)) / sampleRate;
        const double phase = twoPi * 0.31 * t;
        const double dl = (0.012 + 0.0035 * std::sin(phase)) * sampleRate;
        const double dr = (0.012 + 0.0035 * std::sin(phase + 0.5 * pi)) * sampleRate;
        bus.left[i] = static_cast<float>(dry * bus.left[i] + wet * left.read(dl));
        bus.right[i] = static_cast<float>(dry * bus.right[i] + wet * right.read(dr));
    }
}

// Echoes that bounce from left to right, darker and thinner each time.
void pingPong(Stereo& io, const Score& score) {
    // Delay time is beats × 60 / tempo seconds: 0.75 beats at 120 BPM is 0.375 s, which is 16538
    // samples after rounding at 44.1 kHz.
    const size_t delay = size_t(std::llround(score.delay.beats * 60.0 / score.tempo * sampleRate));
    DelayLine left(delay + 2);
    DelayLine right(delay + 2);
    OnePole darkL;
    OnePole darkR;
    OnePole thinL;
    OnePole thinR;
    darkL.set(3800.0, sampleRate);
    darkR.set(3800.0, sampleRate);
    thinL.set(280.0, sampleRate);
    thinR.set(280.0, sampleRate);
    const double fb = score.delay.feedback;
    // The mono input enters only the left line, and each line's output feeds the other line scaled
    // by fb. Echoes therefore alternate left, right, left, and every pass goes through the 3800 Hz
    // low-pass and the 280 Hz high-pass again. io ends up holding only the wet return.
    for (size_t i = 0; i < io.left.size(); ++i) {
        const double outL = left.readWhole(delay);
        const double outR = right.readWhole(delay);
        const double in = 0.5 * (io.left[i] + io.right[i]);
        left.push(thinL.high(darkL.low(in + fb * outR)));
        right.push(thinR.high(darkR.low(fb * outL)));
        io.left[i] = static_cast<float>(outL);
        io.right[i] = static_cast<float>(outR);
    }
}

// The classic eight parallel combs and four allpasses per side, the right
// side slightly longer so the two decorrelate.
class Reverb {
  public:
    // size sets comb feedback from 0.7 to 0.98. damp sets, from 0 to 0.4, the share of the
    // previous filtered value each comb keeps in its loop. Both stay below 1, so the loops decay.
    Reverb(double size, double damp) {
        static constexpr std::array<int, 8> combs = {1116, 1188, 1277, 1356,
                                                     1422, 1491, 1557, 1617};
        static constexpr std::array<int, 4> allpasses = {556, 441, 341, 225};
        constexpr int spread = 23;
        for (int side = 0; side < 2; ++side) {
            for (int c : combs) {
                comb[side].push_back(Comb(size_t(c + side * spread)));
            }
            for (int a : allpasses) {
                allpass[side].push_back(Allpass(size_t(a + side * spread)));
            }
        }
        feedback = 0.7 + 0.28 * size;
        this->damp = 0.4 * damp;
    }

    // Both sides receive the same mono input, so their outputs differ only through their buffer
    // lengths.
    void process(double in, double* outL, double* outR) {
        for (int side = 0; side < 2; ++side) {
            double sum = 0.0;
            for (Comb& c : comb[side]) {
                sum += c.process(in, feedback, damp);
            }
            for (Allpass& a : allpass[side]) {
                sum = a.process(sum);
            }
            (side == 0 ? *outL : *outR) = sum;
        }
    }

  private:
    struct Comb {
        explicit Comb(size_t n) : buffer(n, 0.0) {}
        // Returns the sample written buffer.size() calls ago. It stores the input plus a
        // low-passed copy of that output times fb, where damp is the weight kept from the previous
        // filtered value.
        double process(double in, double fb, double damp) {
            const double out = buffer[i];
            store = out * (1.0 - damp) + store * damp;
            buffer[i] = in + store * fb;
            i = (i + 1) % buffer.size();
            return out;
        }
        std::vector<double> buffer;
        size_t i = 0;
        double store = 0.0;
    };
    struct Allpass {
        explicit Allpass(size_t n) : buffer(n, 0.0) {}
        // Uses a fixed coefficient of 0.5 and the same one-sample-per-call circular index as Comb.
        double process(double in) {
            const double held = buffer[i];
            buffer[i] = in + held * 0.5;
            i = (i + 1) % buffer.size();
            return held - in;
        }
        std::vector<double> buffer;
        size_t i = 0;
    };
    std::array<std::vector<Comb>, 2> comb;
    std::array<std::vector<Allpass>, 2> allpass;
    double feedback = 0.84;
    double damp = 0.2;
};

// The send is summed to mono, band-limited to 220 Hz–7 kHz and delayed 18 ms before the tank. It
// is scaled by 0.03 going in and 3.0 coming out, and io is replaced by the wet return only.
void reverb(Stereo& io, const Score& score) {
    Reverb room(score.reverb.size, score.reverb.damp);
    const size_t preDelay = size_t(0.018 * sampleRate);
    DelayLine pre(preDelay + 2);
    OnePole thin;
    OnePole dark;
    thin.set(220.0, sampleRate);
    dark.set(7000.0, sampleRate);
    for (size_t i = 0; i < io.left.size(); ++i) {
        pre.push(thin.high(dark.low(0.5 * (io.left[i] + io.right[i]))));
        double l = 0.0;
        double r = 0.0;
        room.process(pre.readWhole(preDelay) * 0.03, &l, &r);
        io.left[i] = static_cast<float>(l * 3.0);
        io.right[i] = static_cast<float>(r * 3.0);
    }
}

// Identity up to 0.75, then a tanh curve that meets the line with the same slope and approaches 1
// without reaching it. For example, 1.0 maps to about 0.940 and 2.0 to about 0.99998, with the
// sign kept.
double softClip(double x) {
    constexpr double knee = 0.75;
    const double a = std::abs(x);
    if (a <= knee) {
        return x;
    }
    const double y = knee + (1.0 - knee) * std::tanh((a - knee) / (1.0 - knee));
    return x < 0.0 ? -y : y;
}

// The RMS that the loud passages reach: the 90th percentile of short windows.
double loudRms(const Stereo& mix) {
    // The 0.4 s windows (17640 frames) do not overlap, and a final partial window is dropped. A
    // render shorter than one window yields 0, which leaves the make-up gain at 1.
    const size_t window = size_t(0.4 * sampleRate);
    std::vector<double> rms;
    for (size_t start = 0; start + window <= mix.left.size(); start += window) {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i) {
            sum += double(mix.left[i]) * mix.left[i] + double(mix.right[i]) * mix.right[i];
        }
        rms.push_back(std::sqrt(sum / (2.0 * window)));
    }
    if (rms.empty()) {
        return 0.0;
    }
    std::sort(rms.begin(), rms.end());
    // Index floor(0.9 × (count − 1)): with 11 windows it picks index 9, the second loudest.
    return rms[size_t(0.9 * double(rms.size() - 1))];
}

// Look-ahead peak limiter. The gain at a sample is the mean of a smoothed
// envelope over the look-ahead window before it, and every envelope value in
// that window is already at or under what the sample needs, so no sample
// leaves above the ceiling and the gain never jumps.
double limit(Stereo& mix, double ceiling) {
    const size_t n = mix.left.size();
    if (n == 0) {
        return 0.0;
    }
    // 96 samples of look-ahead, about 2.2 ms at 44.1 kHz.
    const size_t ahead = 96;
    std::vector<double> need(n);
    for (size_t i = 0; i < n; ++i) {
        const double peak = std::max(std::abs(double(mix.left[i])), std::abs(double(mix.right[i])));
        // The gain that brings the louder channel down to the ceiling: a peak of 1.2 under a
        // ceiling of 0.9 needs 0.75.
        need[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    // Minimum of need over [i, i + ahead].
    std::vector<double> lowest(n);
    std::deque<size_t> window;
    // Scans backwards, keeping a deque of indices whose need values rise from front to back, which
    // gives the sliding minimum in linear time. Indices beyond j + ahead leave the front, so
    // lowest[j] is the smallest need in [j, j + ahead].
    for (size_t j = n; j-- > 0;) {
        while (!window.empty() && need[window.back()] >= need[j]) {
            window.pop_back();
        }
        window.push_back(j);
        while (window.front() > j + ahead) {
            window.pop_front();
        }
        lowest[j] = need[window.front()];
    }
    // The envelope drops at once to any lower value, but climbs back toward 1 by this fraction
    // each sample, a time constant of 80 ms.
    const double release = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    std::vector<double> env(n);
    double e = lowest[0];
    for (size_t i = 0; i < n; ++i) {
        e = std::min(lowest[i], e + (1.0 - e) * release);
        env[i] = e;
    }
    // Before the start the envelope is taken as its first value.
    double sum = lowest[0] * double(ahead);
    double deepest = 1.0;
    // sum always holds ahead + 1 values: the current envelope value and the 96 before it. During
    // the first 96 samples one padding copy of lowest[0] leaves per sample; after that the oldest
    // real value leaves instead.
    for (size_t i = 0; i < n; ++i) {
        sum += env[i];
        if (i >= 1) {
            sum -= i < ahead + 1 ? lowest[0] : env[i - ahead - 1];
        }
        const double gain = std::min(1.0, sum / double(ahead + 1));
        deepest = std::min(deepest, gain);
        // The clamp bounds each output sample to the ceiling, whatever the computed gain.
        mix.left[i] = static_cast<float>(std::clamp(mix.left[i] * gain, -ceiling, ceiling));
        mix.right[i] = static_cast<float>(std::clamp(mix.right[i] * gain, -ceiling, ceiling));
    }
    // 0 dB when nothing was reduced, otherwise the deepest reduction, e.g. −2.50 dB for a gain of
    // 0.75.
    return 20.0 * std::log10(deepest);
}

// Both figures are relative to 32768, so a sample of −32768 reads 0 dBFS. Silence, or no samples
// at all, gives −200.
Levels levelsOf(const int16_t* samples, size_t count) {
    Levels levels;
    if (count == 0) {
        return levels;
    }
    int peak = 0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
        sum += double(samples[i]) * samples[i];
    }
    auto db = [](double v) { return v > 0.0 ? 20.0 * std::log10(v) : -200.0; };
    levels.peakDb = db(peak / 32768.0);
    levels.rmsDb = db(std::sqrt(sum / double(count)) / 32768.0);
    return levels;
}

} // namespace

namespace {

// Filters and reverbs ringing out into silence end up on denormal numbers,
// which are slow and inaudible: flush them to zero while rendering.
class FlushDenormals {
  public:
#if defined(__SSE__)
    // Saves the control register and sets the flush mode described above; the destructor restores
    // the saved value, so the mode lasts only while renderScore runs. Without SSE the class is
    // empty.
    FlushDenormals() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | 0x8040);
    }
    ~FlushDenormals() {
        _mm_setcsr(saved);
    }

  private:
    unsigned saved;
#endif
};

} // namespace

std::vector<int16_t> renderScore(const Score& score, const RenderOptions& options,
                                 RenderReport* report) {
    // Held for the whole function, so every stage below runs with denormals flushed.
    const FlushDenormals flush;
    const int total = score.totalBars();
    // The bar range is clamped to the piece. Only a full render (bars < 0) runs to totalSamples
    // and so keeps the tail after the last bar. For example, --bars 3-4 gives firstBar 2, endBar 4
    // and exactly two bars of frames.
    const int firstBar = std::clamp(options.firstBar, 0, total);
    const int endBar = options.bars < 0 ? total : std::min(total, firstBar + options.bars);
    const int64_t origin = score.sampleOfBar(firstBar);
    const int64_t end = options.bars < 0 ? score.totalSamples() : score.sampleOfBar(endBar);
    const int64_t frames = std::max<int64_t>(0, end - origin);

    const std::vector<Event> events = expandNotes(score, firstBar, endBar);
    const std::vector<Lanes> lanes = buildLanes(score);
    const std::vector<float> duck = duckShape(events, score, origin, frames);

    Stereo mix(frames);
    Stereo delaySend(frames);
    Stereo reverbSend(frames);
    Stereo bus(frames);
    // Per-instrument sum of squares of the panned signal after gain and ducking, before the sends
    // and master stages; it feeds the report only.
    std::vector<double> instrumentEnergy(score.instruments.size(), 0.0);
    for (size_t index = 0; index < score.instruments.size(); ++index) {
        const Instrument& instrument = score.instruments[index];
        const Settings& s = instrument.settings;
        bool any = false;
        // One bus is reused for each instrument in turn, so it is cleared first. An instrument
        // with no notes in range skips filtering and mixing.
        bus.clear();
        for (const Event& e : events) {
            if (size_t(e.instrument) != index) {
                continue;
            }
            any = true;
            NoteVoice note;
            note.voice = instrument.voice;
            note.settings = &s;
            note.notes = e.notes;
            note.velocity = e.velocity;
            note.gate = e.gate;
            // The seed depends only on the note's absolute start and its instrument index, so a
            // note gets the same seed in a partial render as in a full one.
            note.seed = mix64(uint64_t(e.start) * 131 + index);
            note.cutoff = &lanes[index].cutoff;
            note.start = e.start;
            const int64_t at = e.start - origin;
            // at is never negative, because kept events start at or after the first rendered bar.
            // frames - at is the room left before the end of the buffer.
            renderVoice(note, bus.left.data() + at, bus.right.data() + at, frames - at);
        }
        if (!any) {
            continue;
        }
        // A lowcut of 0 disables the high-pass; otherwise each channel gets its own filter state.
        if (s.lowcut > 0.0) {
            Svf left;
            Svf right;
            left.set(s.lowcut, 0.29, sampleRate);
            right.set(s.lowcut, 0.29, sampleRate);
            for (size_t i = 0; i < size_t(frames); ++i) {
                bus.left[i] = static_cast<float>(left.process(bus.left[i]).high);
                bus.right[i] = static_cast<float>(right.process(bus.right[i]).high);
            }
        }
        if (s.chorus > 0.0) {
            chorus(bus, s.chorus, origin);
        }
        // Pan −1..1 maps to an angle of 0..π/2, scaled by √2 so the centre keeps unity. Pan 0
        // gives 1 on each side, and pan −1 gives √2 left and 0 right.
        const double angle = (s.pan + 1.0) * 0.25 * pi;
        const double panL = std::cos(angle) * std::numbers::sqrt2;
        const double panR = std::sin(angle) * std::numbers::sqrt2;
        LaneReader gain(lanes[index].gain, origin, dbToGain);
        LaneReader toReverb(lanes[index].reverb, origin);
        LaneReader toDelay(lanes[index].delay, origin);
        for (int64_t i = 0; i < frames; ++i) {
            // Ducking scales the gain by 1 − duck × curve: duck 0.6 just after a full-velocity
            // kick leaves 40%.
            const double g = gain.at(i) * (1.0 - s.duck * duck[size_t(i)]);
            const double l = bus.left[size_t(i)] * g * panL;
            const double r = bus.right[size_t(i)] * g * panR;
            mix.left[size_t(i)] += static_cast<float>(l);
            mix.right[size_t(i)] += static_cast<float>(r);
            instrumentEnergy[index] += l * l + r * r;
            const double rs = toReverb.at(i);
            const double ds = toDelay.at(i);
            // Sends are taken after gain, ducking and panning, so they follow the instrument's
            // level, then are scaled by their own lanes.
            reverbSend.left[size_t(i)] += static_cast<float>(l * rs);
            reverbSend.right[size_t(i)] += static_cast<float>(r * rs);
            delaySend.left[size_t(i)] += static_cast<float>(l * ds);
            delaySend.right[size_t(i)] += static_cast<float>(r * ds);
        }
    }
    bus = Stereo(0);

    // The delay runs before the reverb so that 0.3 of its echoes can join the reverb send and be
    // reverberated too.
    pingPong(delaySend, score);
    for (size_t i = 0; i < size_t(frames); ++i) {
        mix.left[i] += delaySend.left[i];
        mix.right[i] += delaySend.right[i];
        reverbSend.left[i] += 0.3f * delaySend.left[i];
        reverbSend.right[i] += 0.3f * delaySend.right[i];
    }
    delaySend = Stereo(0);
    reverb(reverbSend, score);

    // The master gain lane scales dry mix and reverb return together. An 18 Hz high-pass on each
    // side then removes any DC offset.
    LaneReader masterGain(lanes.back().gain, origin, dbToGain);
    OnePole dcL;
    OnePole dcR;
    dcL.set(18.0, sampleRate);
    dcR.set(18.0, sampleRate);
    for (size_t i = 0; i < size_t(frames); ++i) {
        const double g = masterGain.at(int64_t(i));
        mix.left[i] = static_cast<float>(dcL.high((mix.left[i] + reverbSend.left[i]) * g));
        mix.right[i] = static_cast<float>(dcR.high((mix.right[i] + reverbSend.right[i]) * g));
    }
    reverbSend = Stereo(0);

    // Brings the 90th-percentile window RMS to the score's loudness target, capped at +30 dB. A
    // loud RMS of 0.05 with a −14 dB target gives 0.1995 / 0.05 ≈ 3.99, about +12 dB; a silent mix
    // keeps a gain of 1.
    const double loud = loudRms(mix);
    double makeUp = 1.0;
    if (loud > 1e-7) {
        makeUp = std::min(dbToGain(score.master.loudness) / loud, dbToGain(30.0));
    }
    for (size_t i = 0; i < size_t(frames); ++i) {
        mix.left[i] = static_cast<float>(softClip(mix.left[i] * makeUp));
        mix.right[i] = static_cast<float>(softClip(mix.right[i] * makeUp));
    }
    const double limiting = limit(mix, dbToGain(score.master.ceiling));

    // Scaled by 32767; the limiter has already bounded every sample to the ceiling.
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (size_t i = 0; i < size_t(frames); ++i) {
        pcm[2 * i] = static_cast<int16_t>(std::lround(mix.left[i] * 32767.0));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(mix.right[i] * 32767.0));
    }
    if (report) {
        report->frames = frames;
        report->makeUpDb = 20.0 * std::log10(makeUp);
        report->limitingDb = limiting;
        report->notes = static_cast<int>(events.size());
        report->instrumentRmsDb.clear();
        for (double energy : instrumentEnergy) {
            // RMS over both channels of the whole render. It includes the make-up gain but not the
            // master gain lane, the soft clip or the limiter; an instrument that never sounded
            // reports −200.
            const double rms = frames > 0 ? std::sqrt(energy / (2.0 * double(frames))) : 0.0;
            report->instrumentRmsDb.push_back(rms > 0.0 ? 20.0 * std::log10(rms * makeUp) : -200.0);
        }
    }
    return pcm;
}

Levels measureLevels(const std::vector<int16_t>& interleaved) {
    return levelsOf(interleaved.data(), interleaved.size());
}

// Section bounds are clamped to the rendered length, so a section beyond the end of a shorter
// render measures as empty and reports −200 for both figures.
std::vector<Levels> measureSections(const Score& score, const std::vector<int16_t>& interleaved) {
    std::vector<Levels> levels;
    const size_t frames = interleaved.size() / 2;
    for (const Section& s : score.sections) {
        const size_t a = std::min(frames, size_t(score.sampleOfBar(s.firstBar)));
        const size_t b = std::min(frames, size_t(score.sampleOfBar(s.firstBar + s.bars)));
        levels.push_back(levelsOf(interleaved.data() + 2 * a, 2 * (b - a)));
    }
    return levels;
}

} // namespace synth
