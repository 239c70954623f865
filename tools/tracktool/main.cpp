// tracktool: the show's track files for the people who make the show.
//   compile  text -> one .track file per track
//   dump     .track files -> text
//   eval     the value of a track at rows, as the show computes it
//   plot     tracks over a row range -> PNG
#include "plot.h"
#include "sync/track_text.h"

#include "sync/track.h"
#include "sync/track_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Path prefix for track files when --base is absent; name "cam" maps to "s/synced_cam.track".
constexpr const char* defaultBase = "s/synced";

const char* const mainHelp = "Usage: tracktool COMMAND [ARGS...]\n"
                             "Reads, writes, evaluates and plots the show's track files.\n"
                             "\n"
                             "Commands:\n"
                             "  compile  text sources -> one BASE_NAME.track file per track\n"
                             "  dump     track files -> text\n"
                             "  eval     the value of a track at given rows\n"
                             "  plot     tracks over a row range -> PNG\n"
                             "\n"
                             "Run 'tracktool COMMAND --help' for the arguments of each command.\n";

const char* const textHelp =
    "Text form: a 'track NAME' line, then one key per line:\n"
    "  ROW VALUE INTERPOLATION\n"
    "ROW is a whole number from 0, VALUE a 32-bit float, INTERPOLATION one of\n"
    "step, linear, cosine, quadratic. '#' starts a comment. One file may hold\n"
    "many tracks.\n";

const char* const compileHelp =
    "Usage: tracktool compile SOURCE... [--base BASE]\n"
    "Writes one binary track file per track found in the text SOURCEs, named\n"
    "BASE_NAME.track as the show looks it up (BASE defaults to s/synced).\n"
    "Nothing is written unless every source is valid; errors are reported as\n"
    "FILE:LINE: REASON.\n";

const char* const dumpHelp =
    "Usage: tracktool dump TRACK... [--base BASE]\n"
    "Prints track files in the text form that 'compile' reads, keys in row\n"
    "order as the show sees them. TRACK is a path ending in .track, or a track\n"
    "name looked up as BASE_NAME.track (BASE defaults to s/synced). Track names\n"
    "are the file names with BASE_ and .track taken off.\n";

const char* const evalHelp =
    "Usage: tracktool eval TRACK ROW... [--base BASE]\n"
    "Prints 'ROW VALUE' for each ROW (fractional rows allowed), computed\n"
    "exactly as the show does. TRACK is a path ending in .track, or a track name\n"
    "looked up as BASE_NAME.track (BASE defaults to s/synced).\n";

const char* const plotHelp =
    "Usage: tracktool plot TRACK... --from ROW --to ROW --out FILE.png\n"
    "                      [--width PIXELS] [--height PIXELS] [--base BASE]\n"
    "Plots the tracks over the row range into a PNG, rows and seconds on the\n"
    "horizontal axis (12.75 rows per second), with a legend. TRACK is a path\n"
    "ending in .track, or a track name looked up as BASE_NAME.track.\n"
    "Width defaults to 1000, height to 500.\n";

// Thrown for every error; main prints the one line and exits non-zero.
struct Failure {
    // The one line main prints to stderr.
    std::string message;
    // 1 for runtime errors; 2 for usage errors (from usage() and an unknown command).
    int status = 1;
};

// Throws instead of exiting, so main's catch prints the message and returns the status, and open
// streams on the way are destroyed.
[[noreturn]] void fail(std::string message, int status = 1) {
    throw Failure{std::move(message), status};
}

// Usage errors use status 2 and point at the command's help.
[[noreturn]] void usage(const std::string& command, const std::string& message) {
    fail("tracktool " + command + ": " + message + " (see 'tracktool " + command + " --help')", 2);
}

// positional keeps argument order; options keeps one value per name.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

// Options are "--name value" anywhere among the arguments; a lone "-5" is a
// (negative) row, not an option.
Arguments parseArguments(const std::string& command, int argc, char** argv,
                         const std::vector<std::string>& known) {
    // argv here starts after the command word. --help only sets a flag, so an unknown option or
    // missing value still fails even when help is asked for.
    Arguments args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        // Only a "--" prefix marks an option, so "-5" stays a positional row. A bare "--" gives an
        // empty name and is rejected as unknown.
        if (arg.rfind("--", 0) == 0) {
            const std::string name = arg.substr(2);
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                usage(command, "unknown option '" + arg + "'");
            }
            if (i + 1 >= argc) {
                usage(command, "option '" + arg + "' needs a value");
            }
            // Taken verbatim even if it starts with "--". A repeated option overwrites the earlier
            // value.
            args.options[name] = argv[++i];
            continue;
        }
        args.positional.push_back(arg);
    }
    return args;
}

std::string option(const Arguments& args, const std::string& name, const std::string& fallback) {
    const auto found = args.options.find(name);
    return found == args.options.end() ? fallback : found->second;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// With base "s/synced" and name "cam" this gives "s/synced_cam.track", the same form compile
// writes.
std::string trackFilePath(const std::string& base, const std::string& name) {
    return base + "_" + name + ".track";
}

// name labels the output, path is where the keys were read from, and track holds them. runPlot
// keeps pointers to the track member.
struct NamedTrack {
    std::string name;
    std::string path;
    Track track;
};

// A TRACK argument: a .track path, or a name under the base path.
NamedTrack loadTrackArgument(const std::string& argument, const std::string& base) {
    NamedTrack result;
    // The name is the path with BASE_ and ".track" (6 characters) removed: "s/synced_cam.track"
    // gives "cam". The size check keeps that name non-empty. Any other .track path falls back to
    // its file name: "other/x.track" gives "x".
    if (endsWith(argument, ".track")) {
        result.path = argument;
        const std::string prefix = base + "_";
        if (argument.size() > prefix.size() + 6 && argument.rfind(prefix, 0) == 0) {
            result.name = argument.substr(prefix.size(), argument.size() - prefix.size() - 6);
        } else {
            const std::string file = std::filesystem::path(argument).filename().string();
            result.name = file.substr(0, file.size() - 6);
        }
    } else {
        result.name = argument;
        result.path = trackFilePath(base, argument);
    }

    // errno from the failed fopen feeds the message.
    std::FILE* file = std::fopen(result.path.c_str(), "rb");
    if (!file) {
        fail("tracktool: cannot open " + result.path + ": " + std::strerror(errno));
    }
    // readTrackKeys reports how many keys the file announced and how many it held. One more fgetc
    // before closing detects bytes past the last key.
    const TrackFileReadResult read = readTrackKeys(file, result.track);
    const bool trailing = std::fgetc(file) != EOF;
    std::fclose(file);
    // The show reads such files all the same; say so, but go on.
    if (read.read < read.promised) {
        std::fprintf(stderr, "tracktool: warning: %s holds %u of the %u keys it announces\n",
                     result.path.c_str(), read.read, read.promised);
    } else if (trailing) {
        std::fprintf(stderr, "tracktool: warning: %s has data after its %u keys\n",
                     result.path.c_str(), read.promised);
    }
    return result;
}

// Rows use the same float parser as the text form. A bad row is a usage error, status 2.
float parseRow(const std::string& command, const std::string& text) {
    float row = 0.0f;
    if (!parseFloat(text, row)) {
        usage(command, "bad row '" + text + "'");
    }
    return row;
}

// in.eof() is true only if the number used up all the text, so "500px" and "500 " fail; range 100
// to 10000.
int parsePixels(const std::string& command, const std::string& name, const std::string& text) {
    int value = 0;
    std::istringstream in(text);
    if (!(in >> value) || !in.eof() || value < 100 || value > 10000) {
        usage(command, "--" + name + " needs a whole number from 100 to 10000, got '" + text + "'");
    }
    return value;
}

// Every source is parsed into one vector before any file is written, so one bad source leaves all
// track files untouched.
int runCompile(int argc, char** argv) {
    const Arguments args = parseArguments("compile", argc, argv, {"base"});
    if (args.help) {
        std::fputs(compileHelp, stdout);
        std::fputs(textHelp, stdout);
        return 0;
    }
    if (args.positional.empty()) {
        usage("compile", "no source files given");
    }
    const std::string base = option(args, "base", defaultBase);

    std::vector<TextTrack> tracks;
    for (const std::string& source : args.positional) {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            fail("tracktool: cannot open " + source + ": " + std::strerror(errno));
        }
        std::ostringstream text;
        text << in.rdbuf();
        TextError error;
        if (!parseTrackText(source, text.str(), tracks, error)) {
            fail(error.message());
        }
    }

    // The directory error is ignored here; if the directory is still missing, writeTrackFile fails
    // and that error is reported with errno.
    const std::filesystem::path directory = std::filesystem::path(base).parent_path();
    if (!directory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
    }
    for (const TextTrack& t : tracks) {
        const std::string path = trackFilePath(base, t.name);
        if (!writeTrackFile(path, t.track)) {
            fail("tracktool: cannot write " + path + ": " + std::strerror(errno));
        }
        std::printf("%s: %zu keys\n", path.c_str(), t.track.getKeys().size());
    }
    return 0;
}

int runDump(int argc, char** argv) {
    const Arguments args = parseArguments("dump", argc, argv, {"base"});
    if (args.help) {
        std::fputs(dumpHelp, stdout);
        std::fputs(textHelp, stdout);
        return 0;
    }
    if (args.positional.empty()) {
        usage("dump", "no track files given");
    }
    const std::string base = option(args, "base", defaultBase);
    // Output is built whole before printing, so a failure on a later track prints nothing to
    // stdout. Tracks are separated by a blank line.
    std::string out;
    for (const std::string& argument : args.positional) {
        const NamedTrack t = loadTrackArgument(argument, base);
        if (!out.empty()) {
            out += "\n";
        }
        out += formatTrackText(t.name, t.track);
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

// The first positional is the track and the rest are rows. Negative rows such as "-5" arrive here
// as positionals.
int runEval(int argc, char** argv) {
    const Arguments args = parseArguments("eval", argc, argv, {"base"});
    if (args.help) {
        std::fputs(evalHelp, stdout);
        return 0;
    }
    if (args.positional.size() < 2) {
        usage("eval", "needs a track and at least one row");
    }
    const NamedTrack t = loadTrackArgument(args.positional[0], option(args, "base", defaultBase));
    for (std::size_t i = 1; i < args.positional.size(); ++i) {
        const float row = parseRow("eval", args.positional[i]);
        std::printf("%s %s\n", formatFloat(row).c_str(),
                    formatFloat(t.track.getValue(row)).c_str());
    }
    return 0;
}

int runPlot(int argc, char** argv) {
    const Arguments args =
        parseArguments("plot", argc, argv, {"base", "from", "to", "out", "width", "height"});
    if (args.help) {
        std::fputs(plotHelp, stdout);
        return 0;
    }
    if (args.positional.empty()) {
        usage("plot", "no tracks given");
    }
    // Required options are checked before any row is parsed, so a missing --to is reported even if
    // --from is malformed.
    for (const char* required : {"from", "to", "out"}) {
        if (!args.options.count(required)) {
            usage("plot", std::string("--") + required + " is required");
        }
    }
    PlotOptions plot;
    plot.fromRow = parseRow("plot", args.options.at("from"));
    plot.toRow = parseRow("plot", args.options.at("to"));
    // The negated comparison also rejects NaN, as well as equal or reversed bounds.
    if (!std::isfinite(plot.fromRow) || !std::isfinite(plot.toRow) ||
        !(plot.toRow > plot.fromRow)) {
        usage("plot", "--to must be a row after --from");
    }
    plot.width = parsePixels("plot", "width", option(args, "width", "1000"));
    plot.height = parsePixels("plot", "height", option(args, "height", "500"));

    const std::string base = option(args, "base", defaultBase);
    std::vector<NamedTrack> loaded;
    // Pointers into loaded are taken only after it is complete, so no reallocation moves them.
    // loaded must outlive the plotTracks call.
    loaded.reserve(args.positional.size());
    for (const std::string& argument : args.positional) {
        loaded.push_back(loadTrackArgument(argument, base));
    }
    std::vector<PlotTrack> tracks;
    for (const NamedTrack& t : loaded) {
        tracks.push_back(PlotTrack{t.name, &t.track});
    }
    std::string error;
    if (!plotTracks(tracks, plot, args.options.at("out"), error)) {
        fail("tracktool: " + error);
    }
    return 0;
}

} // namespace

// With no command, help goes to stderr with status 2. Subcommands receive argv shifted past the
// program and command words.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(mainHelp, stderr);
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(mainHelp, stdout);
            return 0;
        }
        if (command == "compile") {
            return runCompile(argc - 2, argv + 2);
        }
        if (command == "dump") {
            return runDump(argc - 2, argv + 2);
        }
        if (command == "eval") {
            return runEval(argc - 2, argv + 2);
        }
        if (command == "plot") {
            return runPlot(argc - 2, argv + 2);
        }
        // Throws inside the try, so it is printed and returns 2 like any other usage error.
        fail("tracktool: unknown command '" + command + "' (see 'tracktool --help')", 2);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return failure.status;
    }
}
