// The show's meshes, loaded once at start-up and found by short name, and the
// sampling of their keyframes.
#pragma once

#include "d3dx_math.h"
#include "resources/mesh.h"
#include "resources/named_stack.h"

// Keys are spaced evenly in time: key i belongs to time i / keysPerSecond.
constexpr double keysPerSecond = 10.0;

class MeshProxy : public NamedStack<Mesh> {
  public:
    ~MeshProxy();
    // Every named path gets a record, whether its file loads or not, so
    // that lookups by name never fail for a listed mesh.
    void load(const char* const* list);
};

extern MeshProxy meshes;
extern const char* const meshList[];

// Linear blend of the two keys around `time`; the last key holds for all
// later times. No keys, or a negative time, give (0, 0, 0).
D3DXVECTOR3 sampleVector(const VectorKeys& keys, float time);

// Spherical blend of the two keys around `time`; the last key holds for all
// later times. No keys give (0, 0, 0, 0); a negative time gives the first
// key, as the start of the animation.
D3DXQUATERNION sampleRotation(const RotationKeys& keys, float time);
