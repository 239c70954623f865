/*
 * Reads the text score format into a Score and supplies the timing, note and chord helpers the
 * rest of the tool builds on. Parser::parse walks the text line by line. An unindented keyword
 * line closes any open block, then either sets a global value, defines an instrument, or opens a
 * pattern or section block; indented lines extend the last pattern or section opened. Every error
 * is thrown as a Fault carrying its line, and parseScore alone catches it and turns it into a
 * ParseError. Patterns are stored as a flat run of steps, and sections record their first bar as a
 * running total, which the renderer uses to place every note and ramp.
 */
#include "score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace synth {

namespace {

// A voice keyword and the Voice it selects.
struct VoiceInfo {
    Voice voice;
    const char* name;
};

// The one table behind both the voice names the parser accepts and voiceName.
constexpr std::array<VoiceInfo, 11> voices = {{
    {Voice::Kick, "kick"},
    {Voice::Snare, "snare"},
    {Voice::Clap, "clap"},
    {Voice::Hat, "hat"},
    {Voice::OpenHat, "openhat"},
    {Voice::Crash, "crash"},
    {Voice::Riser, "riser"},
    {Voice::Bass, "bass"},
    {Voice::Pad, "pad"},
    {Voice::Lead, "lead"},
    {Voice::Pluck, "pluck"},
}};

// A setting of the text format: its name, where it lives and its range.
struct SettingInfo {
    const char* name;
    // A pointer to member, so one lookup can range-check and store any instrument setting.
    double Settings::*field;
    double low;
    double high;
};

// Bounds are inclusive. A setting not named on the instrument line keeps the voice default from
// defaultSettings.
constexpr std::array<SettingInfo, 15> settingInfos = {{
    {"gain", &Settings::gain, -60.0, 12.0},
    {"pan", &Settings::pan, -1.0, 1.0},
    {"reverb", &Settings::reverb, 0.0, 1.0},
    {"delay", &Settings::delay, 0.0, 1.0},
    {"duck", &Settings::duck, 0.0, 1.0},
    {"chorus", &Settings::chorus, 0.0, 1.0},
    {"lowcut", &Settings::lowcut, 0.0, 5000.0},
    {"cutoff", &Settings::cutoff, 20.0, 20000.0},
    {"resonance", &Settings::resonance, 0.0, 0.95},
    {"attack", &Settings::attack, 0.0, 10.0},
    {"decay", &Settings::decay, 0.001, 10.0},
    {"sustain", &Settings::sustain, 0.0, 1.0},
    {"release", &Settings::release, 0.001, 10.0},
    {"detune", &Settings::detune, 0.0, 100.0},
    {"pitch", &Settings::pitch, 20.0, 2000.0},
}};

struct ParamInfo {
    Param param;
    const char* name;
    double low;
    double high;
};

// Bounds for ramp and set values. Gain reaches down to −90 dB here, against −60 for an
// instrument's fixed gain.
constexpr std::array<ParamInfo, 4> paramInfos = {{
    {Param::Gain, "gain", -90.0, 12.0},
    {Param::Cutoff, "cutoff", 20.0, 20000.0},
    {Param::Reverb, "reverb", 0.0, 1.0},
    {Param::Delay, "delay", 0.0, 1.0},
}};

// A chord suffix written after the root, and its intervals in semitones above the root.
struct ChordQuality {
    const char* suffix;
    std::vector<int> intervals;
};

// Built once on first use. Intervals are folded into the pad window like any other, so 14 sounds a
// whole tone above the root inside the window, not a ninth above the octave. The empty suffix
// matches a bare root only.
const std::vector<ChordQuality>& chordQualities() {
    static const std::vector<ChordQuality> qualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},          {"5", {0, 7}},
        {"7", {0, 4, 7, 10}},     {"m7", {0, 3, 7, 10}},     {"maj7", {0, 4, 7, 11}},
        {"sus2", {0, 2, 7}},      {"sus4", {0, 5, 7}},       {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},       {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},
        {"7sus4", {0, 5, 7, 10}},
    };
    return qualities;
}

// Pads voice their chords inside fixed windows, so that neighbouring chords
// share notes and move by small steps instead of jumping.
constexpr int chordWindowLow = 55; // G3
constexpr int chordBassLow = 43;   // G2

// letters maps A..G to pitch classes counted from C = 0. One '#' or 'b' shifts a semitone, and the
// result wraps, so "Cb" gives 11 and "B#" gives 0. used reports 1 or 2 characters so callers can
// read what follows; it is left unset on failure, and trailing text is not checked here.
std::optional<int> parsePitchClass(const std::string& text, size_t* used) {
    if (text.empty()) {
        return std::nullopt;
    }
    static constexpr int letters[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    const char letter = text[0];
    if (letter < 'A' || letter > 'G') {
        return std::nullopt;
    }
    int pc = letters[letter - 'A'];
    size_t i = 1;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
        pc += text[i] == '#' ? 1 : -1;
        ++i;
    }
    *used = i;
    return (pc + 12) % 12;
}

// The whole word must be consumed, so "1.5x" fails. Infinities and NaN are refused so that the
// range checks that follow mean something.
std::optional<double> parseNumber(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Digits only, no sign, at most six, so std::stoi cannot overflow. "0" passes, and callers apply
// their own minimum.
std::optional<int> parseCount(const std::string& text) {
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return std::stoi(text);
}

// The characters allowed in instrument, pattern and section names.
bool isName(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

// %g drops trailing zeros, so bounds read as 0.001 or 20000 in messages.
std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Thrown inside the parser; turned into a ParseError at its edge.
struct Fault {
    int line;
    std::string reason;
};

// Every parse error leaves through this throw; parseScore is where it is caught.
[[noreturn]] void fail(int line, const std::string& reason) {
    throw Fault{line, reason};
}

// Splits on runs of any whitespace, so tabs and repeated spaces count the same.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Removes a comment: a '#' that starts a word (so "C#4" stays a note).
std::string stripComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Both bounds are inclusive, and the messages name the key, e.g. "'pan' must be between -1 and 1,
// got 2".
double parseValue(int line, const std::string& key, const std::string& text, double low,
                  double high) {
    const auto value = parseNumber(text);
    if (!value) {
        fail(line, "'" + key + "' needs a number, got '" + text + "'");
    }
    if (*value < low || *value > high) {
        fail(line, "'" + key + "' must be between " + formatNumber(low) + " and " +
                       formatNumber(high) + ", got " + text);
    }
    return *value;
}

// Splits "key=value" words; the callback stores each pair or rejects it.
template <typename Store>
void parsePairs(int line, const std::vector<std::string>& words, size_t first, Store store) {
    for (size_t i = first; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        // Splits at the first '='. An empty key or empty value is refused, and a repeated key
        // stores again, so the later value wins.
        if (eq == std::string::npos || eq == 0 || eq + 1 == words[i].size()) {
            fail(line, "expected key=value, got '" + words[i] + "'");
        }
        store(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
}

// Holds the score being built and which block, if any, indented lines belong to. A Parser serves
// one parse, since parse moves its score out.
class Parser {
  public:
    Score parse(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        // Counts every line, blank and comment lines included, so error line numbers match the
        // file.
        int number = 0;
        bool tempoSet = false;
        while (std::getline(in, raw)) {
            ++number;
            // Drops a trailing CR so files with CRLF endings parse the same.
            if (!raw.empty() && raw.back() == '\r') {
                raw.pop_back();
            }
            const std::string line = stripComment(raw);
            const auto words = splitWords(line);
            // Blank and comment-only lines are skipped before the block is closed, so they may sit
            // between a pattern's bar lines.
            if (words.empty()) {
                continue;
            }
            // Judged on the line after comment removal; a non-empty word list guarantees line[0]
            // exists.
            const bool indented = line[0] == ' ' || line[0] == '\t';
            if (indented) {
                if (block == Block::Pattern) {
                    patternLine(number, line);
                } else if (block == Block::Section) {
                    sectionLine(number, words);
                } else {
                    fail(number, "an indented line belongs under a pattern or a section");
                }
                continue;
            }
            // Any unindented line ends the open block, so a pattern's bars and a section's lines
            // must sit directly under their header.
            closeBlock();
            const std::string& keyword = words[0];
            if (keyword == "tempo") {
                expectCount(number, words, 2, "tempo BPM");
                score.tempo = parseValue(number, "tempo", words[1], 40.0, 300.0);
                // The tempo may appear anywhere, even after the sections, because all sample
                // timing is computed from score.tempo after parsing. A second tempo line overrides
                // the first.
                tempoSet = true;
            } else if (keyword == "tail") {
                expectCount(number, words, 2, "tail SECONDS");
                score.tail = parseValue(number, "tail", words[1], 0.0, 30.0);
            } else if (keyword == "master") {
                parsePairs(number, words, 1, [&](const std::string& key, const std::string& v) {
                    if (key == "loudness") {
                        score.master.loudness = parseValue(number, key, v, -40.0, 0.0);
                    } else if (key == "ceiling") {
                        score.master.ceiling = parseValue(number, key, v, -20.0, 0.0);
                    } else {
                        fail(number, "unknown master setting '" + key + "'");
                    }
                });
            } else if (keyword == "delay") {
                parsePairs(number, words, 1, [&](const std::string& key, const std::string& v) {
                    if (key == "beats") {
                        score.delay.beats = parseValue(number, key, v, 0.0625, 4.0);
                    } else if (key == "feedback") {
                        score.delay.feedback = parseValue(number, key, v, 0.0, 0.9);
                    } else {
                        fail(number, "unknown delay setting '" + key + "'");
                    }
                });
            } else if (keyword == "reverb") {
                parsePairs(number, words, 1, [&](const std::string& key, const std::string& v) {
                    if (key == "size") {
                        score.reverb.size = parseValue(number, key, v, 0.0, 1.0);
                    } else if (key == "damp") {
                        score.reverb.damp = parseValue(number, key, v, 0.0, 1.0);
                    } else {
                        fail(number, "unknown reverb setting '" + key + "'");
                    }
                });
            } else if (keyword == "instrument") {
                instrument(number, words);
            } else if (keyword == "pattern") {
                pattern(number, words);
            } else if (keyword == "section") {
                section(number, words);
            } else {
                fail(number, "unknown keyword '" + keyword + "'");
            }
        }
        closeBlock();
        if (!tempoSet) {
            fail(0, "the score sets no tempo");
        }
        if (score.sections.empty()) {
            fail(0, "the score has no sections");
        }
        // Overlaps are checked only once every section is known, because spans are compared across
        // the whole piece.
        checkRampOverlaps();
        return std::move(score);
    }

  private:
    enum class Block { None, Pattern, Section };

    static void expectCount(int line, const std::vector<std::string>& words, size_t count,
                            const char* form) {
        if (words.size() != count) {
            fail(line, std::string("expected '") + form + "'");
        }
    }

    // A pattern must have at least one step, which the renderer's modulo over pattern steps
    // depends on. A section with no lines is allowed.
    void closeBlock() {
        if (block == Block::Pattern) {
            const Pattern& p = score.patterns.back();
            if (p.steps.empty()) {
                fail(p.line, "pattern '" + p.name + "' has no bars");
            }
        }
        block = Block::None;
    }

    // Linear search over what is defined so far, returning −1 when absent, so a pattern must come
    // after its instrument and a play after its pattern.
    int findInstrument(const std::string& name) const {
        for (size_t i = 0; i < score.instruments.size(); ++i) {
            if (score.instruments[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    int findPattern(const std::string& name) const {
        for (size_t i = 0; i < score.patterns.size(); ++i) {
            if (score.patterns[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void checkNewName(int line, const std::string& kind, const std::string& name) {
        if (!isName(name)) {
            fail(line, "'" + name + "' is not a usable " + kind +
                           " name (letters, digits, '_', '-', '.')");
        }
    }

    // "master" is reserved because set and ramp lines use it as their target. Settings start from
    // the voice's defaults, then each key=value overrides one after its range check. The
    // unknown-voice message lists every name from the table.
    void instrument(int line, const std::vector<std::string>& words) {
        if (words.size() < 3) {
            fail(line, "expected 'instrument NAME VOICE [key=value ...]'");
        }
        checkNewName(line, "instrument", words[1]);
        if (words[1] == "master") {
            fail(line, "'master' is the mix itself, not an instrument name");
        }
        if (findInstrument(words[1]) >= 0) {
            fail(line, "instrument '" + words[1] + "' is defined twice");
        }
        Instrument made;
        made.name = words[1];
        made.line = line;
        const auto found = std::find_if(voices.begin(), voices.end(),
                                        [&](const VoiceInfo& v) { return words[2] == v.name; });
        if (found == voices.end()) {
            std::string known;
            for (const auto& v : voices) {
                known += known.empty() ? "" : ", ";
                known += v.name;
            }
            fail(line, "unknown voice '" + words[2] + "' (one of " + known + ")");
        }
        made.voice = found->voice;
        made.settings = defaultSettings(made.voice);
        parsePairs(line, words, 3, [&](const std::string& key, const std::string& value) {
            const auto info = std::find_if(settingInfos.begin(), settingInfos.end(),
                                           [&](const SettingInfo& s) { return key == s.name; });
            if (info == settingInfos.end()) {
                fail(line, "unknown instrument setting '" + key + "'");
            }
            made.settings.*(info->field) = parseValue(line, key, value, info->low, info->high);
        });
        score.instruments.push_back(made);
    }

    // Exactly three words, so a pattern line takes no settings. The new pattern's bars come on the
    // indented lines that follow.
    void pattern(int line, const std::vector<std::string>& words) {
        if (words.size() != 3) {
            fail(line, "expected 'pattern NAME INSTRUMENT' followed by indented bars");
        }
        checkNewName(line, "pattern", words[1]);
        if (findPattern(words[1]) >= 0) {
            fail(line, "pattern '" + words[1] + "' is defined twice");
        }
        const int instrument = findInstrument(words[2]);
        if (instrument < 0) {
            fail(line, "unknown instrument '" + words[2] + "'");
        }
        Pattern made;
        made.name = words[1];
        made.instrument = instrument;
        made.line = line;
        score.patterns.push_back(made);
        block = Block::Pattern;
    }

    // "." is a rest, and "-" extends the note before it. Steps accumulate across bars and lines,
    // so a hold can tie a note over a bar line; a hold at the very start or after a rest is
    // refused. Drum hits take X = 1.0, x = 0.8 and o = 0.5 and carry no notes. Pads read a chord,
    // and other voices read one note at velocity 1.
    Step parseStep(int line, Voice voice, const std::string& token, const Pattern& pattern) {
        Step step;
        if (token == ".") {
            return step;
        }
        if (token == "-") {
            if (pattern.steps.empty() || pattern.steps.back().kind == Step::Kind::Rest) {
                fail(line, "a hold '-' with no note before it");
            }
            step.kind = Step::Kind::Hold;
            return step;
        }
        step.kind = Step::Kind::Start;
        if (isDrumVoice(voice)) {
            if (token == "x") {
                step.velocity = 0.8;
            } else if (token == "X") {
                step.velocity = 1.0;
            } else if (token == "o") {
                step.velocity = 0.5;
            } else {
                fail(line, "'" + token + "' is not a hit (x, X, o, '.' or '-')");
            }
            return step;
        }
        step.velocity = 1.0;
        if (voice == Voice::Pad) {
            auto chord = parseChord(token);
            if (!chord) {
                fail(line, "'" + token + "' is not a chord");
            }
            step.notes = std::move(*chord);
            return step;
        }
        const auto note = parseNote(token);
        if (!note) {
            fail(line, "'" + token + "' is not a note");
        }
        step.notes.push_back(*note);
        return step;
    }

    // Splits the line at '|' into bars; empty pieces are skipped, so leading and trailing bars are
    // harmless. Each token fills stepsPerBar / n steps: its own step, then Rest fills after a rest
    // and Hold fills otherwise. A note or hit therefore lasts its whole share of the bar.
    void patternLine(int line, const std::string& text) {
        Pattern& pattern = score.patterns.back();
        const Voice voice = score.instruments[pattern.instrument].voice;
        std::vector<std::string> bars;
        std::string current;
        for (char c : text) {
            if (c == '|') {
                bars.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        bars.push_back(current);
        for (const std::string& bar : bars) {
            auto tokens = splitWords(bar);
            if (tokens.empty()) {
                continue;
            }
            // Drum bars may be written as one word, a character per step.
            if (isDrumVoice(voice) && tokens.size() == 1 && tokens[0].size() > 1) {
                // For example "x.x.x.x." becomes eight one-character tokens, while a single
                // one-character word such as "X" stays one step for the whole bar.
                const std::string compact = tokens[0];
                tokens.clear();
                for (char c : compact) {
                    tokens.emplace_back(1, c);
                }
            }
            const size_t n = tokens.size();
            if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16) {
                fail(line, "a bar has 1, 2, 4, 8 or 16 steps, got " + std::to_string(n));
            }
            const size_t span = stepsPerBar / n;
            for (const std::string& token : tokens) {
                Step step = parseStep(line, voice, token, pattern);
                const Step::Kind kind = step.kind;
                pattern.steps.push_back(std::move(step));
                for (size_t k = 1; k < span; ++k) {
                    Step fill;
                    fill.kind = kind == Step::Kind::Rest ? Step::Kind::Rest : Step::Kind::Hold;
                    pattern.steps.push_back(fill);
                }
            }
        }
    }

    // Names must be unique, and the length must be 8 or 16 bars. firstBar is the total of the
    // sections before it, so sections are laid end to end in file order.
    void section(int line, const std::vector<std::string>& words) {
        if (words.size() != 3) {
            fail(line, "expected 'section NAME BARS' followed by indented lines");
        }
        checkNewName(line, "section", words[1]);
        for (const Section& s : score.sections) {
            if (s.name == words[1]) {
                fail(line, "section '" + words[1] + "' is defined twice");
            }
        }
        const auto bars = parseCount(words[2]);
        if (!bars || (*bars != 8 && *bars != 16)) {
            fail(line, "a section is 8 or 16 bars, got '" + words[2] + "'");
        }
        Section made;
        made.name = words[1];
        made.bars = *bars;
        made.firstBar = score.totalBars();
        made.line = line;
        score.sections.push_back(made);
        block = Block::Section;
    }

    // Reads an optional "bars A-B" or "bars A" (1-based, inclusive) at
    // words[at]; without it the range is the whole section.
    void parseBarRange(int line, const std::vector<std::string>& words, size_t at,
                       const Section& section, int* first, int* last) {
        *first = 0;
        *last = section.bars - 1;
        // No range means the whole section. "bars 5" is the single bar 5, while "3-" or "-5" fails
        // because one side is empty. The result is stored 0-based and inclusive.
        if (words.size() == at) {
            return;
        }
        if (words.size() != at + 2 || words[at] != "bars") {
            fail(line, "expected 'bars FIRST-LAST' at the end of the line");
        }
        const std::string& range = words[at + 1];
        const size_t dash = range.find('-');
        const auto a = parseCount(range.substr(0, dash));
        const auto b = dash == std::string::npos ? a : parseCount(range.substr(dash + 1));
        if (!a || !b) {
            fail(line, "'" + range + "' is not a bar range such as 1-8");
        }
        if (*a < 1 || *b < *a) {
            fail(line, "bars " + range + " run backwards or start before bar 1");
        }
        if (*b > section.bars) {
            fail(line, "bars " + range + " go past the section's " + std::to_string(section.bars) +
                           " bars");
        }
        *first = *a - 1;
        *last = *b - 1;
    }

    // play may name any pattern defined earlier, including one already played in the section. set
    // is a ramp whose from and to are the same single value.
    void sectionLine(int line, const std::vector<std::string>& words) {
        Section& section = score.sections.back();
        const std::string& keyword = words[0];
        if (keyword == "play") {
            if (words.size() < 2) {
                fail(line, "expected 'play PATTERN [bars FIRST-LAST]'");
            }
            Play play;
            play.line = line;
            play.pattern = findPattern(words[1]);
            if (play.pattern < 0) {
                fail(line, "unknown pattern '" + words[1] + "'");
            }
            parseBarRange(line, words, 2, section, &play.firstBar, &play.lastBar);
            section.plays.push_back(play);
        } else if (keyword == "ramp" || keyword == "set") {
            const bool ramp = keyword == "ramp";
            const size_t values = ramp ? 2 : 1;
            // ramp needs at least five words and set at least four; anything after the values must
            // be the bar range.
            if (words.size() < 3 + values) {
                fail(line, ramp ? "expected 'ramp TARGET PARAM FROM TO [bars FIRST-LAST]'"
                                : "expected 'set TARGET PARAM VALUE [bars FIRST-LAST]'");
            }
            Ramp made;
            made.line = line;
            if (words[1] != "master") {
                made.instrument = findInstrument(words[1]);
                if (made.instrument < 0) {
                    fail(line, "unknown instrument '" + words[1] + "'");
                }
            }
            const auto info = std::find_if(paramInfos.begin(), paramInfos.end(),
                                           [&](const ParamInfo& p) { return words[2] == p.name; });
            if (info == paramInfos.end()) {
                fail(line, "unknown parameter '" + words[2] + "' (gain, cutoff, reverb, delay)");
            }
            if (made.instrument < 0 && info->param != Param::Gain) {
                fail(line, "the master has only 'gain'");
            }
            made.param = info->param;
            made.from = parseValue(line, words[2], words[3], info->low, info->high);
            made.to =
                ramp ? parseValue(line, words[2], words[4], info->low, info->high) : made.from;
            parseBarRange(line, words, 3 + values, section, &made.firstBar, &made.lastBar);
            section.ramps.push_back(made);
        } else {
            fail(line, "unknown section line '" + keyword + "' (play, ramp, set)");
        }
    }

    // Two ramps moving the same thing at the same time would fight.
    void checkRampOverlaps() const {
        struct Span {
            int instrument;
            Param param;
            int first;
            int end;
            int line;
        };
        std::vector<Span> spans;
        for (const Section& s : score.sections) {
            for (const Ramp& r : s.ramps) {
                // Each ramp becomes an absolute half-open bar span [first, end), so ramps in
                // different sections compare; set lines count too. Two spans on the same
                // instrument and parameter clash when each starts before the other ends. Adjacent
                // ranges such as bars 1-4 and 5-8 pass, and the later line is the one reported.
                spans.push_back({r.instrument, r.param, s.firstBar + r.firstBar,
                                 s.firstBar + r.lastBar + 1, r.line});
            }
        }
        for (size_t i = 0; i < spans.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                const Span& a = spans[j];
                const Span& b = spans[i];
                if (a.instrument == b.instrument && a.param == b.param && a.first < b.end &&
                    b.first < a.end) {
                    fail(b.line, "this ramp overlaps the one on line " + std::to_string(a.line));
                }
            }
        }
    }

    Score score;
    Block block = Block::None;
};

} // namespace

// Drum voices read x, X and o hits and carry no notes; the riser counts as one.
bool isDrumVoice(Voice voice) {
    switch (voice) {
    case Voice::Kick:
    case Voice::Snare:
    case Voice::Clap:
    case Voice::Hat:
    case Voice::OpenHat:
    case Voice::Crash:
    case Voice::Riser:
        return true;
    default:
        return false;
    }
}

// Returns "?" for a value the table does not list.
const char* voiceName(Voice voice) {
    for (const auto& v : voices) {
        if (v.voice == voice) {
            return v.name;
        }
    }
    return "?";
}

// Starts from the Settings defaults and changes only the fields listed for each voice.
Settings defaultSettings(Voice voice) {
    Settings s;
    switch (voice) {
    case Voice::Kick:
        s.pitch = 48.0;
        s.decay = 0.28;
        break;
    case Voice::Snare:
        s.pitch = 185.0;
        s.decay = 0.12;
        s.cutoff = 2600.0;
        break;
    case Voice::Clap:
        s.decay = 0.13;
        s.cutoff = 1300.0;
        break;
    case Voice::Hat:
        s.decay = 0.03;
        s.cutoff = 9000.0;
        break;
    case Voice::OpenHat:
        s.decay = 0.14;
        s.cutoff = 8500.0;
        break;
    case Voice::Crash:
        s.decay = 0.9;
        s.cutoff = 5000.0;
        break;
    case Voice::Riser:
        s.cutoff = 6000.0;
        s.resonance = 0.5;
        break;
    case Voice::Bass:
        s.cutoff = 700.0;
        s.resonance = 0.3;
        s.attack = 0.002;
        s.decay = 0.09;
        s.sustain = 0.6;
        s.release = 0.04;
        s.detune = 0.0;
        break;
    case Voice::Pad:
        s.cutoff = 1800.0;
        s.resonance = 0.15;
        s.attack = 0.35;
        s.decay = 1.0;
        s.sustain = 0.8;
        s.release = 1.0;
        s.detune = 14.0;
        break;
    case Voice::Lead:
        s.cutoff = 2400.0;
        s.resonance = 0.25;
        s.attack = 0.004;
        s.decay = 0.3;
        s.sustain = 0.75;
        s.release = 0.18;
        s.detune = 8.0;
        break;
    case Voice::Pluck:
        s.cutoff = 900.0;
        s.resonance = 0.3;
        s.attack = 0.002;
        s.decay = 0.25;
        s.sustain = 0.0;
        s.release = 0.12;
        s.detune = 6.0;
        break;
    }
    return s;
}

int Score::totalBars() const {
    int bars = 0;
    for (const Section& s : sections) {
        bars += s.bars;
    }
    return bars;
}

int64_t Score::sampleOfStep(int64_t step) const {
    // Rounds from the absolute step every time, so no error accumulates over a long piece. With 4
    // steps per beat at 120 BPM a step is 5512.5 samples, so step 3 lands on 16538.
    const double samplesPerStep = sampleRate * 60.0 / (tempo * (stepsPerBar / beatsPerBar));
    return std::llround(static_cast<double>(step) * samplesPerStep);
}

int64_t Score::totalSamples() const {
    // The end of the last bar plus the tail; a 2 s tail adds 88200 samples at 44.1 kHz.
    return sampleOfBar(totalBars()) + std::llround(tail * sampleRate);
}

std::string ParseError::message() const {
    if (line > 0) {
        return "line " + std::to_string(line) + ": " + reason;
    }
    return reason;
}

// Only Fault is caught. error may be null, in which case a failure simply yields no score.
std::optional<Score> parseScore(const std::string& text, ParseError* error) {
    try {
        return Parser().parse(text);
    } catch (const Fault& fault) {
        if (error) {
            error->line = fault.line;
            error->reason = fault.reason;
        }
        return std::nullopt;
    }
}

std::optional<Score> loadScore(const std::string& path, ParseError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            error->line = 0;
            error->reason = "cannot read " + path;
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseScore(text.str(), error);
}

std::optional<int> parseNote(const std::string& text) {
    size_t used = 0;
    // Exactly a letter, an optional accidental and one octave digit 0 to 8.
    if (!parsePitchClass(text, &used) || used + 1 != text.size() || text[used] < '0' ||
        text[used] > '8') {
        return std::nullopt;
    }
    // Counted from the letter, so "Cb4" is B3 and "B#3" is C4.
    static constexpr int letters[] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    int shift = 0;
    if (used == 2) {
        shift = text[1] == '#' ? 1 : -1;
    }
    const int octave = text[used] - '0';
    // 12 × (octave + 1) puts C4 at 60 and A4 at 69. The pitch is rebuilt from the letter plus the
    // shift, not from the wrapped pitch class, so the octave stays attached to the letter.
    return 12 * (octave + 1) + letters[text[0] - 'A'] + shift;
}

std::optional<std::vector<int>> parseChord(const std::string& text) {
    // Explicit notes joined by '+', at least two, returned sorted. The trailing '+' test is needed
    // because getline drops an empty final piece.
    if (text.find('+') != std::string::npos) {
        std::vector<int> notes;
        std::string part;
        std::istringstream in(text);
        while (std::getline(in, part, '+')) {
            const auto note = parseNote(part);
            if (!note) {
                return std::nullopt;
            }
            notes.push_back(*note);
        }
        if (notes.size() < 2 || text.back() == '+') {
            return std::nullopt;
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    }
    size_t used = 0;
    const auto root = parsePitchClass(text, &used);
    if (!root) {
        return std::nullopt;
    }
    // The rest of the word must equal a quality's suffix exactly.
    const std::string suffix = text.substr(used);
    for (const ChordQuality& quality : chordQualities()) {
        if (suffix != quality.suffix) {
            continue;
        }
        std::vector<int> notes;
        for (int interval : quality.intervals) {
            // Each pitch class is placed in the window 55..66. For Am (root 9, intervals 0, 3, 7)
            // that gives 57, 60 and 64, and the bass adds 45: the notes {45, 57, 60, 64}. A pitch
            // class already placed is not added twice.
            const int pc = (*root + interval) % 12;
            int note = chordWindowLow + ((pc - chordWindowLow) % 12 + 12) % 12;
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
                notes.push_back(note);
            }
        }
        // The root also sounds once in the window 43..54, below the voiced chord.
        notes.push_back(chordBassLow + ((*root - chordBassLow) % 12 + 12) % 12);
        std::sort(notes.begin(), notes.end());
        return notes;
    }
    return std::nullopt;
}

// One mark per section, then an "end" mark with 0 bars at the total bar count, whose seconds give
// the length before the tail. Rows are bars × rowsPerBar.
std::vector<SectionMark> sectionMap(const Score& score) {
    std::vector<SectionMark> marks;
    auto mark = [&](const std::string& name, int bars, int firstBar) {
        SectionMark m;
        m.name = name;
        m.bars = bars;
        m.firstBar = firstBar;
        m.firstRow = firstBar * rowsPerBar;
        m.seconds = firstBar * score.secondsPerBar();
        marks.push_back(m);
    };
    for (const Section& s : score.sections) {
        mark(s.name, s.bars, s.firstBar);
    }
    mark("end", 0, score.totalBars());
    return marks;
}

// A Markdown table with one row per mark; the "end" row leaves the bars column empty.
std::string formatSectionMap(const Score& score) {
    std::string out = "| section | bars | first bar | first row | start (s) |\n"
                      "|---|---|---|---|---|\n";
    for (const SectionMark& m : sectionMap(score)) {
        // Only the numbers go through a fixed buffer: names have no length limit.
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " | %d | %d | %.3f |\n", m.firstBar, m.firstRow,
                      m.seconds);
        out += "| " + m.name + " | " + (m.bars > 0 ? std::to_string(m.bars) : "") + numbers;
    }
    return out;
}

} // namespace synth
