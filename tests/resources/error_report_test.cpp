/*
 * Checks the two message helpers directly. formatMessage writes printf-style text into a caller's
 * buffer, cut to the buffer's size. reportD3DError shows one box under the given caption, its text
 * picked by result code and naming the resource. Boxes are caught through
 * win32::setMessageBoxSink, reset to null at the end.
 */
#include "resources/error_report.h"

#include "d3d9_api.h"
#include "win32_ext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FormatMessage, CutsAfter63Characters) {
    char buffer[64];
    std::string subject(60, 's');
    // A 64-byte buffer takes 63 characters plus the terminator: the 17-character prefix and
    // 60-character subject make 77, cut to 63.
    formatMessage(buffer, sizeof buffer, "OutOfMemory With %s", subject.c_str());
    EXPECT_EQ(std::strlen(buffer), 63u);
    EXPECT_EQ(std::string(buffer), ("OutOfMemory With " + subject).substr(0, 63));

    formatMessage(buffer, sizeof buffer, "%2d: %4dx%4d@%dHz", 3, 800, 600, 75);
    EXPECT_STREQ(buffer, " 3:  800x 600@75Hz");
}

TEST(ReportD3DError, ChoosesTheTextByResultCode) {
    std::vector<std::pair<std::string, std::string>> boxes;
    win32::setMessageBoxSink([&](const std::string& caption, const std::string& text) {
        boxes.emplace_back(caption, text);
    });
    struct Case {
        HRESULT result;
        const char* text;
    };
    // Codes without a text of their own, E_FAIL and D3DERR_NOTAVAILABLE here, get the fallback
    // text.
    const Case cases[] = {
        {D3DERR_INVALIDCALL, "InvalidCall With lightmap"},
        {E_OUTOFMEMORY, "OutOfMemory With lightmap"},
        {D3DERR_OUTOFVIDEOMEMORY, "OutOfVideoMemory With lightmap"},
        {D3DXERR_INVALIDDATA, "InvalidData With lightmap"},
        {E_FAIL, "No Case With lightmap - Everything Should Be Fine"},
        {D3DERR_NOTAVAILABLE, "No Case With lightmap - Everything Should Be Fine"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        reportD3DError(c.result, "TextureStack", "lightmap");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "TextureStack");
        EXPECT_EQ(boxes[0].second, c.text);
    }
    boxes.clear();
    std::string longName(60, 'm');
    reportD3DError(E_OUTOFMEMORY, "VertexBuffer", longName.c_str());
    EXPECT_EQ(boxes.at(0).second.size(), 63u);
    win32::setMessageBoxSink(nullptr);
}

} // namespace
