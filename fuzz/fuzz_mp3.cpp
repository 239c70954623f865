// MP3 streams through the audio layer with the decode-only device: open,
// read every decoded byte, ask length and position, seek, free.
#include "memory_file.h"

#include "bass.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Device 0 is the library's no-sound device, so the init needs no audio hardware; it runs once
    // for all inputs.
    fuzz::check(BASS_Init(0, 44100, 0, nullptr, nullptr), "BASS_Init(0) works anywhere");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    const std::string& path = input.write(data, size);
    // A decode stream is not played; its samples are pulled with BASS_ChannelGetData. An input the
    // library cannot open is skipped.
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE);
    if (!stream) {
        return 0;
    }
    const QWORD length = BASS_ChannelGetLength(stream);
    fuzz::check(length != static_cast<QWORD>(-1), "a stream has a length");
    std::vector<char> buffer(16384);
    QWORD total = 0;
    // Reads until the call reports -1, which must mean the end, or returns 0; after each read the
    // byte total may not pass the length and must equal the position.
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, buffer.data(), buffer.size());
        if (got == static_cast<DWORD>(-1)) {
            fuzz::check(BASS_ErrorGetCode() == BASS_ERROR_ENDED, "reading stops at the end");
            break;
        }
        total += got;
        fuzz::check(total <= length, "no more bytes than the length");
        fuzz::check(BASS_ChannelGetPosition(stream) == total, "the position follows the reads");
        if (got == 0) {
            break;
        }
    }
    fuzz::check(total == length, "every byte of the length can be read");
    (void)BASS_ChannelBytes2Seconds(stream, length);
    (void)BASS_ChannelSeconds2Bytes(stream, 1.0f);
    // An empty stream has no inside to seek to; the seek past the end must fail either way.
    if (length > 0) {
        fuzz::check(BASS_ChannelSetPosition(stream, length / 2), "a seek inside the stream");
        (void)BASS_ChannelGetData(stream, buffer.data(), buffer.size());
    }
    fuzz::check(!BASS_ChannelSetPosition(stream, length + 4), "no seek past the end");
    fuzz::check(BASS_StreamFree(stream), "the stream is freed");
    return 0;
}
