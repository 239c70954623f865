// The fixed-function states every drawing step sets around an effect pass,
// the float clamp and the case selection of track values, and the fallback
// scene that only clears.
#pragma once

#include "d3d9_api.h"

void setCullAndDepth(D3DCULL cullMode, bool depthTest);
// When `enable` is false the operation and factors keep their old values.
void setBlend(bool enable, D3DBLENDOP blendOp, D3DBLEND sourceFactor, D3DBLEND destinationFactor);
// The upper bound is tested first; NaN comes back unchanged.
float clampRange(float value, float low, float high);
// A value that selects among the cases first to last: truncated toward zero
// (2.9 gives 2, -0.5 gives 0) when that lands on a case, else `fallback`.
// NaN, infinities and values far outside int are simply not a case, so any
// float a track can hold selects something defined.
int selectCase(float value, int first, int last, int fallback);
// Clears mainTarget's colour to green, leaving its depth.
void clearScene();
