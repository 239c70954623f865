// The picture generator: every texture the show loads, the same bytes on
// every run, each decodable with the size and channels its use needs.
#include "generated_tree.h"
#include "resources/texture_stack.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>

namespace {

using namespace content_test;

const std::string texgen = ZESTRO_TEXGEN;
// Checked on its own beside the listed textures, since the loop over the list does not need to
// reach it.
const std::string setupPicture = "vellumir/setup/picture.png";

TEST(Texgen, DrawsEveryListedTextureWithTheSameBytesOnEveryRun) {
    // Two separate directories, so the second run cannot overwrite the first and the two trees can
    // be compared file by file.
    ScratchDir first("first"), second("second");
    ASSERT_EQ(runTool(texgen, "--out '" + first.path().string() + "'"), 0);
    ASSERT_EQ(runTool(texgen, "--out '" + second.path().string() + "'"), 0);

    for (const std::string& path : listedPaths(textureList)) {
        EXPECT_TRUE(std::filesystem::is_regular_file(first.path() / path)) << path;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(first.path() / setupPicture));

    // Equal sizes plus every path of `a` found in `b` means both runs wrote the same set of files.
    const auto a = readTree(first.path()), b = readTree(second.path());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [path, bytes] : a) {
        const auto other = b.find(path);
        ASSERT_NE(other, b.end()) << path;
        EXPECT_TRUE(bytes == other->second) << path << " differs between two runs";
    }
}

// Where a picture must let the scene through.
enum class Clear {
    nowhere,  // opaque file, no alpha channel
    anywhere, // has alpha, no place in particular
    centre,   // a screen tint: the middle clear, the rim not
    corners,  // a picture laid over the scene: clear around it
};

// `channels` is the count stored in the file, as stbi_load reports it, not the four channels asked
// for when loading.
struct Expected {
    const char* path;
    int width, height, channels;
    Clear clear;
};

// Order does not matter: each row is found by its path and checked on its own.
const Expected expected[] = {
    {"vellumir/textures/font.png", 512, 512, 4, Clear::corners},
    {"vellumir/textures/test.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/linjer.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/lightmap.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/textures/patt1.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/gradient.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/patt2.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/patt3.png", 256, 256, 3, Clear::nowhere},
    {"vellumir/textures/grad2.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/textures/grad4.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/meshes/base1.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/meshes/base2.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/meshes/base3.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/meshes/base4.png", 512, 512, 3, Clear::nowhere},
    {"vellumir/textures/logoen.png", 1024, 512, 4, Clear::corners},
    {"vellumir/textures/pelmora2.png", 1024, 512, 4, Clear::anywhere},
    {"vellumir/textures/bluefilter.png", 512, 512, 4, Clear::centre},
    {"vellumir/textures/mirvoke.png", 1024, 512, 4, Clear::anywhere},
    {"vellumir/textures/orvek.png", 1024, 512, 4, Clear::anywhere},
    {"vellumir/textures/corvanel.png", 1024, 512, 4, Clear::anywhere},
    {"vellumir/textures/of.png", 1024, 512, 4, Clear::anywhere},
    {"vellumir/textures/smile.png", 256, 256, 4, Clear::corners},
    // The setup dialog shows a 24-bit picture of exactly this size.
    {"vellumir/setup/picture.png", 125, 200, 3, Clear::nowhere},
};

TEST(Texgen, PicturesDecodeWithTheSizeChannelsAndClearAreasTheirUseNeeds) {
    ScratchDir out("decode");
    ASSERT_EQ(runTool(texgen, "--out '" + out.path().string() + "'"), 0);
    // The table covers the whole list the show loads.
    for (const std::string& path : listedPaths(textureList)) {
        // Every listed texture needs a row, but rows may go beyond the list, as the setup picture
        // does.
        EXPECT_TRUE(std::any_of(std::begin(expected), std::end(expected), [&](const Expected& e) {
            return path == e.path;
        })) << path;
    }
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        const std::string file = (out.path() / e.path).string();
        int width = 0, height = 0, channels = 0;
        // The deleter frees the pixels even when a later ASSERT leaves the loop early.
        std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
            stbi_load(file.c_str(), &width, &height, &channels, 4), stbi_image_free);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(width, e.width);
        EXPECT_EQ(height, e.height);
        EXPECT_EQ(channels, e.channels);

        // Byte index of a pixel's alpha: in a 512-wide picture, pixel (1, 2) is at (2 * 512 + 1) *
        // 4 + 3 = 4103.
        auto alpha = [&](int x, int y) {
            return static_cast<int>(
                pixels.get()[(static_cast<std::size_t>(y) * width + x) * 4 + 3]);
        };
        const int cornerAlpha[4] = {alpha(0, 0), alpha(width - 1, 0), alpha(0, height - 1),
                                    alpha(width - 1, height - 1)};
        // Integer halves: in the 125 by 200 setup picture this reads pixel (62, 100).
        const int middle = alpha(width / 2, height / 2);
        int opaque = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                opaque += alpha(x, y) == 255;
            }
        }
        switch (e.clear) {
        case Clear::nowhere:
            // Every single pixel must be exactly 255.
            EXPECT_EQ(opaque, width * height);
            break;
        case Clear::anywhere:
            // At least one pixel below 255, wherever it lies.
            EXPECT_LT(opaque, width * height);
            break;
        case Clear::centre:
            // The middle nearly clear and each corner clearly more solid: a middle of 30 needs
            // every corner above 90.
            EXPECT_LT(middle, 40);
            for (int corner : cornerAlpha) {
                EXPECT_GT(corner, middle + 60);
            }
            break;
        case Clear::corners:
            // All four corners fully clear, yet something must be solid, so a wholly empty picture
            // fails.
            for (int corner : cornerAlpha) {
                EXPECT_EQ(corner, 0);
            }
            EXPECT_GT(opaque, 0) << "nothing solid to see";
            break;
        }
    }
}

TEST(Texgen, RefusesToRunWithoutItsFontOrItsOutput) {
    ScratchDir out("refusals");
    // Quoted so that a temporary path with spaces still reaches the tool as one argument.
    const std::string dir = "'" + out.path().string() + "'";
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 1 for a font that cannot be found, 2 for bad usage: no arguments, `--out` with no
    // value, or an unknown option.
    const Case cases[] = {
        {"--out " + dir + " --font '" + (out.path() / "missing.ttf").string() + "'", 1},
        {"", 2},
        {"--out", 2},
        {"--out " + dir + " --colour red", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTool(texgen, c.arguments), c.status) << c.arguments;
    }
    // Every case shares this directory, so one check after the loop covers all the refusals.
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "nothing is written after a refusal";
}

} // namespace
