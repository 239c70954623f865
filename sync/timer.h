// The sync subsystem sees the music only through this interface: time is
// measured in rows, a fixed grid derived from the soundtrack's tempo.
#pragma once

// POSIX declares a function ::sync(), so no namespace of that name can live
// at global scope. It lives one level down and is brought into view: names
// such as sync::Timer still resolve, because lookup before "::" ignores
// functions.
namespace zestro_sync {
namespace sync {

class Timer {
  public:
    virtual ~Timer() = default;
    virtual void pause() = 0;
    virtual void play() = 0;
    // The current row, with its fraction: tracks blend between keys with it.
    virtual float getRow() = 0;
    virtual void setRow(float row) = 0;
    virtual bool isPlaying() = 0;
};

} // namespace sync
} // namespace zestro_sync

using namespace zestro_sync;
