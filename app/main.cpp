// The executable: reads the options, then runs the show.
#include "app/options.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "win32_ext.h"

#ifdef __EMSCRIPTEN__
#include "app/page_capture.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    ParsedOptions options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "zestro: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(optionsHelp, stdout);
        return 0;
    }
    if (argc > 1) {
        win32::setMessageBoxesBlocking(false);
    }
    presetChoices = options.choices;
    editMode.on = options.edit;
    editMode.trackSources = options.trackSources;
    registerSetupDialog();
#ifdef __EMSCRIPTEN__
    // The page asks for one frame at a show time instead of the show.
    if (const char* at = std::getenv("ZESTRO_CAPTURE_AT")) {
        return capturePageFrame(at, options.choices);
    }
#endif
    int result = WinMain(GetModuleHandleA(NULL), NULL, argc > 1 ? argv[1] : nullptr, 1);
    std::fflush(stdout);
    return result;
}
