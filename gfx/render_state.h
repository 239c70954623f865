// The fixed-function states every drawing step sets around an effect pass,
// the float clamp of the main loop, and the fallback scene that only clears.
#pragma once

#include "d3d9_api.h"

void setCullAndDepth(D3DCULL cullMode, bool depthTest);
// When `enable` is false the operation and factors keep their old values.
void setBlend(bool enable, D3DBLENDOP blendOp, D3DBLEND sourceFactor, D3DBLEND destinationFactor);
// The upper bound is tested first; NaN comes back unchanged.
float clampRange(float value, float low, float high);
// Clears mainTarget's colour to green, leaving its depth.
void clearScene();
