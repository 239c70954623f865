// The music timer: rows from the playing position of the soundtrack stream.
#pragma once

#include "platform/bass/bass.h"
#include "sync/timer.h"

class BassTimer : public sync::Timer {
  public:
    // The show runs at 153 beats per minute with 5 rows per beat: 12.75 rows
    // per second. The stream is not owned; whoever created it frees it.
    BassTimer(HSTREAM stream, float beatsPerMinute, int rowsPerBeat);

    void pause() override;
    // Resumes where a pause stopped; never restarts the stream.
    void play() override;
    float getRow() override;
    void setRow(float row) override;
    // Only a stream that is actually playing counts; paused and stalled do not.
    bool isPlaying() override;

    float getPositionSeconds();
    float getLengthSeconds();

    float getRowRate() const { return rowRate; }

  private:
    HSTREAM stream;
    float rowRate; // rows per second
};
