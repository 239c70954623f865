// The scenes on a recording device: every effect, texture and mesh they look
// up, loaded from small files, the grids, the particle system and the two
// render targets; and a snapshot of the device and the effects at each clear
// and each draw, so that tests can read what every step drew, where, and
// under which states and parameter values.
#pragma once

#include "scenes/box_mesh.h"
#include "support/show_fixture.h"

#include "geometry/grid.h"
#include "geometry/particles.h"
#include "post/render_texture.h"
#include "resources/mesh_proxy.h"
#include "resources/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scene_test {

// The effects with the parameters the scenes set, and their pass counts.
struct TestEffect {
    // Effect name, used both to find the loaded effect and to name its passes in Event::effect.
    const char* name;
    std::vector<std::string> parameters; // names; declared with these types
    // Parallel to parameters: the line written to the effect file for each parameter, in the same
    // order.
    std::vector<std::string> declarations;
    // The number of passes the loaded effect reports.
    int passes;
};

// Built once. Its order is also the order in which snapshot visits the effects, so when two
// effects have a pass begun, the later one names the event.
inline const std::vector<TestEffect>& testEffects() {
    static const std::vector<TestEffect> all = {
        {"texture",
         {"matWorldViewProjection", "matWorld", "tex0", "alpha", "inv", "fade", "CameraPosition"},
         {"float4x4 matWorldViewProjection;", "float4x4 matWorld;", "texture tex0;", "float alpha;",
          "float inv;", "float fade;", "float3 CameraPosition;"},
         7},
        {"torvik",
         {"matWorldViewProjection", "tex0", "LightPosition", "fade"},
         {"float4x4 matWorldViewProjection;", "texture tex0;", "float3 LightPosition;",
          "float fade;"},
         2},
        {"sky",
         {"alpha", "matWorldViewProjection", "tex0"},
         {"float alpha;", "float4x4 matWorldViewProjection;", "texture tex0;"},
         1},
        {"bumpgrid",
         {"CameraPosition", "tex0", "matWorldViewProjection", "matWorld", "alpha"},
         {"float3 CameraPosition;", "texture tex0;", "float4x4 matWorldViewProjection;",
          "float4x4 matWorld;", "float alpha;"},
         1},
        {"colordiffuse",
         {"color", "matWorldViewProjection", "matWorld", "matRotation", "LightPosition"},
         {"float4 color;", "float4x4 matWorldViewProjection;", "float4x4 matWorld;",
          "float4x4 matRotation;", "float3 LightPosition;"},
         1},
        {"partikkel",
         {"tex0", "matViewProjection", "matView", "FogEnd", "alpha", "const_rot", "CameraPosition",
          "Light1", "Light2", "Light3", "Light4", "Light5", "Light6"},
         {"texture tex0;", "float4x4 matViewProjection;", "float4x4 matView;", "float FogEnd;",
          "float alpha;", "float const_rot;", "float3 CameraPosition;", "float3 Light1;",
          "float3 Light2;", "float3 Light3;", "float3 Light4;", "float3 Light5;", "float3 Light6;"},
         1},
    };
    return all;
}

// Each name is loaded as a texture in SetUp. textureName maps a texture back to its name without
// the ".png" suffix.
inline const char* const textureNames[] = {"base3", "base4", "logo",     "pelmora",
                                           "grad2", "grad4", "font",     "mirvoke",
                                           "orvek", "of",    "corvanel", "lightmap"};

// "base2" only places the boxes: one key each, scale 2 then a quarter turn
// about y then a move to (5, -3, 7), so that its matrix shows in every box.
inline D3DXQUATERNION quarterTurnY() {
    // A unit quaternion with half-angle pi/4 about y, so it turns a quarter of a full turn.
    return D3DXQUATERNION(0.0f, std::sin(0.25f * 3.14159265f), 0.0f, std::cos(0.25f * 3.14159265f));
}
// Scale, then turn, then move, in row-vector order, matching the Keys given to the "base2" mesh in
// SetUp.
inline D3DXMATRIX base2Placement() {
    const D3DXQUATERNION turn = quarterTurnY();
    return scaling(2, 2, 2) * rotationFromQuaternion(turn) * translation(5, -3, 7);
}

// What the device and the effects held at one clear or draw.
struct Event {
    std::string call;   // "Clear(...)" as logged, or "draw"
    std::string target; // "mainTarget", "secondTarget" or "other"
    std::string effect; // "name.pass" of the pass begun, "" when none
    // Name registered for the vertex buffer bound to stream 0, or "?" when none is registered.
    std::string geometry;
    // Only the states in trackedStates, read at the moment of the call.
    std::map<D3DRENDERSTATETYPE, DWORD> states;
    // Every non-texture parameter of the effect whose pass was begun, as the recorder holds it.
    std::map<std::string, std::vector<float>> floats;
    // Each "tex0" parameter, named by textureName.
    std::map<std::string, std::string> textures;

    // Returns the first float of the parameter, or NaN when it is absent or empty. NaN is not
    // equal to anything, so EXPECT_EQ fails on a missing parameter.
    float value(const std::string& parameter) const {
        auto found = floats.find(parameter);
        return found == floats.end() || found->second.empty() ? NAN : found->second[0];
    }
};

// The render states each snapshot copies. expectStates can ask only for these, because map::at
// throws on any other state.
inline const D3DRENDERSTATETYPE trackedStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_BLENDOP,       D3DRS_SRCBLEND,     D3DRS_DESTBLEND,
    D3DRS_CULLMODE,         D3DRS_ZENABLE,       D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,
    D3DRS_COLORWRITEENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,  D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,      D3DRS_STENCILFUNC,   D3DRS_STENCILREF};

// Builds the scene resources on the recording device and turns each recorded clear and draw into
// an Event. Tests read events through draws(), drawSummary() and clears().
class SceneFixture : public show_test::ShowFixture {
  public:
    // The device comes from ShowFixture::SetUp, so it runs first. The recording hook is installed
    // only after every resource is built, so setup work adds no events.
    void SetUp() override {
        ShowFixture::SetUp();
        camera = Camera{};
        // As in the show, the back buffer has a depth surface that the
        // render targets save and restore.
        ASSERT_EQ(device->CreateDepthStencilSurface(1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                    TRUE, &backDepth, NULL),
                  D3D_OK);
        device->SetDepthStencilSurface(backDepth);
        generateSceneGrids();
        generateFilterGrids();
        // Both render targets are 1024 by 576, a different size from the 1024 by 768 depth
        // surface.
        mainTarget.create(1024, 576, false, D3DFMT_X8R8G8B8);
        secondTarget.create(1024, 576, false, D3DFMT_X8R8G8B8);
        particles.Init(particleCount);
        for (const TestEffect& declared : testEffects()) {
            addEffect(sceneEffects, declared.name, declared.declarations, declared.passes);
        }
        for (const char* name : textureNames) {
            addTexture(name);
        }
        // The base2 box carries the same scale, turn and move that base2Placement builds.
        addMesh("base2",
                boxMesh({-1, -1, -1}, {1, 1, 1}, Keys{{5, -3, 7}, quarterTurnY(), {2, 2, 2}}));
        addMesh("base3", boxMesh({-1, -1, -1}, {1, 1, 1}));
        addMesh("base4", boxMesh({-2, -1, -1}, {2, 1, 1}));
        addMesh("googly", boxMesh({-3, -2, -1}, {4, 5, 6}));
        addMesh("fucksphere", boxMesh({-1, -1, -1}, {1, 1, 1}));
        addMesh("sky", boxMesh({-10, -1, -10}, {10, 1, 10}));

        // The grids' vertex buffers exist only after the generate calls above, so they are named
        // here.
        for (auto [mesh, name] :
             std::initializer_list<std::pair<Mesh*, const char*>>{{&waveGrid, "waveGrid"},
                                                                  {&tileGrid, "tileGrid"},
                                                                  {&sceneQuad, "sceneQuad"},
                                                                  {&renderQuad, "renderQuad"},
                                                                  {&screenQuad, "screenQuad"},
                                                                  {&barStrip, "barStrip"},
                                                                  {&fixedQuad, "fixedQuad"}}) {
            geometryNames[mesh->vertexBuffer] = name;
        }
        // Registered after Init, which creates the particle buffer.
        geometryNames[particles.vertexBuffer] = "particles";

        // A snapshot is taken while the call is being logged, so it holds the states and
        // parameters in force for that very draw or clear. Of the draw calls, only
        // DrawIndexedPrimitive is recorded.
        recorder.onCall = [this](const std::string& line) {
            if (line.starts_with("DrawIndexedPrimitive(")) {
                events.push_back(snapshot("draw"));
            } else if (line.starts_with("Clear(")) {
                // A clear keeps its logged line as its call, so tests can compare flags and
                // colour.
                events.push_back(snapshot(line));
            }
        };
        // Empties the log, so that unknownParameters and recorder.only see only the test's own
        // calls.
        recorder.calls.clear();
        boxes.clear();
    }

    void TearDown() override {
        // Unhooked first, so that the releases below add no events.
        recorder.onCall = nullptr;
        particles.Release();
        for (Mesh* grid :
             {&waveGrid, &tileGrid, &sceneQuad, &renderQuad, &screenQuad, &barStrip, &fixedQuad}) {
            grid->release();
        }
        mainTarget.release();
        secondTarget.release();
        // Meshes were allocated with new in addMesh, so they are deleted here. Both lists are then
        // emptied together.
        for (Mesh*& mesh : meshes.resources) {
            delete mesh;
        }
        meshes.names.clear();
        meshes.resources.clear();
        camera = Camera{};
        // The surface is detached from the device before its reference is released.
        if (backDepth) {
            device->SetDepthStencilSurface(NULL);
            backDepth->Release();
            backDepth = nullptr;
        }
        ShowFixture::TearDown();
    }

    // Writes the mesh to a file in dir, loads it, and registers it both under its name and by its
    // vertex buffer. If the write fails, ASSERT_TRUE returns from this function without loading
    // anything.
    void addMesh(const char* name, const MeshFileContents& contents) {
        const std::string path = (dir / (std::string(name) + ".mesh")).string();
        ASSERT_TRUE(writeMeshFile(path.c_str(), contents));
        Mesh* mesh = new Mesh;
        mesh->loadMeshFile(path.c_str());
        meshes.append(name, mesh);
        geometryNames[mesh->vertexBuffer] = name;
    }

    // Takes a resource out, as if its file had never been listed.
    template <class Stack> static void remove(Stack& stack, const std::string& name) {
        for (std::size_t i = 0; i < stack.names.size(); ++i) {
            if (name == stack.names[i]) {
                if constexpr (std::is_same_v<Stack, MeshProxy>) {
                    delete stack.resources[i];
                } else {
                    stack.resources[i]->Release();
                }
                stack.names.erase(stack.names.begin() + static_cast<std::ptrdiff_t>(i));
                stack.resources.erase(stack.resources.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        ADD_FAILURE() << "nothing named " << name;
    }

    // The entries are C strings, so they are compared through std::string rather than by pointer.
    template <class Stack> static bool loaded(const Stack& stack, const std::string& name) {
        for (const char* entry : stack.names) {
            if (name == entry) {
                return true;
            }
        }
        return false;
    }

    // Any surface other than the two targets counts as "other". Each loaded effect with a pass
    // begun (effectPass at least 0) adds its pass name and its parameters: "tex0" goes to textures
    // and everything else to floats.
    Event snapshot(const std::string& call) const {
        Event event;
        event.call = call;
        IDirect3DSurface9* target = recorder.renderTarget();
        event.target = target == mainTarget.surface     ? "mainTarget"
                       : target == secondTarget.surface ? "secondTarget"
                                                        : "other";
        auto geometry = geometryNames.find(recorder.streamSource(0).buffer);
        event.geometry = geometry == geometryNames.end() ? "?" : geometry->second;
        for (D3DRENDERSTATETYPE state : trackedStates) {
            event.states[state] = recorder.renderState(state);
        }
        for (const TestEffect& declared : testEffects()) {
            if (!loaded(sceneEffects, declared.name)) {
                continue;
            }
            const int pass = recorder.effectPass(declared.name);
            if (pass < 0) {
                continue;
            }
            event.effect = std::string(declared.name) + "." + std::to_string(pass);
            for (const std::string& parameter : declared.parameters) {
                if (parameter == "tex0") {
                    event.textures[parameter] =
                        textureName(recorder.effectTexture(declared.name, parameter));
                } else {
                    event.floats[parameter] = recorder.effectFloats(declared.name, parameter);
                }
            }
        }
        return event;
    }

    // Returns "null" for no texture and "secondTarget" for that target's texture. Otherwise it
    // returns the recorder's name without ".png", so "base3.png" gives "base3".
    std::string textureName(IDirect3DBaseTexture9* texture) const {
        if (!texture) {
            return "null";
        }
        if (texture == secondTarget.texture) {
            return "secondTarget";
        }
        std::string name = recorder.nameOf(texture);
        if (name.ends_with(".png")) {
            name.resize(name.size() - 4);
        }
        return name;
    }

    // Copies of the draw events only, in recorded order.
    std::vector<Event> draws() const {
        std::vector<Event> result;
        for (const Event& event : events) {
            if (event.call == "draw") {
                result.push_back(event);
            }
        }
        return result;
    }

    // "target effect.pass geometry" for every draw, in order.
    std::vector<std::string> drawSummary() const {
        std::vector<std::string> result;
        for (const Event& event : draws()) {
            result.push_back(event.target + " " + event.effect + " " + event.geometry);
        }
        return result;
    }

    // "target call" for each clear, in order. For example, "mainTarget Clear(0, null,
    // D3DCLEAR_ZBUFFER, 0x00000000, 1, 0)".
    std::vector<std::string> clears() const {
        std::vector<std::string> result;
        for (const Event& event : events) {
            if (event.call != "draw") {
                result.push_back(event.target + " " + event.call);
            }
        }
        return result;
    }

    // Lines of parameters set on effects that do not declare them.
    std::vector<std::string> unknownParameters() const {
        std::vector<std::string> result;
        for (const std::string& line : recorder.calls) {
            if (line.ends_with("-> unknown")) {
                result.push_back(line);
            }
        }
        return result;
    }

    // The depth surface created in SetUp, and released in TearDown only when it was created.
    IDirect3DSurface9* backDepth = nullptr;
    // Keyed by vertex buffer pointer, and filled for grids, meshes and particles.
    std::map<const void*, std::string> geometryNames;
    // One entry per recorded clear or draw, appended by the onCall hook.
    std::vector<Event> events;
};

using States = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

// Checks only the listed states and leaves the others unchecked. Each state must be one of
// trackedStates.
inline void expectStates(const Event& event, const States& states) {
    for (auto [state, value] : states) {
        EXPECT_EQ(event.states.at(state), value) << "render state " << state;
    }
}

// Blending off, no culling, no depth test.
inline States flat() {
    // 0 here is D3DZB_FALSE.
    return {{D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, 0}};
}
// Blending on with an added source and destination.
inline States blended(D3DBLEND source, D3DBLEND destination, D3DCULL cull = D3DCULL_NONE,
                      DWORD depth = D3DZB_FALSE) {
    // Culling and depth default to off, so a caller states them only when they differ.
    return {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
            {D3DRS_SRCBLEND, source},       {D3DRS_DESTBLEND, destination},
            {D3DRS_CULLMODE, cull},         {D3DRS_ZENABLE, depth}};
}

// The vertices last uploaded to a buffer.
inline std::vector<MeshVertex> uploaded(const d3d9::recording::Recorder& recorder,
                                        const IUnknown* buffer) {
    // The integer division drops any trailing bytes that do not make a whole vertex.
    const std::vector<std::uint8_t> bytes = recorder.bufferBytes(buffer);
    std::vector<MeshVertex> vertices(bytes.size() / sizeof(MeshVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(MeshVertex));
    return vertices;
}

// The camera a scene is expected to draw with.
inline Camera cameraAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, float fov,
                       const D3DXVECTOR3& up) {
    // Built through setCamera, the same way the tests set the scene's camera, and then given the
    // expected up vector.
    Camera expected;
    expected.setCamera(eye.x, eye.y, eye.z, target.x, target.y, target.z, fov);
    expected.up = up;
    return expected;
}

// D3DXMATRIX converts to a pointer to its 16 floats in row-major order.
inline std::vector<float> floats(const D3DXMATRIX& m) {
    const float* values = m;
    return std::vector<float>(values, values + 16);
}
inline std::vector<float> floats(const D3DXVECTOR3& v) {
    return {v.x, v.y, v.z};
}

// Element-wise closeness, with the tolerance scaled to the larger magnitude.
inline ::testing::AssertionResult near(const std::vector<float>& actual,
                                       const std::vector<float>& expected,
                                       float tolerance = 1e-4f) {
    // A length mismatch fails before any element is compared.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " values where " << expected.size() << " were expected";
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The tolerance is absolute below magnitude 1 and relative above it. Comparing 1000 with
        // 1000.05 allows a difference of 1e-4 x 1000 = 0.1, so it passes.
        const float scale = std::max(1.0f, std::max(std::fabs(actual[i]), std::fabs(expected[i])));
        // Written as !(a <= b), so that a NaN on either side fails.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance * scale)) {
            return ::testing::AssertionFailure()
                   << "value " << i << " is " << actual[i] << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline void expectCamera(const Camera& actual, const Camera& expected) {
    EXPECT_TRUE(near(floats(actual.eye), floats(expected.eye))) << "eye";
    EXPECT_TRUE(near(floats(actual.target), floats(expected.target))) << "target";
    EXPECT_FLOAT_EQ(actual.fov, expected.fov);
    // A tolerance of 0 means up must match exactly.
    EXPECT_TRUE(near(floats(actual.up), floats(expected.up), 0)) << "up";
}

} // namespace scene_test
