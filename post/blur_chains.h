// The richer looks: a picture blurred step by step into smaller render
// textures, combined with the original by one pass of the "Blur" effect.
#pragma once

#include "d3d9_api.h"

class RenderTexture;

void blurChain3(float radius, bool toScreen, IDirect3DTexture9* source, RenderTexture* target);
void blurChain4(float radius, bool toScreen, IDirect3DTexture9* source);
void blurChain5(float radius, float finalRadius, bool toScreen, IDirect3DTexture9* source);
void blurChain6(float amount, bool toScreen, IDirect3DTexture9* source);
