// The audio library over Web Audio, for the browser build.
//
// A stream decodes its whole MP3 at creation, as on the desktop, through the
// browser's decoder (decodeAudioData, awaited through Asyncify). The decode
// runs in an OfflineAudioContext at the file's own sample rate, read from its
// first frame header: decoding in the playing context would resample to the
// output rate and change every length and position. Chromium honours the LAME
// Info tag, so lengths and samples then match libmpg123's gapless decode.
//
// Playable streams keep their AudioBuffer in a JS table keyed by handle; each
// play, resume or seek starts a new AudioBufferSourceNode at the context time
// it was asked at, so the heard position is that start frame plus the time the
// output clock has moved past it. Decode streams are converted to 16-bit PCM in
// wasm memory once and read with BASS_ChannelGetData.
//
// The clock is what is being heard: getOutputTimestamp (which already allows
// for the output latency) extrapolated with performance.now() since its
// timestamp, so it moves smoothly between render callbacks; it never passes
// the rendered time, never runs backwards and holds while the context is not
// running (before the page's click). If a running context's clock stops
// moving, time is kept with performance.now() from there on. Device 0 keeps
// time with performance.now() alone.
#include "bass.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// The JS side. `Module.zestroAudio` holds the context, the decoded buffers by
// handle, the playing source nodes and the clock.
EM_JS(int, jsOpen, (int rate), {
    var A = {
        ctx : null,
        buffers : new Map(),
        nodes : new Map(),
        decoded : null,
        lastClock : 0,
        lastCurrent : 0,
        lastCurrentAt : performance.now(),
        fallback : false,
        fallbackBase : 0,
        fallbackAt : 0,
        runningSince : 0
    };
    A.clock = function() {
        var now = performance.now();
        var ctx = A.ctx;
        if (!ctx) {
            return now / 1000;
        }
        if (A.fallback) {
            return A.fallbackBase + (now - A.fallbackAt) / 1000;
        }
        var current = ctx.currentTime;
        if (ctx.state != "running" || current != A.lastCurrent) {
            A.lastCurrent = current;
            A.lastCurrentAt = now;
        } else if (now - A.lastCurrentAt > 1000) {
            // A running context whose clock stands still: keep time from here.
            A.fallback = true;
            A.fallbackBase = A.lastClock;
            A.fallbackAt = now;
            err("audio: the output clock does not advance; keeping time with the page clock");
            return A.lastClock;
        }
        var heard = A.lastClock;
        // Without output timestamps the rendered time less the latency will do.
        var stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : {
            contextTime : current - (ctx.outputLatency || ctx.baseLatency || 0),
            performanceTime : now
        };
        // Right after a resume the timestamp can still be one from before the
        // suspension; extrapolating it would jump ahead.
        if (ctx.state == "running" && stamp.performanceTime >= A.runningSince) {
            heard = stamp.contextTime + Math.max(0, now - stamp.performanceTime) / 1000;
            heard = Math.min(heard, current);
        }
        A.lastClock = Math.max(A.lastClock, heard);
        return A.lastClock;
    };
    Module["zestroAudio"] = A;
    Module["resumeAudio"] = function() {
        return Promise.resolve();
    };
    if (rate == 0) {
        return 1;
    }
    try {
        A.ctx = new AudioContext({sampleRate : rate, latencyHint : "interactive"});
    } catch (e) {
        Module["zestroAudio"] = null;
        return 0;
    }
    A.lastCurrent = A.ctx.currentTime;
    // A resumed context takes a moment to move its clock; that is no stall.
    A.ctx.onstatechange = function() {
        A.lastCurrentAt = performance.now();
        A.runningSince = A.lastCurrentAt;
    };
    Module["resumeAudio"] = function() {
        return A.ctx.resume();
    };
    return 1;
});

EM_JS(void, jsClose, (), {
    var A = Module["zestroAudio"];
    if (!A) {
        return;
    }
    A.nodes.forEach(function(node) {
        try {
            node.stop();
        } catch (e) {
        }
        node.disconnect();
    });
    if (A.ctx) {
        A.ctx.onstatechange = null;
        A.ctx.close().catch(function(){});
    }
    Module["zestroAudio"] = null;
    Module["resumeAudio"] = function() {
        return Promise.resolve();
    };
});

EM_JS(void, jsResume, (), {
    var A = Module["zestroAudio"];
    if (A && A.ctx) {
        // Without a user gesture this waits for one; the page's click resumes too.
        A.ctx.resume().catch(function(){});
    }
});

EM_JS(double, jsClock, (), { return Module["zestroAudio"].clock(); });

// Decodes `size` bytes at `rate`; keeps the result as the pending buffer.
// Returns its frame count, -1 when the browser cannot decode it, -2 when it
// runs out of memory.
EM_ASYNC_JS(double, jsDecode, (const unsigned char* data, int size, int rate), {
    var A = Module["zestroAudio"];
    A.decoded = null;
    // decodeAudioData takes the bytes over, so it gets a copy.
    var bytes = HEAPU8.slice(data, data + size).buffer;
    try {
        var decoder = new OfflineAudioContext(1, 1, rate);
        var buffer = await decoder.decodeAudioData(bytes);
        if (Module["zestroAudio"] != A) {
            return -1; // the library was freed meanwhile; the caller notices
        }
        A.decoded = buffer;
        return buffer.length;
    } catch (e) {
        return e instanceof RangeError ? -2 : -1;
    }
});

EM_JS(int, jsDecodedChannels, (), {
    var buffer = Module["zestroAudio"].decoded;
    return buffer ? buffer.numberOfChannels : 0;
});

EM_JS(int, jsDecodedRate, (), {
    var buffer = Module["zestroAudio"].decoded;
    return buffer ? buffer.sampleRate : 0;
});

// Converts the pending buffer to interleaved 16-bit PCM at `out` and drops it.
EM_JS(void, jsTakePcm, (short* out, int frames, int channels), {
    var A = Module["zestroAudio"];
    var buffer = A.decoded;
    A.decoded = null;
    var base = out >> 1;
    for (var c = 0; c < channels; ++c) {
        var data = buffer.getChannelData(c);
        for (var i = 0, j = base + c; i < frames; ++i, j += channels) {
            var v = Math.round(data[i] * 32768);
            HEAP16[j] = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
        }
    }
});

// Files the pending buffer under `handle` for playing (only with an output).
EM_JS(void, jsKeep, (unsigned handle), {
    var A = Module["zestroAudio"];
    if (A.ctx && A.decoded) {
        A.buffers.set(handle, A.decoded);
    }
    A.decoded = null;
});

EM_JS(void, jsDrop, (), {
    var A = Module["zestroAudio"];
    if (A) {
        A.decoded = null;
    }
});

EM_JS(void, jsStop, (unsigned handle), {
    var A = Module["zestroAudio"];
    var node = A.nodes.get(handle);
    if (node) {
        A.nodes.delete(handle);
        try {
            node.stop();
        } catch (e) {
        }
        node.disconnect();
    }
});

// Starts `handle` from `offset` seconds now; returns the clock time at which
// that offset is heard.
EM_JS(double, jsStart, (unsigned handle, double offset), {
    var A = Module["zestroAudio"];
    var old = A.nodes.get(handle);
    if (old) {
        A.nodes.delete(handle);
        try {
            old.stop();
        } catch (e) {
        }
        old.disconnect();
    }
    var buffer = A.buffers.get(handle);
    if (!A.ctx || !buffer) {
        return A.clock();
    }
    // The clock's own time while it stands in for a stalled context.
    var when = A.fallback ? A.clock() : A.ctx.currentTime;
    if (offset < buffer.duration) {
        var node = A.ctx.createBufferSource();
        node.buffer = buffer;
        node.connect(A.ctx.destination);
        node.start(A.fallback ? 0 : when, offset);
        A.nodes.set(handle, node);
    }
    return when;
});

EM_JS(void, jsForget, (unsigned handle), {
    var A = Module["zestroAudio"];
    if (!A) {
        return;
    }
    var node = A.nodes.get(handle);
    if (node) {
        try {
            node.stop();
        } catch (e) {
        }
        node.disconnect();
    }
    A.nodes.delete(handle);
    A.buffers.delete(handle);
});

constexpr DWORD firstHandle = 0x10001;

// One thread: the error of the last call is a plain global.
int lastError = BASS_OK;

enum class Activity { Stopped, Playing, Paused };

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

struct Stream {
    DWORD handle = 0;
    bool decodeOnly = false;
    int rate = 0;
    int channels = 0;
    uint64_t frames = 0;
    std::unique_ptr<int16_t, FreeDeleter> pcm; // decode streams only; interleaved

    Activity state = Activity::Stopped;
    // The read cursor of a decode stream; for a playable stream the held
    // position while stopped or paused, and where the current run began while
    // playing. In frames.
    uint64_t position = 0;
    double startedAt = 0.0; // clock time at which `position` is heard
    uint64_t lastHeard = 0; // never report less than this during a run

    size_t frameBytes() const { return static_cast<size_t>(channels) * 2; }
};

struct Library {
    bool initialised = false;
    uint64_t generation = 0; // counts BASS_Init calls, so a stream outliving its library is refused
    std::map<DWORD, std::unique_ptr<Stream>> streams;
    DWORD nextHandle = firstHandle;

    // A program may end without BASS_Free (the show does on its error path);
    // the page outlives it, so the output is closed here or it plays on.
    ~Library() {
        if (initialised) {
            jsClose();
        }
    }
};

Library& library() {
    static Library instance;
    return instance;
}

template <typename T> T failWith(int code, T value) {
    lastError = code;
    return value;
}

BOOL fail(int code) {
    return failWith(code, FALSE);
}

template <typename T> T succeed(T value) {
    lastError = BASS_OK;
    return value;
}

Stream* findStream(Library& lib, DWORD handle) {
    const auto it = lib.streams.find(handle);
    return it == lib.streams.end() ? nullptr : it->second.get();
}

uint64_t framesIn(double seconds, int rate) {
    return seconds <= 0.0 ? 0 : static_cast<uint64_t>(seconds * rate);
}

// Plays from `frame` on.
void startRun(Stream& stream, uint64_t frame) {
    stream.position = frame;
    stream.lastHeard = frame;
    stream.startedAt =
        jsStart(stream.handle, static_cast<double>(frame) / static_cast<double>(stream.rate));
    stream.state = Activity::Playing;
}

// Stops the sound and holds at `frame`, keeping the state.
void holdAt(Stream& stream, uint64_t frame) {
    jsStop(stream.handle);
    stream.position = frame;
    stream.lastHeard = frame;
}

// The frame being heard now. Ends the run (Stopped at the length) once the
// last frame has been heard.
uint64_t heardFrame(Stream& stream) {
    if (stream.decodeOnly || stream.state != Activity::Playing) {
        return stream.position;
    }
    uint64_t heard = stream.position + framesIn(jsClock() - stream.startedAt, stream.rate);
    heard = std::min(std::max(heard, stream.lastHeard), stream.frames);
    stream.lastHeard = heard;
    if (heard >= stream.frames) {
        holdAt(stream, stream.frames);
        stream.state = Activity::Stopped;
    }
    return heard;
}

// The decoded audio one stream may hold; see bass.h.
constexpr uint64_t defaultDecodedByteLimit = uint64_t{1} << 30;
uint64_t decodedByteLimit = defaultDecodedByteLimit;

// What the first frame header of an MPEG audio file says.
struct FrameHeader {
    int rate = 0;
    int channels = 0;
    size_t length = 0;   // bytes, 0 for the free format
    int mostBitrate = 0; // the highest bit rate of this version and layer, bit/s
};

bool readFrameHeader(const unsigned char* p, FrameHeader* header) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int version = (p[1] >> 3) & 3; // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = (p[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2) {
        return false;
    }
    static constexpr int kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
    };
    static constexpr int baseRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int rate = baseRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const int bitrate = kbps[table][bitrateIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;
    header->rate = rate;
    header->channels = (p[3] >> 6) == 3 ? 1 : 2;
    header->mostBitrate = kbps[table][14] * 1000;
    if (bitrate == 0) {
        header->length = 0;
    } else if (layer == 3) {
        header->length = static_cast<size_t>((12 * bitrate / rate + padding) * 4);
    } else {
        const int perFrame = (layer == 1 && !mpeg1) ? 72 : 144;
        header->length = static_cast<size_t>(perFrame * bitrate / rate + padding);
    }
    return true;
}

// Finds the first frame of an MPEG audio file: after an ID3v2 tag, where a
// header is followed by another one (or by the end of the file), so that a
// stray sync pattern in a tag is not taken for audio. Returns its offset or -1.
long findFirstFrame(const unsigned char* data, size_t size, FrameHeader* header) {
    size_t at = 0;
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        const size_t tag = (static_cast<size_t>(data[6] & 0x7F) << 21) |
                           (static_cast<size_t>(data[7] & 0x7F) << 14) |
                           (static_cast<size_t>(data[8] & 0x7F) << 7) |
                           static_cast<size_t>(data[9] & 0x7F);
        at = 10 + tag + ((data[5] & 0x10) ? 10 : 0);
    }
    for (; at + 4 <= size; ++at) {
        if (!readFrameHeader(data + at, header)) {
            continue;
        }
        const size_t next = at + header->length;
        FrameHeader following;
        if (header->length == 0 || next >= size ||
            (next + 4 <= size && readFrameHeader(data + next, &following) &&
             following.rate == header->rate)) {
            return static_cast<long>(at);
        }
    }
    return -1;
}

// Reads a whole regular file. Returns a BASS error code.
int readFile(const char* path, std::unique_ptr<unsigned char, FreeDeleter>* bytes, size_t* size) {
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return BASS_ERROR_FILEOPEN; // missing, or a folder
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        return BASS_ERROR_FILEOPEN;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    bytes->reset(static_cast<unsigned char*>(std::malloc(std::max<size_t>(length, 1))));
    if (!*bytes) {
        std::fclose(file);
        return BASS_ERROR_MEM;
    }
    const size_t got = std::fread(bytes->get(), 1, length, file);
    std::fclose(file);
    if (got != length) {
        return BASS_ERROR_FILEOPEN;
    }
    *size = length;
    return BASS_OK;
}

HSTREAM createFileStream(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD flags) {
    Library& lib = library();
    if (!lib.initialised) {
        return failWith<HSTREAM>(BASS_ERROR_INIT, 0);
    }
    if (memory || offset != 0 || length != 0) {
        return failWith<HSTREAM>(BASS_ERROR_NOTAVAIL, 0);
    }
    if (!file) {
        return failWith<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    }
    const uint64_t generation = lib.generation;
    const uint64_t limit = decodedByteLimit;
    std::unique_ptr<unsigned char, FreeDeleter> bytes;
    size_t size = 0;
    if (const int status = readFile(static_cast<const char*>(file), &bytes, &size);
        status != BASS_OK) {
        return failWith<HSTREAM>(status, 0);
    }
    FrameHeader header;
    const long first = findFirstFrame(bytes.get(), size, &header);
    if (first < 0) {
        return failWith<HSTREAM>(BASS_ERROR_FILEFORM, 0);
    }
    // Refuse before decoding what is sure to be far beyond the limit: even at
    // the highest bit rate the audio decodes to more than twice the limit, and
    // the browser would hold it as 32-bit floats.
    const uint64_t leastFrames = static_cast<uint64_t>(size - static_cast<size_t>(first)) * 8 *
                                 static_cast<uint64_t>(header.rate) /
                                 static_cast<uint64_t>(header.mostBitrate);
    if (leastFrames * static_cast<uint64_t>(header.channels) * 2 > 2 * limit) {
        return failWith<HSTREAM>(BASS_ERROR_MEM, 0);
    }

    auto stream = std::make_unique<Stream>();
    stream->decodeOnly = (flags & BASS_STREAM_DECODE) != 0;
    const double decoded = jsDecode(bytes.get(), static_cast<int>(size), header.rate);
    bytes.reset();
    // Emscripten 3.1.6 resumes from an awaited JS promise outside its exit
    // check, so a main that returns before the next wait never exits (no
    // Module.onExit). Resuming once more from a timer puts that right: the
    // show returns straight after a soundtrack that does not decode.
    emscripten_sleep(0);
    if (!lib.initialised || lib.generation != generation) {
        jsDrop();
        return failWith<HSTREAM>(BASS_ERROR_INIT, 0);
    }
    if (decoded == -2) {
        return failWith<HSTREAM>(BASS_ERROR_MEM, 0);
    }
    const int channels = jsDecodedChannels();
    if (decoded < 1 || (channels != 1 && channels != 2) || jsDecodedRate() != header.rate) {
        jsDrop();
        return failWith<HSTREAM>(BASS_ERROR_FILEFORM, 0);
    }
    stream->rate = header.rate;
    stream->channels = channels;
    stream->frames = static_cast<uint64_t>(decoded);
    if (stream->frames * stream->frameBytes() > limit) {
        jsDrop();
        return failWith<HSTREAM>(BASS_ERROR_MEM, 0);
    }
    const DWORD handle = lib.nextHandle;
    if (stream->decodeOnly) {
        stream->pcm.reset(static_cast<int16_t*>(
            std::malloc(static_cast<size_t>(stream->frames) * stream->frameBytes())));
        if (!stream->pcm) {
            jsDrop();
            return failWith<HSTREAM>(BASS_ERROR_MEM, 0);
        }
        jsTakePcm(stream->pcm.get(), static_cast<int>(stream->frames), channels);
    } else {
        jsKeep(handle);
    }
    ++lib.nextHandle;
    stream->handle = handle;
    lib.streams.emplace(handle, std::move(stream));
    return succeed(handle);
}

} // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Library& lib = library();
    if (lib.initialised) {
        return fail(BASS_ERROR_ALREADY);
    }
    if (device != 0 && device != 1 && device != -1) {
        return fail(BASS_ERROR_DEVICE);
    }
    if (freq == 0) {
        freq = 44100;
    }
    if (freq < 1000 || freq > 384000) {
        return fail(BASS_ERROR_ILLPARAM);
    }
    if (!jsOpen(device == 0 ? 0 : static_cast<int>(freq))) {
        return fail(BASS_ERROR_DRIVER);
    }
    lib.initialised = true;
    ++lib.generation;
    return succeed(TRUE);
}

BOOL BASS_Free() {
    Library& lib = library();
    if (!lib.initialised) {
        return fail(BASS_ERROR_INIT);
    }
    lib.initialised = false;
    lib.streams.clear();
    jsClose();
    return succeed(TRUE);
}

BOOL BASS_Start() {
    if (!library().initialised) {
        return fail(BASS_ERROR_INIT);
    }
    jsResume();
    return succeed(TRUE);
}

BOOL BASS_Update() {
    if (!library().initialised) {
        return fail(BASS_ERROR_INIT);
    }
    // The browser feeds the output from whole decoded buffers: nothing to refill.
    return succeed(TRUE);
}

HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length,
                              DWORD flags) {
    return createFileStream(memory, file, offset, length, flags);
}

void setDecodedByteLimit(QWORD bytes) {
    decodedByteLimit = bytes != 0 ? bytes : defaultDecodedByteLimit;
}

BOOL streamFormat(DWORD channel, DWORD* rate, DWORD* channels) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    *rate = static_cast<DWORD>(stream->rate);
    *channels = static_cast<DWORD>(stream->channels);
    return succeed(TRUE);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Library& lib = library();
    const auto it = lib.streams.find(handle);
    if (it == lib.streams.end()) {
        return fail(BASS_ERROR_HANDLE);
    }
    jsForget(handle);
    lib.streams.erase(it);
    return succeed(TRUE);
}

BOOL BASS_ChannelPlay(DWORD channel, BOOL restart) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    if (stream->decodeOnly) {
        return fail(BASS_ERROR_DECODE);
    }
    heardFrame(*stream); // settles a stream that has just ended
    if (restart) {
        startRun(*stream, 0);
    } else if (stream->state == Activity::Playing) {
        return succeed(TRUE);
    } else if (stream->state == Activity::Paused) {
        startRun(*stream, stream->position);
    } else {
        // A stream that played to its end starts again from the beginning.
        startRun(*stream, stream->position >= stream->frames ? 0 : stream->position);
    }
    return succeed(TRUE);
}

BOOL BASS_ChannelPause(DWORD channel) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    if (stream->decodeOnly) {
        return fail(BASS_ERROR_DECODE);
    }
    const uint64_t heard = heardFrame(*stream);
    if (stream->state == Activity::Paused) {
        return succeed(TRUE);
    }
    if (stream->state != Activity::Playing) {
        return fail(BASS_ERROR_NOPLAY);
    }
    // Resume from what was heard: what was still on its way out is heard again.
    holdAt(*stream, heard);
    stream->state = Activity::Paused;
    return succeed(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD channel) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    }
    if (stream->decodeOnly) {
        // Decode streams count as playing until their data runs out.
        return succeed(stream->position < stream->frames ? BASS_ACTIVE_PLAYING
                                                         : BASS_ACTIVE_STOPPED);
    }
    heardFrame(*stream);
    switch (stream->state) {
    case Activity::Playing:
        return succeed(BASS_ACTIVE_PLAYING);
    case Activity::Paused:
        return succeed(BASS_ACTIVE_PAUSED);
    case Activity::Stopped:
        break;
    }
    return succeed(BASS_ACTIVE_STOPPED);
}

QWORD BASS_ChannelGetPosition(DWORD channel) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
    }
    return succeed(static_cast<QWORD>(heardFrame(*stream) * stream->frameBytes()));
}

QWORD BASS_ChannelGetLength(DWORD channel) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
    }
    return succeed(static_cast<QWORD>(stream->frames * stream->frameBytes()));
}

BOOL BASS_ChannelSetPosition(DWORD channel, QWORD position) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    const uint64_t frame = position / stream->frameBytes(); // rounds down to a whole frame
    if (frame > stream->frames) {
        return fail(BASS_ERROR_POSITION);
    }
    if (stream->decodeOnly) {
        stream->position = frame;
        return succeed(TRUE);
    }
    heardFrame(*stream);
    if (stream->state == Activity::Playing) {
        startRun(*stream, frame);
    } else {
        holdAt(*stream, frame);
    }
    return succeed(TRUE);
}

float BASS_ChannelBytes2Seconds(DWORD channel, QWORD position) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, -1.0f);
    }
    const double bytesPerSecond = static_cast<double>(stream->rate) * stream->frameBytes();
    return succeed(static_cast<float>(static_cast<double>(position) / bytesPerSecond));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD channel, float seconds) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
    }
    if (std::isnan(seconds) || seconds > 1e9f) {
        return failWith(BASS_ERROR_ILLPARAM, static_cast<QWORD>(-1));
    }
    // Nearest whole frame, so that a position read as seconds converts back to
    // the same bytes; before the start is the start.
    const double frames = std::max(0.0, std::round(static_cast<double>(seconds) * stream->rate));
    return succeed(static_cast<QWORD>(frames) * stream->frameBytes());
}

DWORD BASS_ChannelGetData(DWORD channel, void* buffer, DWORD length) {
    Stream* stream = findStream(library(), channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<DWORD>(-1));
    }
    if (!stream->decodeOnly) {
        return failWith(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1));
    }
    if (!buffer && length != 0) {
        return failWith(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
    }
    if (stream->position >= stream->frames) {
        return failWith(BASS_ERROR_ENDED, static_cast<DWORD>(-1));
    }
    const uint64_t frames =
        std::min<uint64_t>(length / stream->frameBytes(), stream->frames - stream->position);
    if (frames == 0) {
        return succeed(DWORD{0}); // less than a frame asked for; `buffer` may be null
    }
    std::copy_n(stream->pcm.get() + stream->position * static_cast<uint64_t>(stream->channels),
                static_cast<size_t>(frames) * static_cast<size_t>(stream->channels),
                static_cast<int16_t*>(buffer));
    stream->position += frames;
    return succeed(static_cast<DWORD>(frames * stream->frameBytes()));
}

int BASS_ErrorGetCode() {
    return lastError;
}
