// The show's own setup dialog (its template and procedure) over the page's
// form, with an adapter of chosen modes: what the form fills must be what the
// desktop dialog fills. setup.html drives it; check.py reads what it printed.
#include "app/setup_dialog.h"
#include "gfx/display.h"
#include "post/render_texture.h"
#include "support/fake_adapter.h"
#include "win32_ext.h"

#include <cstdio>
#include <cstdlib>

DisplaySettings displaySettings;
IDirect3D9* direct3D = nullptr;

// What the quality code reaches beyond the dialog; the dialog never calls it.
std::uint32_t scaledSide(std::uint32_t side, float) {
    return side;
}
bool D3D9Display::setRenderScale(float) {
    return false;
}
void releaseRelativeTargets() {}
void createRelativeTargets() {}

int main() {
    FakeAdapter adapter;
    adapter.modes = {mode(320, 240), mode(640, 480), mode(800, 600), mode(1280, 720),
                     mode(1920, 1080, 75)};
    adapter.desktop = mode(1920, 1080);
    adapter.supportedSamples = {0, 2, 4};
    direct3D = &adapter;
    registerSetupDialog();
    const bool run = runSetupDialog();
    const DisplaySettings& s = displaySettings;
    std::printf("run %d fullscreen %d vsync %d quality %s\n", run ? 1 : 0, s.fullscreen ? 1 : 0,
                s.vsync ? 1 : 0, qualityName(qualityChoice));
    if (std::FILE* file = std::fopen("lol.txt", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::printf("lol.txt: %s", line);
        }
        std::fclose(file);
    }
    // A main that has waited through Asyncify and then returns does not end
    // the runtime (no exit, no Module.onExit); exit() does.
    std::fflush(stdout);
    std::exit(0);
}
