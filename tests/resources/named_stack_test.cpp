// The collection shape shared by effects, textures and meshes, on plain
// values: what current() gives before anything has been selected.
#include "resources/named_stack.h"
#include "win32_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NamedStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
    }
    void TearDown() override { win32::setMessageBoxSink(nullptr); }

    std::vector<std::string> boxes;
};

TEST_F(NamedStackTest, CurrentBeforeAnySelectIsNullAndShowsNothing) {
    int sky = 1, sea = 2;
    for (std::size_t entries : {0u, 1u, 2u}) {
        SCOPED_TRACE(entries);
        NamedStack<int> stack;
        if (entries > 0) {
            stack.append("sky", &sky);
        }
        if (entries > 1) {
            stack.append("sea", &sea);
        }
        boxes.clear();
        EXPECT_EQ(stack.current(), nullptr);
        EXPECT_THAT(boxes, IsEmpty());

        // Once something is selected, current() looks that name up.
        stack.select("sea");
        EXPECT_EQ(stack.current(), entries > 1 ? &sea : nullptr);
        if (entries > 1) {
            EXPECT_THAT(boxes, IsEmpty());
        } else {
            EXPECT_THAT(boxes, ElementsAre("No Match: sea"));
        }
    }
}

} // namespace
