// Opens the default output, plays MP3 files and returns from main without
// BASS_Free, as the show does when it ends on a reported error: process exit
// then has to release the audio library while its device is still running.
//
//   exit_while_playing [--slow-exit] [--check-closed] file...
//
// --slow-exit     an object released after the audio library's state takes a
//                 while, as the show's graphics objects do at exit
// --check-closed  once the audio library's state is gone, exit with 3 if an
//                 SDL audio device is still open
//
// Exit codes: 0 after a clean exit, 2 when the device or a stream could not
// be opened, 3 as above, 4 when playback never started.
#include "bass.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct SlowRelease {
    ~SlowRelease() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
};

void failIfADeviceIsOpen() {
    // SDL numbers open devices from 1 and keeps at most 16.
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) {
            std::_Exit(3);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slow-exit") == 0) {
            // Made before the audio library's state, so released after it.
            static SlowRelease slowRelease;
        } else if (std::strcmp(argv[i], "--check-closed") == 0) {
            // Likewise: exit handlers run in the reverse order of registration.
            std::atexit(failIfADeviceIsOpen);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, 0, nullptr)) {
        return 2;
    }
    std::vector<HSTREAM> streams;
    for (const char* file : files) {
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_PRESCAN);
        if (!stream || !BASS_ChannelPlay(stream, FALSE)) {
            return 2;
        }
        streams.push_back(stream);
    }
    // Return once the audio thread is feeding every stream.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (HSTREAM stream : streams) {
        while (BASS_ChannelGetPosition(stream) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return 4;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return 0;
}
