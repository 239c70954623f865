// The texture collection: the show's list, what a refused texture shows and
// what it leaves missing.
#include "support/show_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The show's texture list, every file present in the scratch folder.
class TextureStackTest : public show_test::ShowFixture {
  protected:
    // Paths in textureList are relative, so the working directory moves to the scratch folder, and
    // each path gets the same small PNG file; TearDown moves it back.
    void SetUp() override {
        ShowFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0",
                              29);
        // The list alternates path and short name and ends at a null path; stepping by two visits
        // the paths only.
        for (std::size_t i = 0; textureList[i]; i += 2) {
            write(textureList[i], png);
        }
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        ShowFixture::TearDown();
    }

    // Copies the name pointers into strings so the checks compare text, not pointers.
    std::vector<std::string> names() const {
        return std::vector<std::string>(textures.names.begin(), textures.names.end());
    }

    std::filesystem::path previous;
};

TEST_F(TextureStackTest, LoadsTheShowsListByShortName) {
    textures.load(textureList);
    EXPECT_THAT(boxes, IsEmpty());
    ASSERT_EQ(textures.size(), 22u);
    EXPECT_STREQ(textures.names.front(), "font");
    EXPECT_STREQ(textures.names.back(), "smile");
    // The recorder names a texture by its file name, so logo giving logoen.png shows a short name
    // need not match its file.
    EXPECT_EQ(recorder.nameOf(textures.find("logo")), "logoen.png");
    EXPECT_EQ(recorder.nameOf(textures.find("base1")), "base1.png");
    // Found by short name only.
    EXPECT_EQ(textures.find("logoen"), nullptr);
    EXPECT_THAT(boxes, ElementsAre("No Match: logoen"));
}

struct RefusedTexture {
    HRESULT result;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const RefusedTexture& c) {
    return out << c.text;
}

const RefusedTexture refusedTextures[] = {
    {D3DXERR_INVALIDDATA, "InvalidData With p1"},
    {D3DERR_INVALIDCALL, "InvalidCall With p1"},
    {E_OUTOFMEMORY, "OutOfMemory With p1"},
    {D3DERR_OUTOFVIDEOMEMORY, "OutOfVideoMemory With p1"},
    {E_FAIL, "No Case With p1 - Everything Should Be Fine"},
};

class TextureStackRefusal : public TextureStackTest,
                            public ::testing::WithParamInterface<RefusedTexture> {};

TEST_P(TextureStackRefusal, OnEntryFiveLeavesTheFirstFour) {
    // The fifth texture creation returns the case's result: the four before it stay, p1 is not
    // added, and nothing after it is tried, hence 5 attempts. The box text follows the result
    // code, with the fallback text for E_FAIL.
    recorder.failCall("D3DXCreateTextureFromFileA", GetParam().result, 5);
    textures.load(textureList);
    EXPECT_THAT(boxes, ElementsAre(std::string("TextureStack: ") + GetParam().text));
    EXPECT_THAT(names(), ElementsAre("font", "test", "linjer", "lightmap"));
    EXPECT_EQ(recorder.only({"D3DXCreateTextureFromFileA"}).size(), 5u);
    boxes.clear();
    // Entries after the failure are missing, and each lookup of one shows its own No Match box.
    EXPECT_EQ(textures.find("p1"), nullptr);
    EXPECT_EQ(textures.find("smile"), nullptr);
    EXPECT_THAT(boxes, ElementsAre("No Match: p1", "No Match: smile"));
}

INSTANTIATE_TEST_SUITE_P(Results, TextureStackRefusal, ::testing::ValuesIn(refusedTextures));

TEST_F(TextureStackTest, ListsThatStopEarly) {
    struct Case {
        const char* what;
        std::vector<const char*> list;
        std::vector<std::string> names, boxes;
    };
    // In the second case font is loaded before the unnamed test.png stops the list, so only font
    // remains.
    const Case cases[] = {
        {"empty", {nullptr}, {}, {}},
        {"a path without a name",
         {"vellumir/textures/font.png", "font", "vellumir/textures/test.png", nullptr},
         {"font"},
         {"Error: Check Your Texture ParamenterList\n"}},
        // A missing file is invalid data, named by the short name.
        {"a missing file",
         {"vellumir/textures/nothere.png", "gone", "vellumir/textures/font.png", "font", nullptr},
         {},
         {"TextureStack: InvalidData With gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stack is emptied between cases so each load starts with no entries.
        show_test::emptyStack(textures);
        boxes.clear();
        textures.load(c.list.data());
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(boxes, c.boxes);
    }
}

// Files no texture can be made from, found on entry 5: shown as invalid
// data under the short name, and the rest of the list is not loaded.
struct UnusableFile {
    const char* what;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const UnusableFile& c) {
    return out << c.what;
}

// Signature and header chunk of a PNG with these header values.
std::string pngHeader(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                      int interlace = 0) {
    // Sixteen bytes of signature and chunk header come first, then width and height as four bytes
    // each, most significant first, so 8193 becomes 00 00 20 01; then depth, colour type, two zero
    // bytes and the interlace value.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    }
    for (int value : {depth, colorType, 0, 0, interlace}) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Each case replaces one file with bytes the texture loader refuses; the case name says how.
const UnusableFile unusableFiles[] = {
    {"a TGA file", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\x20"
                               "abc",
                               21)},
    {"wider than any texture", pngHeader(8193, 4, 8, 6)},
    {"taller than any texture", pngHeader(4, 8193, 8, 6)},
    {"zero pixels wide", pngHeader(0, 4, 8, 6)},
    {"a bit depth PNG does not have", pngHeader(4, 4, 3, 0)},
    {"a colour type PNG does not have", pngHeader(4, 4, 8, 7)},
    {"an unknown interlace method", pngHeader(4, 4, 8, 6, 2)},
};

class TextureStackUnusableFile : public TextureStackTest,
                                 public ::testing::WithParamInterface<UnusableFile> {};

TEST_P(TextureStackUnusableFile, OnEntryFiveIsInvalidData) {
    // Index 8 is the fifth path, since paths sit at even indices, and its short name is p1.
    write(textureList[8], GetParam().bytes);
    textures.load(textureList);
    EXPECT_THAT(boxes, ElementsAre("TextureStack: InvalidData With p1"));
    EXPECT_THAT(names(), ElementsAre("font", "test", "linjer", "lightmap"));
}

INSTANTIATE_TEST_SUITE_P(Files, TextureStackUnusableFile, ::testing::ValuesIn(unusableFiles));

TEST_F(TextureStackTest, DestructionReleasesEveryTexture) {
    {
        // Leaving this scope destroys local, which releases each texture in load order.
        TextureStack local;
        const char* list[] = {"vellumir/textures/font.png", "font", "vellumir/textures/of.png",
                              "of", nullptr};
        local.load(list);
        recorder.calls.clear();
    }
    EXPECT_THAT(recorder.calls, ElementsAre("font.png.Release()", "of.png.Release()"));
}

} // namespace
