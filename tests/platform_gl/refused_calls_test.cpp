// The calls Direct3D 9 refuses are refused here too, with the same table the
// recording device is checked against.
#include "gl_fixture.h"
#include "support/d3d9_call_cases.h"

namespace gltest {
namespace {

using d3d9_cases::ClearCase;
using d3d9_cases::StretchCase;
using d3d9_cases::Surfaces;

// Runs each case of the shared d3d9_cases tables against the GL device and compares the HRESULT
// the case helper returns with the case's expected field. RefusedCalls builds a Surfaces set once
// the base device exists, and on teardown binds the back buffer and the fixture's depth surface
// again before releasing that set, then lets the base fixture finish. DrawCalls keeps a DrawSetup
// the same way, and its release takes the device. Every instantiation names its tests after the
// case's name field, so names in a table must be unique and made of characters gtest accepts.
template <class Case>
class RefusedCalls : public GlDevice, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        GlDevice::SetUp();
        // Needs device_, so it must come after the base SetUp.
        surfaces_.create(device_);
    }
    void TearDown() override {
        // The back buffer and the fixture's depth surface go back first, so
        // that releasing the case's surfaces destroys them.
        device_->SetRenderTarget(0, surfaces_.at(Surfaces::BackBuffer));
        device_->SetDepthStencilSurface(depth_);
        // Released while the device is still alive; GlDevice::TearDown runs last.
        surfaces_.release();
        GlDevice::TearDown();
    }
    Surfaces surfaces_;
};

using StretchRectCalls = RefusedCalls<StretchCase>;

TEST_P(StretchRectCalls, AreAcceptedOrRefusedAsDirect3D9Does) {
    EXPECT_EQ(d3d9_cases::stretch(device_, surfaces_, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchRectCalls, ::testing::ValuesIn(d3d9_cases::stretchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ClearCalls = RefusedCalls<ClearCase>;

TEST_P(ClearCalls, AreAcceptedOrRefusedAsDirect3D9Does) {
    const ClearCase& c = GetParam();
    IDirect3DSurface9* target = surfaces_.at(Surfaces::Target);
    // The target is bound with no depth surface and cleared to opaque black, so any pixel the
    // case's clear leaves alone reads back as 0xFF000000.
    ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d3d9_cases::clear(device_, surfaces_, c), c.expected);
    // A refused clear touches nothing; the rectangles' clear only them.
    const auto pixels = read(target);
    // A pixel changes only when the call is accepted and its flags include the target; an accepted
    // depth- or stencil-only clear leaves black.
    const bool cleared = c.expected == D3D_OK && (c.flags & D3DCLEAR_TARGET);
    // Pixel (1,1) of the 16-wide target must change for every accepted target clear, with or
    // without rectangles; (6,6) only for a whole-target clear, so the cases' rectangles cover
    // (1,1) and leave (6,6) outside.
    EXPECT_EQ(at(pixels, 1, 1, 16), cleared ? 0xFF102030u : 0xFF000000u);
    EXPECT_EQ(at(pixels, 6, 6, 16), cleared && !c.withRects ? 0xFF102030u : 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearCalls, ::testing::ValuesIn(d3d9_cases::clearCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds no surfaces: creation cases use only the base device.
class CreationCalls : public GlDevice,
                      public ::testing::WithParamInterface<d3d9_cases::CreationCase> {};

TEST_P(CreationCalls, AcceptSidesUpToTheLargestTextureSide) {
    EXPECT_EQ(d3d9_cases::create(device_, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreationCalls, ::testing::ValuesIn(d3d9_cases::creationCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class DrawCalls : public GlDevice, public ::testing::WithParamInterface<d3d9_cases::DrawCase> {
  protected:
    void SetUp() override {
        GlDevice::SetUp();
        setup_.create(device_);
    }
    void TearDown() override {
        // Released before the base teardown, because the release call needs the device.
        setup_.release(device_);
        GlDevice::TearDown();
    }
    d3d9_cases::DrawSetup setup_;
};

TEST_P(DrawCalls, ReadOnlyIndicesInsideTheIndexBuffer) {
    EXPECT_EQ(d3d9_cases::draw(device_, GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawCalls, ::testing::ValuesIn(d3d9_cases::drawCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace gltest
