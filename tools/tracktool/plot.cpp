/*
 * Renders tracks into a PNG. plotTracks reserves a right margin sized to the widest track name,
 * then samples each track once per pixel column and derives the value range from the finite
 * samples. That range and the row range set the two axis mappings, which place the grid, ticks,
 * curves, key squares and legend. niceStep picks round tick intervals and formatNumber prints
 * labels with just enough decimals. On failure plotTracks returns false and sets error.
 */
#include "plot.h"

#include "canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using canvas::Colour;
using canvas::Image;
using canvas::textHeight;
using canvas::textWidth;

constexpr Colour black{0, 0, 0};
constexpr Colour gridColour{225, 225, 225};
constexpr Colour labelColour{60, 60, 60};

// Distinct on white and for most kinds of colour blindness.
constexpr std::array<Colour, 10> palette = {{{31, 119, 180},
                                             {255, 127, 14},
                                             {44, 160, 44},
                                             {214, 39, 40},
                                             {148, 103, 189},
                                             {140, 86, 75},
                                             {227, 119, 194},
                                             {127, 127, 127},
                                             {188, 189, 34},
                                             {23, 190, 207}}};

// A step of 1, 2 or 5 times a power of ten giving about `wanted` intervals.
double niceStep(double range, int wanted) {
    // The step never falls below raw, so there are at most about `wanted` intervals. For example,
    // raw 0.3 gives power 0.1; 0.1 and 0.2 are too small, so the step is 0.5. Raw 8.3 gives power
    // 1 and, since 5 is too small, 10.
    const double raw = range / std::max(wanted, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    return 10.0 * power;
}

std::string formatNumber(double value, double step) {
    // Enough decimals to tell neighbouring ticks apart, no more.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals,
                  std::abs(value) < step * 1e-9 ? 0.0 : value);
    return buffer;
}

} // namespace

bool plotTracks(const std::vector<PlotTrack>& tracks, const PlotOptions& options,
                const std::string& path, std::string& error) {
    const int width = options.width;
    const int height = options.height;
    const double from = options.fromRow;
    const double to = options.toRow;

    int legendWidth = 0;
    for (const PlotTrack& t : tracks) {
        legendWidth = std::max(legendWidth, textWidth(t.name));
    }
    const int left = 90;
    // The right margin holds the legend: a swatch at right+12..36, the name at right+42, plus
    // padding.
    const int right = width - (legendWidth + 60);
    const int top = 40;
    const int bottom = height - 70;
    // Needs at least 50 pixels of plot in each direction; otherwise nothing is drawn or written.
    if (right - left < 50 || bottom - top < 50) {
        error = "the image is too small for the plot and its legend";
        return false;
    }
    const int plotWidth = right - left;

    // One sample per pixel column, at the exact fractional row.
    std::vector<std::vector<float>> samples(tracks.size());
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // plotWidth+1 samples, so column 0 is exactly fromRow and the last column exactly toRow.
        // Rows are computed in double, then cast to float for getValue.
        samples[i].resize(static_cast<std::size_t>(plotWidth) + 1);
        for (int x = 0; x <= plotWidth; ++x) {
            const auto row = static_cast<float>(from + (to - from) * x / plotWidth);
            const float value = tracks[i].track->getValue(row);
            samples[i][static_cast<std::size_t>(x)] = value;
            // Non-finite samples are kept for drawing gaps but left out of the range.
            if (std::isfinite(value)) {
                low = std::min(low, static_cast<double>(value));
                high = std::max(high, static_cast<double>(value));
            }
        }
    }
    // With no finite sample at all, low stays infinite and high negative infinite; the negated
    // test catches that and falls back to 0..1.
    if (!(low <= high)) {
        low = 0.0;
        high = 1.0;
    }
    // A flat track widens by 0.5 each way: all values at 3 give 2.5 to 3.5, before the margin.
    if (high - low < 1e-6 * std::max(1.0, std::abs(high))) {
        low -= 0.5;
        high += 0.5;
    }
    // A 6% margin on each side keeps extremes off the frame.
    const double margin = (high - low) * 0.06;
    low -= margin;
    high += margin;

    // from maps to left and to maps to right. lineOf flips the axis so larger values sit higher.
    auto columnOf = [&](double row) {
        return left + static_cast<int>(std::lround((row - from) / (to - from) * plotWidth));
    };
    auto lineOf = [&](double value) {
        return bottom -
               static_cast<int>(std::lround((value - low) / (high - low) * (bottom - top)));
    };

    Image image(width, height);

    // Grid and tick labels: rows with their time in seconds below them.
    const double rowStep = niceStep(to - from, std::max(2, plotWidth / 80));
    // Ticks start at the first multiple of rowStep not below from. The small tolerance keeps a
    // tick exactly at `to` despite accumulated addition error.
    for (double row = std::ceil(from / rowStep) * rowStep; row <= to + rowStep * 1e-9;
         row += rowStep) {
        const int x = columnOf(row);
        image.fill(x, top, x + 1, bottom, gridColour);
        image.fill(x, bottom, x + 1, bottom + 5, black);
        const std::string rowText = formatNumber(row, rowStep);
        // Seconds get one more decimal than the row step alone would need. For example, rowStep 10
        // at 12.75 rows per second gives about 0.0784, hence 2 decimals.
        const double secondsStep = rowStep / options.rowsPerSecond;
        const std::string secondsText =
            formatNumber(row / options.rowsPerSecond, secondsStep / 10.0) + "s";
        image.text(x - textWidth(rowText) / 2, bottom + 9, rowText, labelColour);
        image.text(x - textWidth(secondsText) / 2, bottom + 9 + textHeight + 3, secondsText,
                   labelColour);
    }
    // About one value tick per 60 pixels of height.
    const double valueStep = niceStep(high - low, std::max(2, (bottom - top) / 60));
    for (double value = std::ceil(low / valueStep) * valueStep; value <= high; value += valueStep) {
        const int y = lineOf(value);
        image.fill(left, y, right, y + 1, gridColour);
        image.fill(left - 5, y, left, y + 1, black);
        const std::string text = formatNumber(value, valueStep);
        image.text(left - 9 - textWidth(text), y - textHeight / 2, text, labelColour);
    }
    // The frame is drawn after the grid so it covers grid lines at the edges.
    image.fill(left, top, left + 1, bottom + 1, black);
    image.fill(left, bottom, right + 1, bottom + 1, black);
    image.fill(left, top, right + 1, top + 1, black);
    image.fill(right, top, right + 1, bottom + 1, black);

    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", options.rowsPerSecond);
    const std::string axisTitle = std::string("row / seconds (") + rate + " rows per second)";
    image.text(left + (plotWidth - textWidth(axisTitle)) / 2, height - textHeight - 6, axisTitle,
               black);
    char title[128];
    std::snprintf(title, sizeof title, "rows %g to %g", from, to);
    image.text(left, (top - textHeight) / 2, title, black);

    // The curves, each column joined to the next so jumps show as lines.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Colour c = palette[i % palette.size()];
        // INT_MIN marks that no point precedes, at the start or after a non-finite sample, so the
        // curve breaks there instead of joining across the gap.
        int previous = std::numeric_limits<int>::min();
        for (int x = 0; x <= plotWidth; ++x) {
            const float value = samples[i][static_cast<std::size_t>(x)];
            if (!std::isfinite(value)) {
                previous = std::numeric_limits<int>::min();
                continue;
            }
            const int y = lineOf(value);
            const int from_y = previous == std::numeric_limits<int>::min() ? y : previous;
            const int y0 = std::min(from_y, y);
            const int y1 = std::max(from_y, y);
            // Each column fills from the previous y to this y, 2 pixels wide with 1 pixel of
            // padding, so a jump between columns shows as a vertical line.
            image.fill(left + x, y0 - 1, left + x + 2, y1 + 1, c);
            previous = y;
        }
        // Keys inside the range as small squares.
        for (const auto& [row, key] : tracks[i].track->getKeys()) {
            // Keys outside the row range or with non-finite values get no marker. Each marker is a
            // 7-pixel black square with a 5-pixel coloured square inside.
            if (row < from || row > to || !std::isfinite(key.value)) {
                continue;
            }
            const int x = columnOf(row);
            const int y = lineOf(key.value);
            image.fill(x - 3, y - 3, x + 4, y + 4, black);
            image.fill(x - 2, y - 2, x + 3, y + 3, c);
        }
    }

    // Legend beside the plot.
    int y = top + 4;
    // Entries stack textHeight+8 apart in track order; colours repeat after ten tracks.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Colour c = palette[i % palette.size()];
        image.fill(right + 12, y + textHeight / 2 - 2, right + 36, y + textHeight / 2 + 2, c);
        image.text(right + 42, y, tracks[i].name, black);
        y += textHeight + 8;
    }

    if (!image.writePng(path)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
