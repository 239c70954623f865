// The audio library calls the show makes, declared here and implemented over
// SDL2 audio (output) and libmpg123 (MP3 decoding). Positions and lengths are
// byte counts of the decoded 16-bit PCM at the file's own rate and channels.
#pragma once

#include "win32.h"

#include <cstdint>

using QWORD = std::uint64_t;
using HSTREAM = DWORD;

constexpr DWORD BASS_DEVICE_LATENCY = 0x100;
constexpr DWORD BASS_STREAM_PRESCAN = 0x20000;
constexpr DWORD BASS_STREAM_DECODE = 0x200000;

constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_STALLED = 2;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Device numbers: 0 is "no sound", 1 the default output.
// Device 0 opens nothing; streams still decode, and a played stream advances
// with the clock in silence. Device 1 (or -1) opens SDL's default output as
// 16-bit stereo at `freq` (0 means 44100); FALSE when it cannot be opened
// (BASS_ERROR_DRIVER) or when already initialised (BASS_ERROR_ALREADY).
// Output runs from here on; BASS_Start only makes sure of it.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const void* classId);
// Stops output, frees every stream and closes the device.
BOOL BASS_Free();
BOOL BASS_Start();
BOOL BASS_Update();

// Decodes the whole MP3 file (`memory` FALSE, offset and length 0) at
// creation, gaplessly, so the length is always exact (up to the limit below);
// BASS_STREAM_PRESCAN is accepted and changes nothing. BASS_STREAM_DECODE
// makes a stream that is read with BASS_ChannelGetData instead of played.
// 0 on failure.
HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, DWORD offset, DWORD length,
                              DWORD flags);
BOOL BASS_StreamFree(HSTREAM stream);

// Starts or resumes; a stream that played to its end, or `restart`, starts at 0.
BOOL BASS_ChannelPlay(DWORD channel, BOOL restart);
BOOL BASS_ChannelPause(DWORD channel);
DWORD BASS_ChannelIsActive(DWORD channel);
// The position being heard: it advances smoothly with the clock while playing,
// never runs backwards, holds while paused, and equals the length at the end.
// (QWORD)-1 for a bad handle.
QWORD BASS_ChannelGetPosition(DWORD channel);
QWORD BASS_ChannelGetLength(DWORD channel);
// Exact seek, rounded down to a whole frame; FALSE beyond the length.
BOOL BASS_ChannelSetPosition(DWORD channel, QWORD position);
float BASS_ChannelBytes2Seconds(DWORD channel, QWORD position);
// Rounds to the nearest whole frame; negative seconds give 0.
QWORD BASS_ChannelSeconds2Bytes(DWORD channel, float seconds);
// Decode streams only: copies up to `length` bytes of decoded PCM from the
// current position and advances it; returns the count, or (DWORD)-1 on error
// (BASS_ERROR_ENDED once every byte has been read).
DWORD BASS_ChannelGetData(DWORD channel, void* buffer, DWORD length);
// The error code of the last call on this thread (0 = no error).
int BASS_ErrorGetCode();

// A stream decodes to at most 1 GiB of PCM (over an hour and a half of
// 44.1 kHz stereo); a longer file, or one that does not fit in memory, is
// refused with BASS_ERROR_MEM. Testing aid: sets another limit for the streams
// created from now on; 0 restores the default.
void setDecodedByteLimit(QWORD bytes);
// The sample rate and channel count (1 or 2) of a stream's 16-bit PCM, for
// a program that reads the PCM itself; FALSE for a bad handle.
BOOL streamFormat(DWORD channel, DWORD* rate, DWORD* channels);

constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_POSITION = 7;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOPLAY = 24;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_DECODE = 38;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_ENDED = 45;
constexpr int BASS_ERROR_UNKNOWN = -1;
