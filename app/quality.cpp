/*
 * Holds the tables of render-size steps and of the dialog's choices, converts between option text
 * and Quality, and runs the automatic quality. AutoQuality skips a few frames after the start and
 * after each change, gathers frame times into windows, and asks decideQualityStep to judge each
 * window's median. A changed step reaches applyRenderScale, which re-creates every size-dependent
 * target. qualityChoice and displaySettings are the globals read from outside.
 */
#include "app/quality.h"

#include "post/render_texture.h"

#include <algorithm>
#include <cstdio>

// Index 0 is the full size; each higher index is a smaller picture, so stepping down means a
// larger index.
const QualityStep qualitySteps[qualityStepCount] = {
    {Quality::Full, "full", 1.0f},
    {Quality::High, "high", 0.75f},
    {Quality::Medium, "medium", 0.5f},
    {Quality::Low, "low", 0.375f},
    // Filling a 1920 x 1080 window alone takes about 13 ms here on two
    // cores; this step leaves room for the rest of a frame within 33 ms.
    {Quality::Lowest, "lowest", 0.25f},
};

const QualityRow qualityRows[qualityRowCount] = {
    {Quality::Auto, "auto", "Automatic"},  {Quality::Full, "full", "Full"},
    {Quality::High, "high", "High (3/4)"}, {Quality::Medium, "medium", "Medium (1/2)"},
    {Quality::Low, "low", "Low (3/8)"},    {Quality::Lowest, "lowest", "Lowest (1/4)"},
};

Quality qualityChoice = Quality::Full;

std::optional<Quality> parseQuality(const std::string& text) {
    for (const QualityRow& row : qualityRows) {
        if (text == row.option) {
            return row.quality;
        }
    }
    return std::nullopt;
}

const char* qualityName(Quality quality) {
    for (const QualityRow& row : qualityRows) {
        if (row.quality == quality) {
            return row.option;
        }
    }
    return "?";
}

// For 1920x1080 with the default cap of 921,600 pixels: full gives 2,073,600 and high gives
// 1440x810 = 1,166,400, both too many, while medium gives 960x540 = 518,400, so the start is step
// 2. When no step fits, the lowest is used.
int autoStartStep(std::int32_t renderWidth, std::int32_t renderHeight,
                  const AutoQualityRules& rules) {
    for (int step = 0; step < qualityStepCount; ++step) {
        float s = qualitySteps[step].scale;
        double pixels =
            static_cast<double>(scaledSide(static_cast<std::uint32_t>(renderWidth), s)) *
            static_cast<double>(scaledSide(static_cast<std::uint32_t>(renderHeight), s));
        if (pixels <= rules.pixelCap) {
            return step;
        }
    }
    return qualityStepCount - 1;
}

int qualityStep(Quality quality, std::int32_t renderWidth, std::int32_t renderHeight) {
    if (quality == Quality::Auto) {
        return autoStartStep(renderWidth, renderHeight);
    }
    for (int step = 0; step < qualityStepCount; ++step) {
        if (qualitySteps[step].quality == quality) {
            return step;
        }
    }
    // A Quality that is in no step falls back to the full size.
    return 0;
}

QualityDecision decideQualityStep(int current, bool mayRaise, std::vector<double> frameSeconds,
                                  const AutoQualityRules& rules) {
    QualityDecision decision{current, 0.0, frameSeconds.size()};
    if (frameSeconds.empty()) {
        return decision;
    }
    auto middle = frameSeconds.begin() + static_cast<std::ptrdiff_t>(frameSeconds.size() / 2);
    std::nth_element(frameSeconds.begin(), middle, frameSeconds.end());
    decision.median = *middle;
    if (decision.median > rules.budgetSeconds) {
        // Stepping down stops at the last step.
        decision.step = std::min(current + 1, qualityStepCount - 1);
    } else if (mayRaise && current > 0) {
        double ratio = static_cast<double>(qualitySteps[current - 1].scale) /
                       static_cast<double>(qualitySteps[current].scale);
        // Frame time is taken to grow with the pixel count, so by the square of the side ratio.
        // From medium (0.5) to high (0.75) the ratio is 1.5, squared 2.25: a median of 7 ms
        // predicts 15.75 ms, which is within 1/60 s, so it steps up; 8 ms predicts 18 ms, so it
        // stays.
        if (decision.median * ratio * ratio <= rules.raiseSeconds) {
            decision.step = current - 1;
        }
    }
    return decision;
}

std::optional<QualityDecision> AutoQuality::addFrame(double seconds) {
    // The first call starts the count, so the first settleFrames calls (5 by default) are all
    // skipped.
    if (settle_ < 0) {
        settle_ = rules_.settleFrames;
    }
    if (settle_ > 0) {
        --settle_;
        return std::nullopt;
    }
    window_.push_back(seconds);
    windowSum_ += seconds;
    int frames = static_cast<int>(window_.size());
    // At 60 fps a window closes after 90 frames (about 1.5 s); at 10 fps after 15 frames; at 200
    // fps after 90 frames, only 0.45 s.
    bool complete = (windowSum_ >= rules_.windowSeconds && frames >= rules_.windowMinFrames) ||
                    frames >= rules_.windowMaxFrames;
    if (!complete) {
        return std::nullopt;
    }
    QualityDecision decision = decideQualityStep(step_, !lowered_, std::move(window_), rules_);
    window_.clear();
    windowSum_ = 0.0;
    // An unchanged step starts no settling and returns nothing.
    if (decision.step == step_) {
        return std::nullopt;
    }
    // Once set, this flag stays set, so the step can never rise again after any step down.
    lowered_ = lowered_ || decision.step > step_;
    step_ = decision.step;
    settle_ = rules_.settleFrames;
    return decision;
}

std::string describeScale(float scale) {
    const DisplaySettings& s = displaySettings;
    auto w = static_cast<std::uint32_t>(s.renderWidth),
         h = static_cast<std::uint32_t>(s.renderHeight);
    char text[64];
    std::snprintf(text, sizeof text, "%ux%u of %ux%u", scaledSide(w, scale), scaledSide(h, scale),
                  w, h);
    return text;
}

// Runs the release, resize and create steps in that order even when the device refuses the new
// size, so the targets are created again in either case.
bool applyRenderScale(D3D9Display& display, float scale) {
    // Nothing may hold the old back buffer's size: the render textures go
    // first and come back at the new size through their own create.
    releaseRelativeTargets();
    bool reset = display.setRenderScale(scale);
    createRelativeTargets();
    return reset;
}
