/*
 * Converts between the soundtrack stream's position and rows: bytes become seconds through BASS,
 * then seconds are multiplied by rowRate. setRow runs the same path backwards.
 */
#include "sync/bass_timer.h"

BassTimer::BassTimer(HSTREAM stream, float beatsPerMinute, int rowsPerBeat)
    : stream(stream),
      // Computed in double and rounded once, so 153 bpm x 5 is exactly 12.75.
      rowRate(static_cast<float>(static_cast<double>(beatsPerMinute) / 60.0 *
                                 static_cast<double>(rowsPerBeat))) {}

void BassTimer::pause() {
    BASS_ChannelPause(stream);
}

void BassTimer::play() {
    BASS_ChannelPlay(stream, FALSE);
}

// At 12.75 rows per second, 2 s of playback is row 25.5.
float BassTimer::getRow() {
    const QWORD bytes = BASS_ChannelGetPosition(stream);
    const float seconds = BASS_ChannelBytes2Seconds(stream, bytes);
    return seconds * rowRate;
}

void BassTimer::setRow(float row) {
    // Row 51 at 12.75 rows per second is 4 s, which is then turned into the stream's byte offset.
    const float seconds = row / rowRate;
    const QWORD bytes = BASS_ChannelSeconds2Bytes(stream, seconds);
    BASS_ChannelSetPosition(stream, bytes);
}

bool BassTimer::isPlaying() {
    return BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING;
}

float BassTimer::getPositionSeconds() {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream));
}

float BassTimer::getLengthSeconds() {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream));
}
