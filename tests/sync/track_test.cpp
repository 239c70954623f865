// Track evaluation: floored search, blend on the exact row, the four kinds.
#include "sync/track.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::vector<std::pair<std::uint32_t, TrackKey>>;

constexpr Interpolation Step = Interpolation::Step;
constexpr Interpolation Linear = Interpolation::Linear;
constexpr Interpolation Cosine = Interpolation::Cosine;
constexpr Interpolation Quadratic = Interpolation::Quadratic;

Interpolation kind(std::int32_t raw) {
    return static_cast<Interpolation>(raw);
}

// The blend between two keys written out step by step, each rounding where
// the show rounds: t and f narrowed to float, d a float difference, the
// result narrowed once at the end.
float blendByHand(std::uint32_t prevRow, float prevValue, Interpolation how, std::uint32_t nextRow,
                  float nextValue, float row) {
    const double tDouble = (static_cast<double>(row) - static_cast<double>(prevRow)) /
                           (static_cast<double>(nextRow) - static_cast<double>(prevRow));
    const float t = static_cast<float>(tDouble);
    float f = t;
    if (how == Cosine) {
        f = static_cast<float>((1.0 - std::cos(static_cast<double>(t) * 3.141592653589793)) * 0.5);
    } else if (how == Quadratic) {
        f = static_cast<float>(std::pow(static_cast<double>(t), 2.0));
    }
    const float d = nextValue - prevValue;
    return static_cast<float>(static_cast<double>(prevValue) +
                              static_cast<double>(d) * static_cast<double>(f));
}

Keys ramp(Interpolation first, Interpolation second = Step) {
    return {{10, {0.0f, first}}, {20, {1.0f, second}}};
}

struct Case {
    std::string what;
    Keys keys;
    float row;
    float expected;
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

const std::vector<Case> cases = {
    // No keys, one key.
    {"empty at 0", {}, 0.0f, 0.0f},
    {"empty at 15.5", {}, 15.5f, 0.0f},
    {"empty at negative row", {}, -3.0f, 0.0f},
    {"one key before it", {{10, {3.5f, Linear}}}, 0.0f, 3.5f},
    {"one key on it", {{10, {3.5f, Linear}}}, 10.0f, 3.5f},
    {"one key after it", {{10, {3.5f, Linear}}}, 500.0f, 3.5f},

    // Linear from (10, 0) to (20, 1).
    {"linear middle", ramp(Linear), 15.0f, 0.5f},
    {"linear quarter", ramp(Linear), 12.5f, 0.25f},
    {"linear before first key", ramp(Linear), 9.9f, 0.0f},
    {"linear on first key", ramp(Linear), 10.0f, 0.0f},
    {"linear on last key", ramp(Linear), 20.0f, 1.0f},
    {"linear after last key", ramp(Linear), 500.0f, 1.0f},
    {"linear just before last key", ramp(Linear), 19.999f,
     blendByHand(10, 0.0f, Linear, 20, 1.0f, 19.999f)},

    // The other kinds over the same keys.
    {"cosine middle", ramp(Cosine), 15.0f, 0.5f},
    {"cosine quarter", ramp(Cosine), 12.5f, blendByHand(10, 0.0f, Cosine, 20, 1.0f, 12.5f)},
    {"quadratic quarter", ramp(Quadratic), 12.5f, 0.0625f},
    {"quadratic middle", ramp(Quadratic), 15.0f, 0.25f},
    {"step on first key", ramp(Step), 10.0f, 0.0f},
    {"step middle", ramp(Step), 15.0f, 0.0f},
    {"step just before next key", ramp(Step), 19.999f, 0.0f},
    {"step on next key", ramp(Step), 20.0f, 1.0f},

    // The earlier key's kind governs the interval; the later key's does not.
    {"later key linear after step", ramp(Step, Linear), 15.0f, 0.0f},
    {"later key step after linear", ramp(Linear, Step), 15.0f, 0.5f},
    {"later key quadratic after linear", ramp(Linear, Quadratic), 15.0f, 0.5f},
    {"later key cosine after quadratic", ramp(Quadratic, Cosine), 15.0f, 0.25f},

    // On a key its own value, whatever the kinds around it.
    {"on a middle key",
     {{10, {0.0f, Linear}}, {20, {7.0f, Quadratic}}, {30, {3.0f, Cosine}}},
     20.0f,
     7.0f},
    {"interval after a middle key",
     {{10, {0.0f, Linear}}, {20, {7.0f, Quadratic}}, {30, {3.0f, Cosine}}},
     25.0f,
     blendByHand(20, 7.0f, Quadratic, 30, 3.0f, 25.0f)},

    // Kinds outside 0-3 hold like step.
    {"kind 4", ramp(kind(4)), 15.0f, 0.0f},
    {"kind 255", ramp(kind(255)), 15.0f, 0.0f},
    {"kind -1", ramp(kind(-1)), 15.0f, 0.0f},
    {"kind -128", ramp(kind(-128)), 15.0f, 0.0f},
    {"kind int min", ramp(kind(std::numeric_limits<std::int32_t>::min())), 15.0f, 0.0f},

    // Search on the floored row, blend on the exact row: 10.5 between 10 and
    // 12 is a quarter of the way.
    {"fraction between close keys", {{10, {0.0f, Linear}}, {12, {4.0f, Step}}}, 10.5f, 1.0f},
    {"fraction before the next key", {{10, {0.0f, Linear}}, {12, {4.0f, Step}}}, 11.75f, 3.5f},

    // Values that do not come out round: the result to the bit.
    {"cosine, odd values",
     {{3, {0.3f, Cosine}}, {10, {-1.7f, Step}}},
     7.3f,
     blendByHand(3, 0.3f, Cosine, 10, -1.7f, 7.3f)},
    {"quadratic, odd values",
     {{3, {0.3f, Quadratic}}, {10, {-1.7f, Step}}},
     7.3f,
     blendByHand(3, 0.3f, Quadratic, 10, -1.7f, 7.3f)},
    {"linear, far rows",
     {{100000, {1.1f, Linear}}, {100003, {2.2f, Step}}},
     100001.7f,
     blendByHand(100000, 1.1f, Linear, 100003, 2.2f, 100001.7f)},
    {"linear, whole row range",
     {{0, {-5.0f, Linear}}, {4294967295u, {5.0f, Step}}},
     2147483648.0f,
     blendByHand(0, -5.0f, Linear, 4294967295u, 5.0f, 2147483648.0f)},
    // Here float arithmetic for d * f and the sum would give -62.568512.
    {"cosine, rounded once at the end",
     {{3, {-52.7822037f, Cosine}}, {10, {-81.53228f, Step}}},
     5.77606487f,
     -62.5685081f},

    // Rows the timer never gives: below zero (and NaN) lie before the first
    // key, beyond the 32-bit row range after the last.
    {"negative row", ramp(Linear), -0.5f, 0.0f},
    {"negative row, first key not at 0", {{10, {2.0f, Linear}}, {20, {4.0f, Step}}}, -100.0f, 2.0f},
    {"minus infinity", {{10, {2.0f, Linear}}, {20, {4.0f, Step}}}, -inf, 2.0f},
    {"NaN", {{10, {2.0f, Linear}}, {20, {4.0f, Step}}}, nan, 2.0f},
    {"negative zero is row 0", {{0, {2.0f, Linear}}, {20, {4.0f, Step}}}, -0.0f, 2.0f},
    {"beyond the row range", {{10, {2.0f, Linear}}, {20, {4.0f, Step}}}, 5e9f, 4.0f},
    {"infinity", {{10, {2.0f, Linear}}, {20, {4.0f, Step}}}, inf, 4.0f},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class TrackValue : public ::testing::TestWithParam<Case> {};

TEST_P(TrackValue, MatchesToTheBit) {
    const Case& c = GetParam();
    Track track;
    for (const auto& [row, key] : c.keys) {
        track.setKey(row, key);
    }
    const float value = track.getValue(c.row);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected))
        << "got " << value << ", expected " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackValue, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char ch : info.param.what) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(TrackValue, WrittenOutCosineIsTheKnownValue) {
    // Guards the hand computation itself: (1 - cos(pi/4)) / 2.
    Track track;
    for (const auto& [row, key] : ramp(Cosine)) {
        track.setKey(row, key);
    }
    EXPECT_NEAR(track.getValue(12.5f), 0.1464466f, 1e-7f);
}

TEST(TrackSetKey, ReplacesValueAndKind) {
    Track track;
    track.setKey(10, {1.0f, Linear});
    track.setKey(20, {3.0f, Step});
    track.setKey(10, {5.0f, Step});

    ASSERT_EQ(track.getKeys().size(), 2u);
    EXPECT_EQ(track.getKeys().at(10).value, 5.0f);
    EXPECT_EQ(track.getKeys().at(10).interpolation, Step);
    EXPECT_EQ(track.getValue(15.0f), 5.0f); // held, no longer blended
}

} // namespace
