// Command-line options: display choices that stand in for the setup dialog,
// so the show can start without a person at the screen.
#pragma once

#include "app/setup_dialog.h"

#include <string>
#include <vector>

struct ParsedOptions {
    bool help = false;
    std::string error;                     // empty when the arguments are valid
    std::optional<SetupChoices> choices;   // set when any display option was given
    bool edit = false;                     // --edit: the show follows its sources
    std::vector<std::string> trackSources; // --tracks FILE...
};

ParsedOptions parseOptions(const std::vector<std::string>& arguments);
extern const char* const optionsHelp;
