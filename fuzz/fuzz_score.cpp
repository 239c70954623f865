// The score: parse, then what the rest of the build derives from a score
// without rendering it (section map, lengths).
#include "memory_file.h"

#include "score.h"

#include <algorithm>

// Each input is parsed as score text. A rejected input must carry a reason, and an accepted one
// must pass the structural checks below. Any failing check aborts, so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    synth::ParseError error;
    const std::optional<synth::Score> score = synth::parseScore(text, &error);
    if (!score) {
        fuzz::check(!error.reason.empty(), "a rejected score says why");
        (void)error.message();
        return 0;
    }
    fuzz::check(!score->sections.empty(), "a score has sections");
    for (const synth::Pattern& pattern : score->patterns) {
        fuzz::check(pattern.bars() > 0, "a pattern has bars");
        fuzz::check(pattern.instrument >= 0 &&
                        pattern.instrument < static_cast<int>(score->instruments.size()),
                    "a pattern plays a known instrument");
    }
    for (const synth::Section& section : score->sections) {
        for (const synth::Play& play : section.plays) {
            // A play must name an existing pattern and cover bars firstBar to lastBar inside its
            // section, so a 4-bar section admits a lastBar of at most 3.
            fuzz::check(play.pattern >= 0 &&
                            play.pattern < static_cast<int>(score->patterns.size()) &&
                            0 <= play.firstBar && play.firstBar <= play.lastBar &&
                            play.lastBar < section.bars,
                        "a play lies inside its section");
        }
    }
    const std::vector<synth::SectionMark> marks = synth::sectionMap(*score);
    // The map holds one mark per section plus a closing mark, so 3 sections give 4 marks.
    fuzz::check(marks.size() == score->sections.size() + 1, "one mark per section and the end");
    const std::string table = synth::formatSectionMap(*score);
    // The formatted table must hold two more line breaks than there are marks: with 4 marks, 6
    // newlines.
    fuzz::check(std::count(table.begin(), table.end(), '\n') ==
                    static_cast<std::ptrdiff_t>(marks.size() + 2),
                "the section map has a line per mark");
    fuzz::check(score->totalSamples() >= 0, "a score lasts");
    return 0;
}
