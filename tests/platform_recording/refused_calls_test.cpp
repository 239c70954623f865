// The calls Direct3D 9 refuses are refused by the recording device, with the
// same table the OpenGL device is checked against.
#include "recording_fixtures.h"
#include "support/d3d9_call_cases.h"

namespace recording_test {
namespace {

using d3d9_cases::ClearCase;
using d3d9_cases::StretchCase;
using d3d9_cases::Surfaces;

template <class Case>
class RefusedCalls : public RecordingDevice, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override { surfaces_.create(device); }
    void TearDown() override { surfaces_.release(); }
    Surfaces surfaces_;
};

using StretchRectCalls = RefusedCalls<StretchCase>;

TEST_P(StretchRectCalls, AreAcceptedOrRefusedAsDirect3D9Does) {
    EXPECT_EQ(d3d9_cases::stretch(device, surfaces_, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchRectCalls, ::testing::ValuesIn(d3d9_cases::stretchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ClearCalls = RefusedCalls<ClearCase>;

TEST_P(ClearCalls, AreAcceptedOrRefusedAsDirect3D9Does) {
    EXPECT_EQ(d3d9_cases::clear(device, surfaces_, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearCalls, ::testing::ValuesIn(d3d9_cases::clearCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class CreationCalls : public RecordingDevice,
                      public ::testing::WithParamInterface<d3d9_cases::CreationCase> {};

TEST_P(CreationCalls, AcceptSidesUpToTheLargestTextureSide) {
    EXPECT_EQ(d3d9_cases::create(device, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreationCalls, ::testing::ValuesIn(d3d9_cases::creationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class DrawCalls : public RecordingDevice,
                  public ::testing::WithParamInterface<d3d9_cases::DrawCase> {
  protected:
    void SetUp() override { setup_.create(device); }
    void TearDown() override { setup_.release(device); }
    d3d9_cases::DrawSetup setup_;
};

TEST_P(DrawCalls, ReadOnlyIndicesInsideTheIndexBuffer) {
    EXPECT_EQ(d3d9_cases::draw(device, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawCalls, ::testing::ValuesIn(d3d9_cases::drawCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace recording_test
