// Watching the device's GPU work one operation at a time, for a profiler
// that wants to know where a frame's time goes. With no observer set (the
// show's case) each operation costs one test of a null pointer.
#pragma once

#include <cstdint>

namespace d3d9 {

enum class Operation { Clear, Draw, StretchRect };

struct OperationInfo {
    Operation operation;
    // The effect whose pass is in use (its file name without folder and
    // extension) and the pass index; null and -1 outside a pass.
    const char* effect;
    int pass;
    // The target written: its size and samples per pixel (0 when single).
    unsigned targetWidth, targetHeight, samples;
    // Pixels the operation may write: the cleared rectangles', the copy's
    // destination rectangle, the whole target for a draw.
    std::uint64_t pixels;
    // Primitives drawn (draws only).
    unsigned primitives;
};

// before() runs just ahead of the operation's GL calls, after() just behind
// them, both with the device's context current; neither may change GL state
// the device relies on (a query or a glFinish is fine).
class OperationObserver {
  public:
    virtual void before(const OperationInfo& info) = 0;
    virtual void after(const OperationInfo& info) = 0;

  protected:
    ~OperationObserver() = default;
};

// Null turns watching off. The observer must outlive its use.
void setOperationObserver(OperationObserver* observer);

} // namespace d3d9
