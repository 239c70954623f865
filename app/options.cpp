/*
 * Turns the argument list into ParsedOptions. Options are read left to right: display options fill
 * a local SetupChoices, while --edit and --tracks go straight into the result. The first bad
 * option returns at once with error set, and --help returns at once with nothing else applied. The
 * choices are copied out only when at least one option was read, so a run without arguments leaves
 * them empty for the setup dialog. Two rules are checked after the loop, so their order on the
 * line does not matter.
 */
#include "app/options.h"

#include <cstdlib>
#include <cstring>

const char* const optionsHelp =
    "usage: zestro [options]\n"
    "Plays the show from the current directory. With no options a setup dialog asks for\n"
    "the display settings; any option below skips it, as if Run was pressed.\n"
    "  --mode WxH[@Hz]       display mode, for example 1280x720 or 1920x1080@60\n"
    "  --windowed            a borderless window instead of full screen\n"
    "  --fullscreen          full screen (the default)\n"
    "  --multisample N       multisampling of the render targets: 0 (none) or a sample\n"
    "                        count the graphics driver gives (2, 4, ... 16)\n"
    "  --quality Q           internal render size: full, high (3/4 of each side),\n"
    "                        medium (1/2), low (3/8), lowest (1/4), or auto (the\n"
    "                        default): starts at most at 1280x720 worth of pixels,\n"
    "                        then steps down while frames take longer than 30 ms;\n"
    "                        the picture is stretched to the window\n"
    "  --aspect A            physical aspect ratio of the screen: 4:3, 16:10 or 16:9\n"
    "  --edit                edit mode: the show follows its track, effect, picture and\n"
    "                        mesh files as they are saved, with transport keys and an\n"
    "                        overlay (Tab); windowed unless --fullscreen is given\n"
    "  --tracks FILE...      the track text sources for --edit (default: the sources the\n"
    "                        data tree in the current directory was built from)\n"
    "  --help                this text\n"
    "Given options also make message boxes one line each on standard error.\n";

namespace {

// Accepts 1 to 6 decimal digits only, so the largest value, 999999, fits in 32 bits and strtoul
// cannot overflow; "+5", "-1", " 5" and "" are refused.
bool parseUnsigned(const std::string& text, std::uint32_t* value) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// "1920x1080@60" splits into "1920x1080" and "60", giving 1920, 1080 and 60. Without '@' the
// refresh rate is left as it was. "1280x720@", "0x720" and "1280x720x2" are refused, because the
// height "720x2" is not all digits. choices changes only when the whole text is valid.
bool parseMode(const std::string& text, SetupChoices& choices) {
    std::string size = text, rate;
    if (auto at = text.find('@'); at != std::string::npos) {
        size = text.substr(0, at);
        rate = text.substr(at + 1);
    }
    auto x = size.find('x');
    std::uint32_t width = 0, height = 0, hz = 0;
    if (x == std::string::npos || !parseUnsigned(size.substr(0, x), &width) ||
        !parseUnsigned(size.substr(x + 1), &height) || width == 0 || height == 0) {
        return false;
    }
    if (text.find('@') != std::string::npos && (!parseUnsigned(rate, &hz) || hz == 0)) {
        return false;
    }
    choices.width = width;
    choices.height = height;
    if (hz) {
        choices.refreshRate = hz;
    }
    return true;
}

} // namespace

ParsedOptions parseOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    SetupChoices choices;
    bool any = false;
    bool fullscreenGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the next argument whatever it looks like, so "--mode --windowed" reads
        // "--windowed" as the mode and fails there. With no argument left it sets the error and
        // returns false.
        auto value = [&](std::string* out) {
            if (i + 1 >= arguments.size()) {
                parsed.error = option + " needs a value";
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        std::string text;
        // Help wins over anything later on the line; an error in an earlier option has already
        // returned.
        if (option == "--help" || option == "-h") {
            parsed.help = true;
            return parsed;
        } else if (option == "--windowed") {
            choices.fullscreen = false;
            fullscreenGiven = true;
        } else if (option == "--fullscreen") {
            choices.fullscreen = true;
            fullscreenGiven = true;
        } else if (option == "--edit") {
            parsed.edit = true;
        } else if (option == "--tracks") {
            // Takes every following argument up to the next one starting with "--". For example,
            // "--tracks a.txt b.txt --edit" adds two files and then reads --edit. A second
            // --tracks appends to the first.
            while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
                parsed.trackSources.push_back(arguments[++i]);
            }
            if (parsed.trackSources.empty()) {
                parsed.error = "--tracks needs at least one file";
                return parsed;
            }
        } else if (option == "--mode") {
            if (!value(&text)) {
                return parsed;
            }
            if (!parseMode(text, choices)) {
                parsed.error = "--mode takes WxH or WxH@Hz, not '" + text + "'";
                return parsed;
            }
        } else if (option == "--multisample") {
            if (!value(&text)) {
                return parsed;
            }
            std::uint32_t samples = 0;
            bool listed = false;
            // Text that is not a number, or a count matching no row's type, leaves listed false.
            if (parseUnsigned(text, &samples)) {
                for (const auto& row : multisampleRows) {
                    listed = listed || row.type == samples;
                }
            }
            if (!listed) {
                parsed.error =
                    "--multisample takes 0, 2, 4, 6, 8, 10, 12, 14 or 16, not '" + text + "'";
                return parsed;
            }
            choices.ms = static_cast<D3DMULTISAMPLE_TYPE>(samples);
        } else if (option == "--quality") {
            if (!value(&text)) {
                return parsed;
            }
            std::optional<Quality> quality = parseQuality(text);
            if (!quality) {
                parsed.error =
                    "--quality takes full, high, medium, low, lowest or auto, not '" + text + "'";
                return parsed;
            }
            choices.quality = quality;
        } else if (option == "--aspect") {
            if (!value(&text)) {
                return parsed;
            }
            int row = -1;
            // Only an exact text match with one of the three aspect rows is accepted.
            for (int r = 0; r < 3; ++r) {
                if (text == aspectRows[r].text) {
                    row = r;
                }
            }
            if (row < 0) {
                parsed.error = "--aspect takes 4:3, 16:10 or 16:9, not '" + text + "'";
                return parsed;
            }
            choices.aspectRow = row;
        } else {
            parsed.error = "unknown option '" + option + "'";
            return parsed;
        }
        // Reached only after a valid option, and --edit and --tracks count too, so any run with
        // valid arguments skips the dialog.
        any = true;
    }
    // Checked after the loop, so "--tracks f --edit" and "--edit --tracks f" are both accepted.
    if (!parsed.trackSources.empty() && !parsed.edit) {
        parsed.error = "--tracks is for --edit";
        return parsed;
    }
    // Edit mode works beside an editor: a window unless full screen is asked for.
    if (parsed.edit && !fullscreenGiven) {
        choices.fullscreen = false;
    }
    if (any) {
        parsed.choices = choices;
    }
    return parsed;
}
