// Post-processing: the filter set-up and the single-pass filters that take
// the scene's picture to the letterboxed frame on screen, or run off-screen
// as steps of the blur chains.
#pragma once

#include "d3d9_api.h"

extern const char* const filterEffectList[];

void loadFilters();
void defaultFilter(bool toScreen, IDirect3DTexture9* source);
void gaussianFilter(float radius, bool toScreen, IDirect3DTexture9* source);
void edgeFilter(float power, bool toScreen, IDirect3DTexture9* source);
void colorStrip();

// The frame around a to-screen pass: a scene on the back buffer cleared to
// black, blending, culling and depth testing off; then the strip.
void beginScreenFrame();
void endScreenFrame();
