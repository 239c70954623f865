#include "scenes/stencil_composite.h"

#include "gfx/display.h"
#include "gfx/render_state.h"
#include "resources/effect_stack.h"
#include "resources/transform.h"
#include "scenes/scene_steps.h"

namespace {

void state(D3DRENDERSTATETYPE type, DWORD value) {
    device->SetRenderState(type, value);
}

} // namespace

void drawDepthOnly(Mesh* mesh, float scale) {
    if (!mesh) {
        return;
    }
    ID3DXEffect* effect = selectEffect("torvik");
    if (!effect) {
        return;
    }
    const D3DXMATRIX transform = scaling(scale, scale, scale) * camera.viewProjectionMatrix();
    effect->SetMatrix("matWorldViewProjection", &transform);
    sceneEffects.begin(0);
    mesh->draw();
    sceneEffects.end();
}

namespace {

// With colour writes off, the marks a lit pass would leave: the depth pass
// places the mesh alike without shading every pixel for nothing. Only a mesh
// the lit pass would draw, one with its texture, leaves them.
void drawMarks(Mesh* mesh, IDirect3DTexture9* texture, float scale) {
    if (texture) {
        drawDepthOnly(mesh, scale);
    }
}

} // namespace

void drawLit(Mesh* mesh, IDirect3DTexture9* texture, float scale, float fade) {
    if (!mesh || !texture) {
        return;
    }
    ID3DXEffect* effect = selectEffect("torvik");
    if (!effect) {
        return;
    }
    const D3DXMATRIX transform = scaling(scale, scale, scale) * camera.viewProjectionMatrix();
    effect->SetMatrix("matWorldViewProjection", &transform);
    effect->SetTexture("tex0", texture);
    setVector3(effect, "LightPosition", camera.eye);
    effect->SetFloat("fade", fade);
    sceneEffects.begin(1);
    mesh->draw();
    sceneEffects.end();
}

void drawStencilComposite(Mesh* meshA, IDirect3DTexture9* textureA, float scaleA, Mesh* meshB,
                          IDirect3DTexture9* textureB, float scaleB, float fade) {
    // 0: opaque, front faces only, depth tested.
    setBlend(false, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    setCullAndDepth(D3DCULL_CCW, true);

    // 1: A's nearest surface into the depth buffer, no colour.
    state(D3DRS_ZENABLE, D3DZB_TRUE);
    state(D3DRS_ZWRITEENABLE, TRUE);
    state(D3DRS_ZFUNC, D3DCMP_LESS);
    state(D3DRS_COLORWRITEENABLE, 0);
    drawDepthOnly(meshA, scaleA);

    // 2: count B's front faces in front of that surface...
    state(D3DRS_STENCILENABLE, TRUE);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILREF, 0);
    state(D3DRS_CULLMODE, D3DCULL_CCW);
    state(D3DRS_ZWRITEENABLE, FALSE);
    drawDepthOnly(meshB, scaleB);

    // 3: ...less its back faces, so the count is non-zero where A is inside B.
    state(D3DRS_STENCILENABLE, TRUE);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    state(D3DRS_STENCILREF, 0);
    state(D3DRS_CULLMODE, D3DCULL_CW);
    drawDepthOnly(meshB, scaleB);

    // 4: A lit on exactly that surface where the count is not zero.
    state(D3DRS_COLORWRITEENABLE, 0xF);
    state(D3DRS_ZFUNC, D3DCMP_EQUAL);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    state(D3DRS_STENCILREF, 0);
    state(D3DRS_CULLMODE, D3DCULL_CCW);
    drawLit(meshA, textureA, scaleA, fade);

    // 5: mark with 3, colourless, where B lies behind the depth reached.
    state(D3DRS_COLORWRITEENABLE, 0);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    state(D3DRS_ZFUNC, D3DCMP_GREATER);
    state(D3DRS_ZWRITEENABLE, FALSE);
    state(D3DRS_STENCILREF, 3);
    state(D3DRS_CULLMODE, D3DCULL_CCW);
    drawMarks(meshB, textureB, scaleB);

    // 6: fresh depth; the stencil marks alone decide what follows.
    device->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);

    // 7: B where marked...
    state(D3DRS_ZENABLE, D3DZB_TRUE);
    state(D3DRS_ZWRITEENABLE, TRUE);
    state(D3DRS_ZFUNC, D3DCMP_LESS);
    state(D3DRS_COLORWRITEENABLE, 0xF);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    state(D3DRS_STENCILREF, 3);
    state(D3DRS_CULLMODE, D3DCULL_CCW);
    drawLit(meshB, textureB, scaleB, fade);

    // 8: ...then A over it, depth tested, in the same marks.
    state(D3DRS_ZWRITEENABLE, TRUE);
    state(D3DRS_ZENABLE, D3DZB_TRUE);
    state(D3DRS_ZFUNC, D3DCMP_LESS);
    state(D3DRS_COLORWRITEENABLE, 0xF);
    state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    state(D3DRS_STENCILREF, 3);
    state(D3DRS_CULLMODE, D3DCULL_CCW);
    drawLit(meshA, textureA, scaleA, fade);

    // 9: plain drawing for whatever comes next.
    state(D3DRS_ZFUNC, D3DCMP_LESS);
    state(D3DRS_ZWRITEENABLE, TRUE);
    state(D3DRS_COLORWRITEENABLE, 0xF);
    state(D3DRS_STENCILENABLE, FALSE);
}
