// The audio library over SDL2 audio and libmpg123.
//
// A stream decodes its whole MP3 at creation (a three-minute song takes about
// 0.2 s), so lengths are exact, seeks are sample-exact and the audio thread
// never waits for the decoder. Playing streams are mixed by the SDL audio
// callback into one signed 16-bit stereo device; an SDL_AudioStream converts
// files whose rate or channel count differ from the device.
//
// The reported playing position is what is being heard: the callback records
// how far each stream has been handed to the device and when, and a query
// interpolates from there with the clock, never passing what was handed on and
// never running backwards.
//
// Device 0 ("no sound") opens nothing: streams still decode, and a played
// stream advances with the clock in silence, so a show can run without a sound
// card.
#include "bass.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int deviceChannels = 2;
constexpr int deviceFrameBytes = deviceChannels * 2;
// About 12 ms at 44.1 kHz: short enough that the heard position stays close to
// the picture, long enough not to starve on a busy machine.
constexpr Uint16 deviceBufferFrames = 512;
constexpr DWORD firstHandle = 0x10001;

thread_local int lastError = BASS_OK;

enum class Activity { Stopped, Playing, Paused };

struct Stream {
    DWORD handle = 0;
    bool decodeOnly = false;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> pcm; // the whole file, interleaved
    uint64_t frames = 0;

    Activity state = Activity::Stopped;
    // The read cursor of a decode stream; for a playable stream the held
    // position while stopped or paused, and where the current run began while
    // playing. In frames.
    uint64_t position = 0;

    // Feeding the device during a run.
    uint64_t fed = 0;          // next source frame to hand to the device or converter
    uint64_t deviceFrames = 0; // device frames produced since the run began
    SDL_AudioStream* converter = nullptr;
    bool drained = false; // everything up to the end has been handed to the device

    // What the listener hears.
    bool handedValid = false; // a callback has handed data on during this run
    uint64_t handed = 0;      // source frames handed to the device so far
    uint64_t pending = 0;     // of those, the ones in the last callback's buffer
    Clock::time_point handedAt;
    uint64_t lastHeard = 0;      // never report less than this during a run
    Clock::time_point startedAt; // run start, for the silent device

    size_t frameBytes() const { return static_cast<size_t>(channels) * 2; }

    ~Stream() {
        if (converter) {
            SDL_FreeAudioStream(converter);
        }
    }
};

// Lock order: `lifecycle` (Init, Free, Start), then SDL's device lock, then
// `mutex`. The SDL callback runs under the device lock and takes `mutex`, so
// nothing that takes the device lock (pausing, closing) may run under `mutex`.
struct Library {
    std::mutex lifecycle;
    std::mutex mutex; // everything below, shared with the audio callback
    bool initialised = false;
    uint64_t generation = 0; // counts BASS_Init calls, so a stream outliving its library is refused
    bool silent = false;     // device 0
    SDL_AudioDeviceID device = 0;
    int deviceRate = 44100;
    std::map<DWORD, std::unique_ptr<Stream>> streams;
    DWORD nextHandle = firstHandle;
    std::vector<int32_t> mix;
    std::vector<int16_t> scratch;

    // A program may end without BASS_Free (the show does on its error path).
    // The device's thread runs the callback over this state until the device
    // is closed, so close it before the members go; closing waits for a
    // running callback.
    ~Library() {
        if (device != 0) {
            SDL_CloseAudioDevice(device);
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

// Starts (or restarts) feeding from `frame`; nothing buffered before counts.
void beginRun(Stream& stream, uint64_t frame) {
    stream.position = frame;
    stream.fed = frame;
    stream.deviceFrames = 0;
    stream.drained = false;
    if (stream.converter) {
        SDL_AudioStreamClear(stream.converter);
    }
    stream.handedValid = false;
    stream.handed = frame;
    stream.pending = 0;
    stream.lastHeard = frame;
    stream.startedAt = Clock::now();
}

uint64_t framesIn(double seconds, int rate) {
    return seconds <= 0.0 ? 0 : static_cast<uint64_t>(seconds * rate);
}

// The frame being heard now. Ends the run (Stopped at the length) once the
// last frame has been heard.
uint64_t heardFrame(Library& lib, Stream& stream) {
    if (stream.decodeOnly || stream.state != Activity::Playing) {
        return stream.position;
    }
    const Clock::time_point now = Clock::now();
    uint64_t heard = stream.position;
    if (lib.silent) {
        const double elapsed = std::chrono::duration<double>(now - stream.startedAt).count();
        heard = stream.position + framesIn(elapsed, stream.rate);
    } else if (stream.handedValid) {
        // The last buffer began playing about when it was handed over.
        const double elapsed = std::chrono::duration<double>(now - stream.handedAt).count();
        heard = stream.handed - stream.pending + framesIn(elapsed, stream.rate);
        heard = std::min(heard, stream.handed);
    }
    heard = std::min(std::max(heard, stream.lastHeard), stream.frames);
    stream.lastHeard = heard;
    if (heard >= stream.frames && (lib.silent || stream.drained)) {
        stream.state = Activity::Stopped;
        stream.position = stream.frames;
    }
    return heard;
}

// Renders up to `count` device frames of `stream` into `out`; returns how many.
int render(Library& lib, Stream& stream, int16_t* out, int count) {
    if (!stream.converter) {
        // Same rate and stereo: a straight copy.
        const uint64_t available = stream.frames - stream.fed;
        const int produced = static_cast<int>(std::min<uint64_t>(available, count));
        std::memcpy(out, stream.pcm.data() + stream.fed * deviceChannels,
                    static_cast<size_t>(produced) * deviceFrameBytes);
        stream.fed += static_cast<uint64_t>(produced);
        stream.drained = stream.fed >= stream.frames;
        return produced;
    }
    const int wanted = count * deviceFrameBytes;
    const uint64_t chunk =
        static_cast<uint64_t>(count) * static_cast<uint64_t>(stream.rate) / lib.deviceRate + 64;
    while (SDL_AudioStreamAvailable(stream.converter) < wanted && stream.fed < stream.frames) {
        const uint64_t frames = std::min(chunk, stream.frames - stream.fed);
        SDL_AudioStreamPut(stream.converter,
                           stream.pcm.data() + stream.fed * static_cast<uint64_t>(stream.channels),
                           static_cast<int>(frames * stream.frameBytes()));
        stream.fed += frames;
        if (stream.fed >= stream.frames) {
            SDL_AudioStreamFlush(stream.converter);
        }
    }
    const int got = std::max(0, SDL_AudioStreamGet(stream.converter, out, wanted));
    stream.drained = stream.fed >= stream.frames && SDL_AudioStreamAvailable(stream.converter) == 0;
    return got / deviceFrameBytes;
}

void SDLCALL audioCallback(void*, Uint8* out, int length) {
    Library& lib = library();
    const int count = length / deviceFrameBytes;
    std::lock_guard lock(lib.mutex);
    if (lib.mix.size() < static_cast<size_t>(count) * deviceChannels) {
        lib.mix.resize(static_cast<size_t>(count) * deviceChannels);
        lib.scratch.resize(lib.mix.size());
    }
    std::fill_n(lib.mix.begin(), count * deviceChannels, 0);
    const Clock::time_point now = Clock::now();
    for (auto& [handle, owned] : lib.streams) {
        Stream& stream = *owned;
        if (stream.decodeOnly || stream.state != Activity::Playing || stream.drained) {
            continue;
        }
        const int produced = render(lib, stream, lib.scratch.data(), count);
        for (int i = 0; i < produced * deviceChannels; ++i) {
            lib.mix[static_cast<size_t>(i)] += lib.scratch[static_cast<size_t>(i)];
        }
        stream.deviceFrames += static_cast<uint64_t>(produced);
        // Device frames map back to source frames by the rate ratio; the
        // converter's own small delay is not worth tracking.
        uint64_t handed = stream.frames;
        if (!stream.drained) {
            handed = std::min(stream.frames,
                              stream.position + stream.deviceFrames *
                                                    static_cast<uint64_t>(stream.rate) /
                                                    static_cast<uint64_t>(lib.deviceRate));
        }
        const uint64_t before = stream.handedValid ? stream.handed : stream.position;
        handed = std::max(handed, before);
        stream.pending = handed - before;
        stream.handed = handed;
        stream.handedAt = now;
        stream.handedValid = true;
    }
    auto* samples = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < count * deviceChannels; ++i) {
        samples[i] =
            static_cast<int16_t>(std::clamp(lib.mix[static_cast<size_t>(i)], -32768, 32767));
    }
    std::memset(out + count * deviceFrameBytes, 0,
                static_cast<size_t>(length - count * deviceFrameBytes));
}

// The decoded audio one stream may hold. Streams live in memory whole; 1 GiB
// is over an hour and a half of 44.1 kHz stereo (the show's soundtrack is a
// few minutes), keeps a file that decodes to hours from exhausting memory,
// and keeps every byte count of a stream below 2^31.
constexpr uint64_t defaultDecodedByteLimit = uint64_t{1} << 30;
std::atomic<uint64_t> decodedByteLimit{defaultDecodedByteLimit};

// The most PCM frames an MP3 file of `fileBytes` can decode to at `rate`:
// MPEG-1 (32 kHz and up) frames carry at least 32 kbit/s, MPEG-2 and 2.5
// frames at least 8 kbit/s.
uint64_t mostFramesIn(uint64_t fileBytes, long rate) {
    const uint64_t leastBytesPerSecond = rate >= 32000 ? 4000 : 1000;
    return fileBytes * static_cast<uint64_t>(rate) / leastBytesPerSecond;
}

struct Mpg123Deleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

// Decodes the whole file to 16-bit PCM at its own rate and channel count.
// Returns a BASS error code.
int decodeFile(const char* path, Stream& stream) {
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });

    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        return BASS_ERROR_FILEOPEN; // missing, or a folder
    }
    int status = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Deleter> decoder(mpg123_new(nullptr, &status));
    if (!decoder) {
        return BASS_ERROR_UNKNOWN;
    }
    mpg123_handle* mh = decoder.get();
    // Gapless: drop the encoder delay and padding the Info tag announces.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open(mh, path) != MPG123_OK) {
        return BASS_ERROR_FILEOPEN;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
        return BASS_ERROR_FILEFORM;
    }
    // Hold the output to this one format even if a later frame changes it.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);

    // The length the Info tag (or the file size) announces is only a hint for
    // the reservation, capped by what the file could hold: a header can claim
    // hours in a few kilobytes. An exact announcement still means the buffer
    // never grows. No mpg123_scan: decoding after its rewind can differ from a
    // straight decode in the last bit.
    const uint64_t limit = decodedByteLimit.load();
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    const off_t announced = mpg123_length(mh);
    std::error_code sizeError;
    const uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
    std::vector<int16_t> pcm;
    if (announced > 0 && !sizeError) {
        const uint64_t hint = std::min(
            {static_cast<uint64_t>(announced), mostFramesIn(fileBytes, rate), limit / frameBytes});
        try {
            pcm.reserve(static_cast<size_t>(hint) * static_cast<size_t>(channels));
        } catch (const std::bad_alloc&) {
            // Only a hint: the decode grows the buffer as far as memory allows.
        }
    }
    std::vector<int16_t> chunk(32768);
    uint64_t bytes = 0;
    for (;;) {
        size_t done = 0;
        status = mpg123_read(mh, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size() * 2,
                             &done);
        if (bytes + done > limit) {
            return BASS_ERROR_MEM;
        }
        const size_t samples = done / 2;
        if (pcm.capacity() - pcm.size() < samples) {
            // Grow by half, not double: the old and new buffers coexist while
            // growing, and a long file is a large share of memory.
            const size_t grown = pcm.capacity() + pcm.capacity() / 2 + 65536;
            pcm.reserve(std::max(pcm.size() + samples,
                                 std::min<size_t>(grown, static_cast<size_t>(limit / 2))));
        }
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(samples));
        bytes += done;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            break; // MPG123_DONE at the end; a damaged tail ends the stream where it breaks
        }
    }
    const uint64_t frames = bytes / frameBytes;
    if (frames == 0) {
        return BASS_ERROR_FILEFORM;
    }
    pcm.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    if (pcm.capacity() > pcm.size() + pcm.size() / 4) {
        pcm.shrink_to_fit();
    }
    stream.rate = static_cast<int>(rate);
    stream.channels = channels;
    stream.frames = frames;
    stream.pcm = std::move(pcm);
    return BASS_OK;
}

} // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND, const void*) {
    Library& lib = library();
    std::lock_guard lifecycle(lib.lifecycle);
    {
        std::lock_guard lock(lib.mutex);
        if (lib.initialised) {
            return fail(BASS_ERROR_ALREADY);
        }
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
    if (device == 0) {
        std::lock_guard lock(lib.mutex);
        lib.deviceRate = static_cast<int>(freq);
        lib.silent = true;
        lib.initialised = true;
        ++lib.generation;
        return succeed(TRUE);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return fail(BASS_ERROR_DRIVER);
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(freq);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = deviceChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = audioCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants, and the
    // callback always sees 16-bit stereo at the requested rate.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(BASS_ERROR_DRIVER);
    }
    {
        std::lock_guard lock(lib.mutex);
        lib.deviceRate = static_cast<int>(freq);
        lib.device = id;
        lib.silent = false;
        lib.mix.assign(static_cast<size_t>(obtained.samples) * deviceChannels, 0);
        lib.scratch.assign(lib.mix.size(), 0);
        lib.initialised = true;
        ++lib.generation;
    }
    // Output runs from here on, as with the real library; the callback plays
    // silence until a stream plays.
    SDL_PauseAudioDevice(id, 0);
    return succeed(TRUE);
}

BOOL BASS_Free() {
    Library& lib = library();
    std::lock_guard lifecycle(lib.lifecycle);
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised) {
            return fail(BASS_ERROR_INIT);
        }
        lib.initialised = false;
        device = lib.device;
        lib.device = 0;
    }
    if (device != 0) {
        SDL_CloseAudioDevice(device); // waits for a running callback
    }
    {
        std::lock_guard lock(lib.mutex);
        lib.streams.clear();
        lib.silent = false;
    }
    if (device != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return succeed(TRUE);
}

BOOL BASS_Start() {
    Library& lib = library();
    std::lock_guard lifecycle(lib.lifecycle);
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised) {
            return fail(BASS_ERROR_INIT);
        }
        device = lib.device;
    }
    if (device != 0) {
        SDL_PauseAudioDevice(device, 0);
    }
    return succeed(TRUE);
}

BOOL BASS_Update() {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (!lib.initialised) {
        return fail(BASS_ERROR_INIT);
    }
    // The callback feeds the device from fully decoded streams: nothing to refill.
    return succeed(TRUE);
}

namespace {

HSTREAM createFileStream(BOOL memory, const void* file, DWORD offset, DWORD length, DWORD flags) {
    Library& lib = library();
    int deviceRate = 0;
    bool silent = false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(lib.mutex);
        if (!lib.initialised) {
            return failWith<HSTREAM>(BASS_ERROR_INIT, 0);
        }
        deviceRate = lib.deviceRate;
        silent = lib.silent;
        generation = lib.generation;
    }
    if (memory || offset != 0 || length != 0) {
        return failWith<HSTREAM>(BASS_ERROR_NOTAVAIL, 0);
    }
    if (!file) {
        return failWith<HSTREAM>(BASS_ERROR_FILEOPEN, 0);
    }
    auto stream = std::make_unique<Stream>();
    stream->decodeOnly = (flags & BASS_STREAM_DECODE) != 0;
    // Decoding happens outside the lock so the audio thread keeps playing.
    const int status = decodeFile(static_cast<const char*>(file), *stream);
    if (status != BASS_OK) {
        return failWith<HSTREAM>(status, 0);
    }
    if (!stream->decodeOnly && !silent &&
        (stream->rate != deviceRate || stream->channels != deviceChannels)) {
        stream->converter =
            SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(stream->channels), stream->rate,
                               AUDIO_S16SYS, deviceChannels, deviceRate);
        if (!stream->converter) {
            return failWith<HSTREAM>(BASS_ERROR_FILEFORM, 0);
        }
    }
    std::lock_guard lock(lib.mutex);
    if (!lib.initialised || lib.generation != generation) {
        return failWith<HSTREAM>(BASS_ERROR_INIT, 0);
    }
    const DWORD handle = lib.nextHandle++;
    stream->handle = handle;
    lib.streams.emplace(handle, std::move(stream));
    return succeed(handle);
}

} // namespace

HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length,
                              DWORD flags) {
    // A C interface: nothing may escape it.
    try {
        return createFileStream(memory, file, offset, length, flags);
    } catch (const std::bad_alloc&) {
        return failWith<HSTREAM>(BASS_ERROR_MEM, 0);
    } catch (const std::exception&) {
        return failWith<HSTREAM>(BASS_ERROR_UNKNOWN, 0);
    }
}

void setDecodedByteLimit(QWORD bytes) {
    decodedByteLimit = bytes != 0 ? bytes : defaultDecodedByteLimit;
}

BOOL streamFormat(DWORD channel, DWORD* rate, DWORD* channels) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    *rate = static_cast<DWORD>(stream->rate);
    *channels = static_cast<DWORD>(stream->channels);
    return succeed(TRUE);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.streams.find(handle);
    if (it == lib.streams.end()) {
        return fail(BASS_ERROR_HANDLE);
    }
    lib.streams.erase(it);
    return succeed(TRUE);
}

BOOL BASS_ChannelPlay(DWORD channel, BOOL restart) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    if (stream->decodeOnly) {
        return fail(BASS_ERROR_DECODE);
    }
    heardFrame(lib, *stream); // settles a stream that has just ended
    if (restart) {
        beginRun(*stream, 0);
    } else if (stream->state == Activity::Playing) {
        return succeed(TRUE);
    } else if (stream->state == Activity::Paused) {
        beginRun(*stream, stream->position);
    } else {
        // A stream that played to its end starts again from the beginning.
        beginRun(*stream, stream->position >= stream->frames ? 0 : stream->position);
    }
    stream->state = Activity::Playing;
    return succeed(TRUE);
}

BOOL BASS_ChannelPause(DWORD channel) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return fail(BASS_ERROR_HANDLE);
    }
    if (stream->decodeOnly) {
        return fail(BASS_ERROR_DECODE);
    }
    const uint64_t heard = heardFrame(lib, *stream);
    if (stream->state == Activity::Paused) {
        return succeed(TRUE);
    }
    if (stream->state != Activity::Playing) {
        return fail(BASS_ERROR_NOPLAY);
    }
    // Resume from what was heard, not from what was already buffered: the few
    // milliseconds in the device are heard again rather than skipped.
    beginRun(*stream, heard);
    stream->state = Activity::Paused;
    return succeed(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD channel) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    }
    if (stream->decodeOnly) {
        // Decode streams count as playing until their data runs out.
        return succeed(stream->position < stream->frames ? BASS_ACTIVE_PLAYING
                                                         : BASS_ACTIVE_STOPPED);
    }
    heardFrame(lib, *stream);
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
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
    }
    return succeed(static_cast<QWORD>(heardFrame(lib, *stream) * stream->frameBytes()));
}

QWORD BASS_ChannelGetLength(DWORD channel) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, static_cast<QWORD>(-1));
    }
    return succeed(static_cast<QWORD>(stream->frames * stream->frameBytes()));
}

BOOL BASS_ChannelSetPosition(DWORD channel, QWORD position) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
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
    heardFrame(lib, *stream);
    beginRun(*stream, frame);
    return succeed(TRUE);
}

float BASS_ChannelBytes2Seconds(DWORD channel, QWORD position) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
    if (!stream) {
        return failWith(BASS_ERROR_HANDLE, -1.0f);
    }
    const double bytesPerSecond = static_cast<double>(stream->rate) * stream->frameBytes();
    return succeed(static_cast<float>(static_cast<double>(position) / bytesPerSecond));
}

QWORD BASS_ChannelSeconds2Bytes(DWORD channel, float seconds) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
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
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Stream* stream = findStream(lib, channel);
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
    std::memcpy(buffer,
                stream->pcm.data() + stream->position * static_cast<uint64_t>(stream->channels),
                static_cast<size_t>(frames * stream->frameBytes()));
    stream->position += frames;
    return succeed(static_cast<DWORD>(frames * stream->frameBytes()));
}

int BASS_ErrorGetCode() {
    return lastError;
}
