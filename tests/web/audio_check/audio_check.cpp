// Checks the audio library calls over Web Audio in a browser. Prints one line
// per check ("ok NAME" or "FAIL NAME: detail") and "log {json}" lines with
// what the clocks said; the page counts the failures. The fixtures are MP3
// files written by the native tone generator (see run.sh).
#include "bass.h"

#include <emscripten.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int failures = 0;

// The detail is printed either way: the measured figures are worth seeing.
void check(bool good, const char* name, const char* format = "", ...) {
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    failures += good ? 0 : 1;
    std::printf("%s %s%s%s\n", good ? "ok" : "FAIL", name, detail[0] ? ": " : "", detail);
}

// The output clocks as the browser reports them, for the log.
EM_JS(void, logClocks, (const char* label, double position), {
    var A = Module["zestroAudio"];
    var ctx = A && A.ctx;
    var line = {label : UTF8ToString(label), now : performance.now(), position : position};
    if (ctx) {
        var stamp = ctx.getOutputTimestamp();
        line.currentTime = ctx.currentTime;
        line.contextTime = stamp.contextTime;
        line.performanceTime = stamp.performanceTime;
        line.outputLatency = ctx.outputLatency;
        line.baseLatency = ctx.baseLatency;
        line.state = ctx.state;
        line.fallback = A.fallback;
    }
    out("log " + JSON.stringify(line));
});

EM_JS(double, nowMs, (), { return performance.now(); });
EM_JS(double, outputLatency, (), { return Module["zestroAudio"].ctx.outputLatency; });

double seconds(HSTREAM stream) {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream));
}

struct Fixture {
    const char* path;
    DWORD rate;
    DWORD channels;
    double seconds;
};

// Written by run.sh with tonegen; the lengths are those libmpg123 decodes.
constexpr Fixture fixtures[] = {
    {"tone44s.mp3", 44100, 2, 3.0},
    {"tone48m.mp3", 48000, 1, 2.0},
    {"tone22s.mp3", 22050, 2, 2.0},
};

// Makes `new AudioContext` throw, as in a browser without Web Audio, or
// puts it back.
EM_JS(void, breakAudioContext, (int broken), {
    if (!window.realAudioContext) {
        window.realAudioContext = window.AudioContext;
    }
    window.AudioContext = window.realAudioContext;
    if (broken) {
        window.AudioContext = function() {
            throw new Error("no audio here");
        };
    }
});

void checkInit() {
    struct Refusal {
        const char* name;
        int device;
        DWORD freq;
        bool noWebAudio;
        int error;
    };
    const Refusal refusals[] = {
        {"Init refuses an unknown device", 2, 44100, false, BASS_ERROR_DEVICE},
        {"Init refuses a rate out of range", 1, 500, false, BASS_ERROR_ILLPARAM},
        {"Init without Web Audio fails with the driver error", 1, 44100, true, BASS_ERROR_DRIVER},
    };
    for (const Refusal& refusal : refusals) {
        breakAudioContext(refusal.noWebAudio);
        const BOOL opened = BASS_Init(refusal.device, refusal.freq, 0, nullptr, nullptr);
        const int error = BASS_ErrorGetCode();
        breakAudioContext(0);
        check(!opened && error == refusal.error, refusal.name, "result %d error %d", opened, error);
    }
    breakAudioContext(1);
    check(BASS_Init(0, 44100, 0, nullptr, nullptr) && BASS_Free(), "device 0 needs no Web Audio");
    breakAudioContext(0);
}

void checkCreation() {
    BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr);
    check(!BASS_Init(1, 44100, 0, nullptr, nullptr) && BASS_ErrorGetCode() == BASS_ERROR_ALREADY,
          "a second Init is refused");

    // Lengths match the desktop decoder to the frame, in the file's own rate.
    for (const Fixture& fixture : fixtures) {
        for (DWORD flags : {DWORD{0}, BASS_STREAM_DECODE}) {
            const HSTREAM stream = BASS_StreamCreateFile(FALSE, fixture.path, 0, 0, flags);
            DWORD rate = 0;
            DWORD channels = 0;
            const bool format = streamFormat(stream, &rate, &channels);
            const QWORD expected =
                static_cast<QWORD>(std::llround(fixture.seconds * fixture.rate)) * channels * 2;
            const QWORD length = BASS_ChannelGetLength(stream);
            const std::string name = std::string("length and format of ") + fixture.path +
                                     (flags ? " (decode)" : " (play)");
            check(stream != 0 && format && rate == fixture.rate && channels == fixture.channels &&
                      length == expected,
                  name.c_str(), "handle %u rate %u channels %u length %llu, expected %llu", stream,
                  rate, channels, static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(expected));
            BASS_StreamFree(stream);
        }
    }

    std::FILE* garbage = std::fopen("garbage.mp3", "wb");
    for (int i = 0; i < 4096; ++i) {
        std::fputc((i * 7919) & 0x7F, garbage);
    }
    std::fclose(garbage);
    std::fclose(std::fopen("empty.mp3", "wb"));
    // A WAV file the browser would decode, but the desktop does not take.
    std::FILE* wav = std::fopen("silence.mp3", "wb");
    const unsigned char wavHeader[44] = {
        'R', 'I', 'F', 'F', 36 + 200, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
        ' ', 16,  0,   0,   0,        1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58,
        1,   0,   2,   0,   16,       0, 'd', 'a', 't', 'a',  200,  0,   0,   0};
    std::fwrite(wavHeader, 1, sizeof wavHeader, wav);
    for (int i = 0; i < 200; ++i) {
        std::fputc(0, wav);
    }
    std::fclose(wav);
    struct Refusal {
        BOOL memory;
        const char* path;
        int error;
    };
    const Refusal refusals[] = {
        {FALSE, "missing.mp3", BASS_ERROR_FILEOPEN}, {FALSE, "/tmp", BASS_ERROR_FILEOPEN},
        {FALSE, nullptr, BASS_ERROR_FILEOPEN},       {FALSE, "garbage.mp3", BASS_ERROR_FILEFORM},
        {FALSE, "empty.mp3", BASS_ERROR_FILEFORM},   {FALSE, "silence.mp3", BASS_ERROR_FILEFORM},
        {TRUE, "tone44s.mp3", BASS_ERROR_NOTAVAIL},
    };
    for (const Refusal& refusal : refusals) {
        const HSTREAM stream = BASS_StreamCreateFile(refusal.memory, refusal.path, 0, 0, 0);
        const int error = BASS_ErrorGetCode();
        const std::string name =
            std::string("refused: ") + (refusal.path ? refusal.path : "(null)");
        check(stream == 0 && error == refusal.error, name.c_str(), "handle %u error %d", stream,
              error);
    }

    // The decoded-byte limit: exactly the length passes, a byte less is refused.
    const QWORD length = 132300 * 4;
    struct Limit {
        QWORD bytes;
        bool accepted;
    };
    for (const Limit limit : {Limit{length, true}, Limit{length - 1, false}, Limit{0, true}}) {
        setDecodedByteLimit(limit.bytes);
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, "tone44s.mp3", 0, 0, 0);
        const std::string name = "decoded-byte limit " + std::to_string(limit.bytes);
        check(limit.accepted ? stream != 0 : stream == 0 && BASS_ErrorGetCode() == BASS_ERROR_MEM,
              name.c_str(), "handle %u error %d", stream, BASS_ErrorGetCode());
        BASS_StreamFree(stream);
    }
    setDecodedByteLimit(0);

    check(BASS_ChannelGetPosition(12345) == static_cast<QWORD>(-1) &&
              BASS_ErrorGetCode() == BASS_ERROR_HANDLE && !BASS_ChannelPlay(12345, FALSE) &&
              BASS_ChannelIsActive(12345) == BASS_ACTIVE_STOPPED && !BASS_StreamFree(12345),
          "a bad handle is refused");
    BASS_Free();
    check(!BASS_Free() && BASS_ErrorGetCode() == BASS_ERROR_INIT &&
              BASS_StreamCreateFile(FALSE, "tone44s.mp3", 0, 0, 0) == 0 &&
              BASS_ErrorGetCode() == BASS_ERROR_INIT,
          "nothing works after Free");
}

void checkDecodeStream() {
    BASS_Init(0, 44100, 0, nullptr, nullptr);
    // Clicks on every beat and (almost) no tone: the click at 0.5 s starts at
    // frame 22050 and passes the threshold one frame later with libmpg123,
    // so an encoder delay left in (or trimmed twice) shows as an offset.
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, "clicks.mp3", 0, 0, BASS_STREAM_DECODE);
    std::vector<int16_t> pcm(88200 * 2 + 2);
    DWORD got = 0;
    DWORD chunk = 0;
    // Odd-sized reads: a partial frame is never split.
    while ((chunk = BASS_ChannelGetData(stream, reinterpret_cast<char*>(pcm.data()) + got, 1003)) !=
           static_cast<DWORD>(-1)) {
        got += chunk;
    }
    check(got == 88200 * 4 && BASS_ErrorGetCode() == BASS_ERROR_ENDED &&
              BASS_ChannelGetPosition(stream) == got,
          "a decode stream reads to its end", "read %u bytes, error %d", got, BASS_ErrorGetCode());
    size_t onset = 0;
    for (size_t i = 17640; i < 88200; ++i) {
        if (std::abs(pcm[i * 2]) > 0.05 * 32768) {
            onset = i;
            break;
        }
    }
    check(onset == 22051, "no encoder delay or padding is left in",
          "the click at 0.5 s begins at frame %zu (libmpg123: 22051), %+.2f ms off", onset,
          (static_cast<double>(onset) - 22051.0) / 44.1);

    check(BASS_ChannelSetPosition(stream, 4 * 22050 + 3) &&
              BASS_ChannelGetPosition(stream) == 4 * 22050,
          "a seek rounds down to a whole frame");
    check(!BASS_ChannelSetPosition(stream, 88200 * 4 + 4) &&
              BASS_ErrorGetCode() == BASS_ERROR_POSITION,
          "no seek beyond the length");
    check(BASS_ChannelSetPosition(stream, 88200 * 4) && BASS_ChannelIsActive(stream) == 0,
          "a decode stream at its length is stopped");
    check(!BASS_ChannelPlay(stream, FALSE) && BASS_ErrorGetCode() == BASS_ERROR_DECODE,
          "a decode stream does not play");
    struct Conversion {
        float seconds;
        QWORD bytes;
    };
    for (const Conversion c : {Conversion{1.0f, 176400}, Conversion{-1.0f, 0},
                               Conversion{0.6f / 44100.0f, 4}, Conversion{0.4f / 44100.0f, 0}}) {
        const QWORD bytes = BASS_ChannelSeconds2Bytes(stream, c.seconds);
        check(bytes == c.bytes, "seconds to bytes rounds to the nearest frame",
              "%g s gave %llu bytes, expected %llu", static_cast<double>(c.seconds),
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(c.bytes));
    }
    check(BASS_ChannelBytes2Seconds(stream, 176400) == 1.0f, "bytes to seconds");
    const HSTREAM played = BASS_StreamCreateFile(FALSE, "clicks.mp3", 0, 0, 0);
    char byte = 0;
    check(BASS_ChannelGetData(played, &byte, 1) == static_cast<DWORD>(-1) &&
              BASS_ErrorGetCode() == BASS_ERROR_NOTAVAIL,
          "a playable stream is not read");

    // Without an output a played stream keeps time with the page clock.
    BASS_ChannelPlay(played, FALSE);
    const double start = nowMs();
    emscripten_sleep(300);
    const double expected = (nowMs() - start) / 1000.0;
    const double position = seconds(played);
    check(std::fabs(position - expected) < 0.03, "device 0 keeps time", "%.4f s after %.4f s",
          position, expected);
    BASS_ChannelSetPosition(played, BASS_ChannelGetLength(played) - 4 * 441);
    emscripten_sleep(100);
    check(BASS_ChannelGetPosition(played) == BASS_ChannelGetLength(played) &&
              BASS_ChannelIsActive(played) == BASS_ACTIVE_STOPPED,
          "device 0 plays to the end");
    BASS_Free();
}

// Reads the position every few milliseconds for `milliseconds`; logs it.
struct Trace {
    double firstMs = 0;
    double lastMs = 0;
    double first = 0;
    double last = 0;
    bool backwards = false;
    int repeats = 0; // readings equal to the one before
    int readings = 0;
};

Trace trace(HSTREAM stream, int milliseconds, const char* label, bool log) {
    Trace result;
    const double start = nowMs();
    double previous = -1;
    while (nowMs() - start < milliseconds) {
        const double position = seconds(stream);
        if (log) {
            logClocks(label, position);
        }
        if (result.readings == 0) {
            result.first = position;
            result.firstMs = nowMs();
        }
        result.backwards = result.backwards || position < previous;
        result.repeats += position == previous ? 1 : 0;
        previous = position;
        result.last = position;
        result.lastMs = nowMs();
        ++result.readings;
        emscripten_sleep(7);
    }
    return result;
}

void checkPlaying() {
    check(BASS_Init(-1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr), "Init opens an output");
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, "tone44s.mp3", 0, 0, BASS_STREAM_PRESCAN);
    const QWORD length = BASS_ChannelGetLength(stream);
    BASS_Start();
    check(BASS_ChannelGetPosition(stream) == 0 &&
              BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED,
          "a new stream waits at 0");
    const double start = nowMs();
    BASS_ChannelPlay(stream, FALSE);
    // Let the output latency pass, then follow the position.
    Trace settle = trace(stream, 150, "start", true);
    Trace run = trace(stream, 800, "playing", true);
    const double elapsed = (run.lastMs - start) / 1000.0;
    check(!settle.backwards && !run.backwards, "the position never runs backwards");
    // Printed for whoever tunes the page's position: how far the heard
    // position trails the time since play, beside the output latency it is
    // meant to account for once (behind by about the latency: right; by
    // nothing or twice: the position is the rendered time, or corrected
    // twice). Not checked: on a busy machine the browser's audio thread
    // alone falls behind by tens of milliseconds.
    const double behind = elapsed - run.last;
    const double latency = outputLatency();
    std::printf("measured: %.4f s heard after %.4f s of playing: %.1f ms behind, output latency "
                "%.1f ms\n",
                run.last, elapsed, behind * 1000, latency * 1000);
    const double rate = (run.last - run.first) / ((run.lastMs - run.firstMs) / 1000.0);
    check(std::fabs(rate - 1.0) < 0.05, "the position advances in real time", "rate %.4f", rate);
    check(run.repeats * 10 < run.readings, "the position advances smoothly",
          "%d of %d readings repeated the one before", run.repeats, run.readings);
    check(BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING, "a playing stream is active");

    BASS_ChannelPause(stream);
    const double held = seconds(stream);
    Trace paused = trace(stream, 200, "paused", false);
    check(paused.first == held && paused.last == held &&
              BASS_ChannelIsActive(stream) == BASS_ACTIVE_PAUSED,
          "a paused stream holds its position", "paused at %.4f, then %.4f", held, paused.last);
    BASS_ChannelPlay(stream, FALSE);
    Trace resumed = trace(stream, 200, "resumed", false);
    check(resumed.first >= held && resumed.first < held + 0.05 && resumed.last > held + 0.05,
          "play resumes where the pause held", "held %.4f, then %.4f .. %.4f", held, resumed.first,
          resumed.last);

    // A seek while playing goes on playing from there.
    BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 1.5f));
    Trace sought = trace(stream, 150, "seek", false);
    check(sought.first >= 1.5 && sought.first < 1.55 && sought.last > 1.55 && !sought.backwards,
          "a seek while playing plays on from there", "%.4f .. %.4f", sought.first, sought.last);

    // The end: the position stops at the length and the stream is stopped.
    BASS_ChannelSetPosition(stream, length - BASS_ChannelSeconds2Bytes(stream, 0.1f));
    emscripten_sleep(300);
    check(BASS_ChannelGetPosition(stream) == length &&
              BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED,
          "a stream stops at its length");
    check(!BASS_ChannelPause(stream) && BASS_ErrorGetCode() == BASS_ERROR_NOPLAY,
          "a stopped stream does not pause");
    BASS_ChannelPlay(stream, FALSE);
    Trace again = trace(stream, 100, "again", false);
    check(again.first < 0.05 && BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING,
          "play after the end starts at 0", "%.4f", again.first);
    emscripten_sleep(200);
    BASS_ChannelPlay(stream, TRUE);
    check(seconds(stream) < 0.02, "restart starts at 0", "%.4f", seconds(stream));
    check(BASS_StreamFree(stream) && BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED &&
              BASS_ErrorGetCode() == BASS_ERROR_HANDLE,
          "a freed stream is gone");
    BASS_Free();
}

EM_ASYNC_JS(void, suspendOutput, (), { await Module["zestroAudio"].ctx.suspend(); });
EM_ASYNC_JS(void, resumeOutput, (), { await Module["resumeAudio"](); });

// Freezes the context's clock while it stays running, as an output that
// stopped consuming would.
EM_JS(void, freezeOutputClock, (), {
    var ctx = Module["zestroAudio"].ctx;
    var frozen = ctx.currentTime;
    var stamp = ctx.getOutputTimestamp();
    Object.defineProperty(ctx, "currentTime", {get : function() { return frozen; }
});
ctx.getOutputTimestamp = function() {
    return stamp;
};
});

void checkClockStates() {
    BASS_Init(1, 44100, 0, nullptr, nullptr);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, "tone44s.mp3", 0, 0, 0);
    // Before the page's click the context is suspended: the music waits at 0.
    suspendOutput();
    BASS_ChannelPlay(stream, FALSE);
    Trace waiting = trace(stream, 200, "suspended", true);
    check(waiting.last == 0.0 && BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING,
          "a suspended output holds the music at 0", "%.4f", waiting.last);
    resumeOutput();
    Trace running = trace(stream, 300, "resumed output", true);
    check(running.first < 0.005 && running.last > 0.15 && running.last < 0.31 && !running.backwards,
          "the music starts with the output", "%.4f .. %.4f", running.first, running.last);

    // A running context whose clock stands still: after a second the page
    // clock keeps time, from where the music was.
    freezeOutputClock();
    const double before = seconds(stream);
    Trace stalled = trace(stream, 1600, "stalled", true);
    check(stalled.last > before + 0.3 && stalled.last < before + 0.8 && !stalled.backwards,
          "a stalled output clock falls back to the page clock", "%.4f, then %.4f", before,
          stalled.last);
    BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 2.0f));
    Trace sought = trace(stream, 200, "stalled seek", false);
    check(sought.first >= 2.0 && sought.first < 2.05 && sought.last > 2.1,
          "a seek on the page clock plays on from there", "%.4f .. %.4f", sought.first,
          sought.last);
    BASS_Free();
}

} // namespace

int main() {
    checkInit();
    checkCreation();
    checkDecodeStream();
    checkPlaying();
    checkClockStates();
    // Ends with a stream playing and no BASS_Free: the page checks that the
    // output was closed at the exit.
    BASS_Init(1, 44100, 0, nullptr, nullptr);
    BASS_ChannelPlay(BASS_StreamCreateFile(FALSE, "tone44s.mp3", 0, 0, 0), FALSE);
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
