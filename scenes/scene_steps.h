// What every scene repeats: the track camera read as cylinder coordinates,
// effects found by name for one drawing step, and vector parameters.
#pragma once

#include "d3dx_effect.h"
#include "d3dx_math.h"

// Takes the camera's eye and target as (radius, height, angle) and puts them
// back as Cartesian points; the field of view and up vector stay.
void cylinderCamera();

// Selects `name` in sceneEffects and returns it; null (after the lookup has
// reported the miss) when there is no such effect, and the step is left out.
ID3DXEffect* selectEffect(const char* name);

void setVector3(ID3DXEffect* effect, const char* parameter, const D3DXVECTOR3& value);
void setVector4(ID3DXEffect* effect, const char* parameter, float x, float y, float z, float w);

// A box mesh drawn lit by pass 1 of "torvik" from the camera's eye, placed by
// the animation of mesh "base2" at time 0 followed by `world`.
void drawTumblingBox(const D3DXMATRIX& world, const char* textureName, const char* meshName);
