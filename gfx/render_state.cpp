/*
 * Thin wrappers that set device states before a pass, plus the track-value helpers and a
 * clear-only scene drawn into mainTarget.
 */
#include "gfx/render_state.h"

#include "gfx/display.h"
#include "post/render_texture.h"

#include <cmath>

void setCullAndDepth(D3DCULL cullMode, bool depthTest) {
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
    device->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
}

void setBlend(bool enable, D3DBLENDOP blendOp, D3DBLEND sourceFactor, D3DBLEND destinationFactor) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, enable ? 1 : 0);
    // A disabled blend writes only the enable flag and skips the three other states.
    if (!enable) {
        return;
    }
    device->SetRenderState(D3DRS_BLENDOP, blendOp);
    device->SetRenderState(D3DRS_SRCBLEND, sourceFactor);
    device->SetRenderState(D3DRS_DESTBLEND, destinationFactor);
}

float clampRange(float value, float low, float high) {
    if (value > high) {
        return high;
    }
    if (value < low) {
        return low;
    }
    return value;
}

int selectCase(float value, int first, int last, int fallback) {
    if (!std::isfinite(value)) {
        return fallback;
    }
    // Compared as a whole double before any conversion to int, which is
    // only defined for values int can hold.
    const double whole = std::trunc(static_cast<double>(value));
    // With first 0 and last 3, a value of 2.9 truncates to 2.0, which is in range and returns 2. A
    // value of 1e20 fails the range test before any int conversion.
    if (whole < first || whole > last) {
        return fallback;
    }
    return static_cast<int>(whole);
}

void clearScene() {
    mainTarget.begin();
    // Only the colour target is cleared, so the depth value 1.0 and stencil value 0 passed here
    // have no effect.
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0);
    mainTarget.end();
}
