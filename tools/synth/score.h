// The score: the music as readable text, parsed into instruments, patterns
// and sections. The format is described in content/music/README.md; every
// rejected line is reported with its number and the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace synth {

constexpr int sampleRate = 44100;
constexpr int beatsPerBar = 4;
constexpr int stepsPerBar = 16;
// The show's row grid: 5 rows per beat.
constexpr int rowsPerBeat = 5;
constexpr int rowsPerBar = rowsPerBeat * beatsPerBar;

// The sound generators the renderer knows. Drum voices take hit patterns,
// melodic voices take notes, the pad takes chords.
enum class Voice { Kick, Snare, Clap, Hat, OpenHat, Crash, Riser, Bass, Pad, Lead, Pluck };

bool isDrumVoice(Voice voice);
const char* voiceName(Voice voice);

// Sound settings of an instrument. Not every voice uses every setting; the
// defaults depend on the voice (see defaultSettings).
struct Settings {
    double gain = 0.0;   // dB
    double pan = 0.0;    // -1 left .. 1 right
    double reverb = 0.0; // send, 0..1
    double delay = 0.0;  // send, 0..1
    double duck = 0.0;   // depth of the dip under each kick, 0..1
    double chorus = 0.0; // wet mix, 0..1
    double lowcut = 0.0; // Hz, a high-pass on the instrument; 0 for none
    double cutoff = 2000.0;
    double resonance = 0.2;
    double attack = 0.005;
    double decay = 0.2;
    double sustain = 0.7;
    double release = 0.2;
    double detune = 10.0; // cents
    double pitch = 50.0;  // Hz, drums: body tone
};

Settings defaultSettings(Voice voice);

struct Instrument {
    std::string name;
    Voice voice = Voice::Kick;
    Settings settings;
    int line = 0;
};

struct Step {
    enum class Kind { Rest, Hold, Start };
    Kind kind = Kind::Rest;
    std::vector<int> notes; // MIDI numbers (C4 = 60); empty for drum hits
    double velocity = 0.0;
};

struct Pattern {
    std::string name;
    int instrument = 0;
    int line = 0;
    std::vector<Step> steps; // stepsPerBar per bar
    int bars() const { return static_cast<int>(steps.size()) / stepsPerBar; }
};

// Parameters that a section can move over time.
enum class Param { Gain, Cutoff, Reverb, Delay };

struct Play {
    int pattern = 0;
    int firstBar = 0; // within the section, 0-based, inclusive
    int lastBar = 0;
    int line = 0;
};

struct Ramp {
    int instrument = -1; // -1: the master
    Param param = Param::Gain;
    double from = 0.0;
    double to = 0.0;
    int firstBar = 0; // within the section, 0-based, inclusive
    int lastBar = 0;
    int line = 0;
};

struct Section {
    std::string name;
    int bars = 0;
    int firstBar = 0; // in the piece
    int line = 0;
    std::vector<Play> plays;
    std::vector<Ramp> ramps;
};

struct Master {
    double loudness = -12.0; // dBFS RMS of the loud passages
    double ceiling = -1.0;   // dBFS, the highest sample peak
};

struct DelayFx {
    double beats = 0.75;
    double feedback = 0.4;
};

struct ReverbFx {
    double size = 0.8;
    double damp = 0.35;
};

struct Score {
    double tempo = 120.0; // beats per minute
    double tail = 0.0;    // seconds of sound after the last section
    Master master;
    DelayFx delay;
    ReverbFx reverb;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<Section> sections;

    int totalBars() const;
    double secondsPerBar() const { return 60.0 * beatsPerBar / tempo; }
    // The first sample of a step counted from the start of the piece.
    int64_t sampleOfStep(int64_t step) const;
    int64_t sampleOfBar(int bar) const { return sampleOfStep(int64_t{bar} * stepsPerBar); }
    int64_t totalSamples() const;
};

struct ParseError {
    int line = 0; // 1-based; 0 when the whole score is at fault
    std::string reason;
    std::string message() const;
};

// Parses a score. On failure returns nothing and fills `error` with the first
// fault found.
std::optional<Score> parseScore(const std::string& text, ParseError* error);

// Reads and parses a file; an unreadable file is reported as a ParseError on line 0.
std::optional<Score> loadScore(const std::string& path, ParseError* error);

// Parses a note name such as "A4", "C#3" or "Bb2" (C4 = 60).
std::optional<int> parseNote(const std::string& text);

// Parses a chord symbol ("Am", "F", "G7", "Cmaj7", "Dsus4", ...) or a stack of
// notes joined by '+' ("A3+C4+E4") into the notes a pad plays.
std::optional<std::vector<int>> parseChord(const std::string& text);

// Where each section starts, for everything that follows the music.
struct SectionMark {
    std::string name;
    int bars = 0;
    int firstBar = 0;
    int firstRow = 0;
    double seconds = 0.0;
};

// One mark per section, then one named "end" where the last section stops.
std::vector<SectionMark> sectionMap(const Score& score);

// The map as a Markdown table.
std::string formatSectionMap(const Score& score);

} // namespace synth
