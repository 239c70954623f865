// .mesh files through the whole load onto the recording device (parse and
// checks, declaration, buffers, CPU copies, keys), then drawing and the
// keyframe transform; a sound file must also survive encode and parse.
#include "memory_file.h"

#include "gfx/display.h"
#include "recording.h"
#include "resources/mesh.h"
#include "win32_ext.h"

#include <cmath>
#include <cstring>

namespace {

// Both live across inputs: the recording device is made once in LLVMFuzzerInitialize, while boxes
// counts the message boxes of the current input only.
d3d9::recording::Recorder* recorder = nullptr;
int boxes = 0;

// Compares the key arrays byte for byte, so NaN values with equal bits count as equal where ==
// would not; empty vectors never reach memcmp.
template <class Key> bool sameFloats(const std::vector<Key>& a, const std::vector<Key>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Key)) == 0);
}

bool sameContents(const MeshFileContents& a, const MeshFileContents& b) {
    return a.faceCount == b.faceCount && a.vertexCount == b.vertexCount &&
           a.vertexStride == b.vertexStride && a.vertexFormat == b.vertexFormat &&
           a.indices == b.indices && a.vertices == b.vertices &&
           sameFloats(a.positionKeys, b.positionKeys) &&
           sameFloats(a.rotationKeys, b.rotationKeys) && sameFloats(a.scaleKeys, b.scaleKeys);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Message boxes are counted instead of shown, so a broken file neither blocks the run nor goes
    // unnoticed.
    win32::setMessageBoxSink([](const std::string&, const std::string&) { ++boxes; });
    recorder = new d3d9::recording::Recorder;
    device = d3d9::recording::createDevice(*recorder, 800, 450);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile input;
    // The recorder and the count are reset so each input's checks see only its own calls and
    // boxes.
    recorder->calls.clear();
    boxes = 0;

    MeshFileContents contents;
    const std::string problem = parseMeshFile({data, size}, contents);
    if (problem.empty()) {
        MeshFileContents again;
        fuzz::check(parseMeshFile(encodeMeshFile(contents), again).empty(),
                    "an encoded file parses");
        fuzz::check(sameContents(contents, again), "an encoded file reads back the same");
    }

    Mesh mesh;
    // The same bytes are loaded from a real file through the path the show uses, and the outcome
    // must agree with the parse above.
    mesh.loadMeshFile(input.write(data, size).c_str());
    if (!problem.empty()) {
        fuzz::check(boxes == 1, "a broken file is reported once");
        fuzz::check(mesh.vertexDeclaration == nullptr && mesh.vertexBuffer == nullptr &&
                        mesh.indexBuffer == nullptr && mesh.workVertices == nullptr &&
                        mesh.positionKeys.count == 0,
                    "a broken file leaves the record empty");
    } else {
        fuzz::check(mesh.faceCount == contents.faceCount &&
                        mesh.vertexCount == contents.vertexCount &&
                        mesh.vertexStride == contents.vertexStride,
                    "the record holds the file's counts");
        // Indices are compared only when the record holds a copy of them.
        if (mesh.indices) {
            fuzz::check(std::memcmp(mesh.indices, contents.indices.data(),
                                    contents.indices.size() * sizeof(std::uint16_t)) == 0,
                        "the record holds the file's indices");
        }
    }

    mesh.draw();
    mesh.uploadAndDraw();
    // The results are discarded: negative, huge, NaN and infinite times must only not crash.
    for (float time : {-1.0f, 0.0f, 0.25f, 1.0f, 7.5f, 1e6f, NAN, INFINITY}) {
        (void)mesh.animationMatrix(time);
    }
    return 0;
}
