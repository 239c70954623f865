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
    void SetUp() override {
        ShowFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0",
                              29);
        for (std::size_t i = 0; textureList[i]; i += 2) {
            write(textureList[i], png);
        }
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        ShowFixture::TearDown();
    }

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
    recorder.failCall("D3DXCreateTextureFromFileA", GetParam().result, 5);
    textures.load(textureList);
    EXPECT_THAT(boxes, ElementsAre(std::string("TextureStack: ") + GetParam().text));
    EXPECT_THAT(names(), ElementsAre("font", "test", "linjer", "lightmap"));
    EXPECT_EQ(recorder.only({"D3DXCreateTextureFromFileA"}).size(), 5u);
    boxes.clear();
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
        show_test::emptyStack(textures);
        boxes.clear();
        textures.load(c.list.data());
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST_F(TextureStackTest, DestructionReleasesEveryTexture) {
    {
        TextureStack local;
        const char* list[] = {"vellumir/textures/font.png", "font", "vellumir/textures/of.png",
                              "of", nullptr};
        local.load(list);
        recorder.calls.clear();
    }
    EXPECT_THAT(recorder.calls, ElementsAre("font.png.Release()", "of.png.Release()"));
}

} // namespace
