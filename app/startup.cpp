/*
 * Takes the program from start-up to shutdown: Direct3D check, settings from the dialog or
 * presets, window, internal render scale, audio and loading. It then runs either the editor or the
 * synced show. Each failure reports one line and returns a code: 0 for Exit or an unreadable
 * soundtrack, 2 for an option this machine cannot give, and -1 otherwise. The ZESTRO_INJECT_FAULT
 * environment variable can force out-of-memory failures at named steps so these paths can be
 * exercised.
 */
#include "app/startup.h"

#include "app/main_loop.h"
#include "app/quality.h"
#include "app/setup_dialog.h"
#include "bass.h"
#include "edit/edit_show.h"
#include "gfx/display.h"
#include "post/filters.h"
#include "resources/effect_stack.h"
#include "sync/bass_timer.h"
#include "sync/device.h"
#include "sync/track.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

EditMode editMode;

void reportError(const char* text) {
    std::fprintf(stderr, "*** error: %s\n", text);
}

namespace {

// Start-up failures before the show: report, release the display, and end.
int endEarly(D3D9Display& display, const char* text, int result) {
    // A null text ends silently, as after Exit.
    if (text) {
        reportError(text);
    }
    display.release();
    return result;
}

// Testing aid: ZESTRO_INJECT_FAULT names a step ("loading", "sync-device" or
// "playing") that then runs out of memory, so tests reach the error paths.
bool faultInjectedAt(const char* step) {
    const char* chosen = std::getenv("ZESTRO_INJECT_FAULT");
    return chosen && std::strcmp(chosen, step) == 0;
}

void injectFault(const char* step) {
    if (faultInjectedAt(step)) {
        throw std::bad_alloc();
    }
}

// The injected fault of the first frame: a sync device whose update fails.
class FailingUpdate : public sync::Device {
  public:
    // Passes an empty base path to sync::Device and keeps the real device, so tracks still come
    // from it.
    explicit FailingUpdate(std::unique_ptr<sync::Device> inner)
        : sync::Device(std::string()), inner(std::move(inner)) {}
    Track* getTrack(const std::string& name) override { return inner->getTrack(name); }
    // Every update call throws std::bad_alloc, which derives from std::exception.
    bool update(float) override { throw std::bad_alloc(); }

  private:
    std::unique_ptr<sync::Device> inner;
};

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int result = 0;
    D3D9Display display;
    // Nothing can be shown without the Direct3D object; its box was shown.
    if (!direct3D) {
        return endEarly(display, "no graphics device could be opened", -1);
    }
    try {
        // false means the user pressed Exit. UnavailableChoice must be caught before
        // std::exception, which it derives from through std::runtime_error.
        if (!runSetupDialog()) {
            return endEarly(display, nullptr, 0);
        }
    } catch (const UnavailableChoice& error) {
        // Refused like a bad option: one line, exit code 2.
        std::fprintf(stderr, "zestro: %s (see --help)\n", error.what());
        display.release();
        return 2;
    } catch (const std::exception& error) {
        return endEarly(display, error.what(), -1);
    }

    if (!display.openWindow()) {
        std::printf("au\n");
        return endEarly(display, nullptr, -1);
    }
    // The internal render size is set before anything is sized from it.
    int step =
        qualityStep(qualityChoice, displaySettings.renderWidth, displaySettings.renderHeight);
    float scale = qualitySteps[step].scale;
    std::printf("quality = %s, rendering %s\n", qualityName(qualityChoice),
                describeScale(scale).c_str());
    // A scale of 1 keeps the render area as derived; any other scale needs applyRenderScale to
    // succeed.
    if (scale != 1.0f && !applyRenderScale(display, scale)) {
        std::printf("au\n");
        return endEarly(display, nullptr, -1);
    }
    if (!BASS_Init(soundDevice, 44100, BASS_DEVICE_LATENCY, 0, NULL)) {
        std::printf("auda2\n");
        std::fflush(stdout);
        return endEarly(display, "failed to init bass", -1);
    }
    // Only with device 0 is the stream opened for decoding alone; with an output device it is
    // played.
    DWORD flags = soundDevice != 0 ? BASS_STREAM_PRESCAN : BASS_STREAM_PRESCAN | BASS_STREAM_DECODE;
    HSTREAM stream = BASS_StreamCreateFile(FALSE, soundtrackPath, 0, 0, flags);
    if (!stream) {
        MessageBoxA(NULL, "error", "fucked stream", MB_OK);
        BASS_Free();
        return endEarly(display, nullptr, 0);
    }

    try {
        loadFilters();
        injectFault("loading");
        loadResources();
    } catch (const std::exception& error) {
        // Only running out of memory can end loading early.
        return endEarly(display, error.what(), -1);
    }
    std::printf("loading complete\n");
    std::fflush(stdout);

    try {
        // The timer and sync device live in this block, so both are destroyed before the display
        // is released.
        BassTimer timer(stream, 153.0f, 5);
        // Edit mode frees the audio and the display itself and returns 0, skipping the player
        // setup.
        if (editMode.on) {
            runEditShow(timer, display, editMode.trackSources);
            BASS_StreamFree(stream);
            BASS_Free();
            display.release();
            return 0;
        }
        injectFault("sync-device");
        std::unique_ptr<sync::Device> syncDevice(
            createPlayerDevice(std::string(trackBasePath), timer));
        if (!syncDevice) {
            // A null device throws a C string, caught by the const char* handler below.
            throw "something went wrong - failed to connect to host?";
        }
        if (faultInjectedAt("playing")) {
            syncDevice = std::make_unique<FailingUpdate>(std::move(syncDevice));
        }
        Track* tracks[showTrackCount];
        for (int i = 0; i < showTrackCount; ++i) {
            tracks[i] = syncDevice->getTrack(std::string(showTrackNames[i]));
        }
        // Primes the show before the audio starts, then plays. The stream and BASS are freed only
        // after runShow returns normally.
        primeShow(tracks, timer.getRowRate(), timer.getLengthSeconds() * timer.getRowRate());
        BASS_Start();
        timer.play();
        runShow(timer, *syncDevice, tracks, display);
        BASS_StreamFree(stream);
        BASS_Free();
    } catch (const std::exception& error) {
        reportError(error.what());
        result = -1;
    } catch (const char* text) {
        reportError(text);
        result = -1;
    }
    display.release();
    return result;
}
