// The internal render size. The back buffer and every render texture are
// drawn at a fraction of each side of the render area, and Present stretches
// the back buffer over the window, so a machine that cannot fill the whole
// window every frame still shows a smooth show at the window's size. The
// geometry stays in screen units; only the pixel count changes.
#pragma once

#include "gfx/display.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Quality { Full, High, Medium, Low, Lowest, Auto };

struct QualityStep {
    Quality quality;
    const char* name;
    float scale; // of each side
};
// Largest first; the automatic mode moves along this list.
constexpr int qualityStepCount = 5;
extern const QualityStep qualitySteps[qualityStepCount];

// The dialog's lines and the option's values, in the same order.
struct QualityRow {
    Quality quality;
    const char* option;
    const char* text;
};
constexpr int qualityRowCount = 6;
extern const QualityRow qualityRows[qualityRowCount];

std::optional<Quality> parseQuality(const std::string& text);
const char* qualityName(Quality quality);
// The fixed step of a choice; for Auto the step it starts at.
int qualityStep(Quality quality, std::int32_t renderWidth, std::int32_t renderHeight);

// The choice of the dialog or of --quality. Full until one of them runs, so
// that code drawing the show without them (capture, tests) draws it whole.
extern Quality qualityChoice;

// The automatic mode's rules. It starts at the largest step whose picture has
// no more pixels than `pixelCap`, then judges windows of frames: a median
// above `budgetSeconds` steps down; a median that predicts the next larger
// step (frame time in proportion to pixels) within `raiseSeconds` steps up,
// but only while it has never stepped down, so that it cannot go back and
// forth.
struct AutoQualityRules {
    double pixelCap = 1280.0 * 720.0;
    double budgetSeconds = 0.030; // 33 fps: at least 30 with some room
    double raiseSeconds = 1.0 / 60.0;
    int settleFrames = 5;       // left out after the start and each change
    double windowSeconds = 1.5; // a window is this long ...
    int windowMinFrames = 5;    // ... and holds at least this many frames,
    int windowMaxFrames = 90;   // or this many, whichever comes first
};

int autoStartStep(std::int32_t renderWidth, std::int32_t renderHeight,
                  const AutoQualityRules& rules = {});

struct QualityDecision {
    int step;           // the step to draw at from now on
    double median;      // seconds, of the window judged
    std::size_t frames; // in that window
};

// Judges one window of frame times (seconds): the step to use next, one step
// up or down or the same. Pure, so it can be checked without a clock.
QualityDecision decideQualityStep(int current, bool mayRaise, std::vector<double> frameSeconds,
                                  const AutoQualityRules& rules = {});

// Collects frame times into windows and judges each.
class AutoQuality {
  public:
    AutoQuality(int startStep, AutoQualityRules rules = {}) : step_(startStep), rules_(rules) {}
    // The time of the frame just presented; a decision when the window it
    // completes changes the step.
    std::optional<QualityDecision> addFrame(double seconds);
    int step() const { return step_; }

  private:
    int step_;
    AutoQualityRules rules_;
    bool lowered_ = false;
    int settle_ = -1; // frames still left out; -1: not yet counted
    std::vector<double> window_;
    double windowSum_ = 0.0;
};

// Re-creates the back buffer and every render texture at `scale` of each side.
// Call between frames. False (after a message box) when the device refused.
bool applyRenderScale(D3D9Display& display, float scale);

// "960x540 of 1920x1080": the render area at a scale, and in full.
std::string describeScale(float scale);
