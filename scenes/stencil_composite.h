// Two meshes combined through the stencil buffer: B's faces are counted in
// front of A's nearest surface, A is drawn where it lies inside B, and both
// are drawn again where B lies behind A. The caller has bound a target with
// a stencil-capable depth buffer and cleared colour, depth and stencil.
#pragma once

#include "d3d9_api.h"
#include "resources/mesh.h"

// A null mesh or texture (a resource that was not found) leaves out the draws
// that need it; every render state is still set, so the state left after the
// composite does not depend on the meshes.
void drawStencilComposite(Mesh* meshA, IDirect3DTexture9* textureA, float scaleA, Mesh* meshB,
                          IDirect3DTexture9* textureB, float scaleB, float fade);

// Pass 0 of "torvik": depth and stencil only.
void drawDepthOnly(Mesh* mesh, float scale);
// Pass 1 of "torvik": textured and lit from the camera's eye.
void drawLit(Mesh* mesh, IDirect3DTexture9* texture, float scale, float fade);
