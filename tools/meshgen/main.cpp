// meshgen: writes the show's meshes (.mesh) into a data tree, through the
// same format code the show loads them with. The output depends only on
// this program, so every run writes the same bytes.
//
// Conventions: Direct3D's left-handed space with y up; a triangle faces
// the viewer when its corners run clockwise on screen, that is when
// (b - a) x (c - a) points out of the surface. Every vertex is position,
// normal, texture coordinate (element mask 0x0007, 32 bytes).
#include "resources/mesh.h"

#include "d3dx_math.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr std::uint16_t positionNormalTexture = 0x0007;

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    return *D3DXVec3Cross(&out, &a, &b);
}

D3DXVECTOR3 normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    return *D3DXVec3Normalize(&out, &v);
}

D3DXVECTOR3 transformed(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    return *D3DXVec3TransformCoord(&out, &v, &m);
}

struct Builder {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;

    std::uint16_t add(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float u, float v) {
        if (vertices.size() >= 65536) {
            std::fprintf(stderr, "meshgen: more vertices than 16-bit indices reach\n");
            std::exit(1);
        }
        vertices.push_back({position, normal, u, v});
        return static_cast<std::uint16_t>(vertices.size() - 1);
    }

    // A triangle facing along `outward`, whatever order its corners come in.
    void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, const D3DXVECTOR3& outward) {
        const D3DXVECTOR3 facing = cross(vertices[b].position - vertices[a].position,
                                         vertices[c].position - vertices[a].position);
        if (D3DXVec3Dot(&facing, &outward) < 0.0f) {
            std::swap(b, c);
        }
        indices.insert(indices.end(), {a, b, c});
    }

    MeshFileContents contents() const {
        MeshFileContents file;
        file.faceCount = static_cast<std::uint32_t>(indices.size() / 3);
        file.vertexCount = static_cast<std::uint32_t>(vertices.size());
        file.vertexStride = sizeof(MeshVertex);
        file.vertexFormat = positionNormalTexture;
        file.indices = indices;
        file.vertices.resize(vertices.size() * sizeof(MeshVertex));
        std::memcpy(file.vertices.data(), vertices.data(), file.vertices.size());
        return file;
    }
};

// ---- The sky plane ----

// A flat square in the xz plane facing +y, finely divided so per-vertex
// effects (fog, waves) stay smooth. The sky scene mirrors it in y and lifts
// it high above the origin, so +y here faces down to the camera there.
MeshFileContents skyPlane() {
    constexpr int cells = 32;
    constexpr float half = 300.0f;
    Builder b;
    const D3DXVECTOR3 up(0, 1, 0);
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
            b.add({-half + 2 * half * u, 0.0f, half - 2 * half * v}, up, u, v);
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const auto at = [&](int x, int y) {
                return static_cast<std::uint16_t>(y * (cells + 1) + x);
            };
            b.triangle(at(i, j), at(i + 1, j), at(i, j + 1), up);
            b.triangle(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), up);
        }
    }
    return b.contents();
}

// ---- Geospheres ----

struct Icosphere {
    std::vector<D3DXVECTOR3> points; // on the unit sphere
    std::vector<std::array<std::uint32_t, 3>> faces;
};

// An icosahedron divided `levels` times, each triangle into four, with the
// new corners pushed out onto the sphere.
Icosphere icosphere(int levels) {
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    Icosphere s;
    for (const auto& p : {D3DXVECTOR3(-1, t, 0), D3DXVECTOR3(1, t, 0), D3DXVECTOR3(-1, -t, 0),
                          D3DXVECTOR3(1, -t, 0), D3DXVECTOR3(0, -1, t), D3DXVECTOR3(0, 1, t),
                          D3DXVECTOR3(0, -1, -t), D3DXVECTOR3(0, 1, -t), D3DXVECTOR3(t, 0, -1),
                          D3DXVECTOR3(t, 0, 1), D3DXVECTOR3(-t, 0, -1), D3DXVECTOR3(-t, 0, 1)}) {
        s.points.push_back(normalized(p));
    }
    s.faces = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
        auto middle = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end()) {
                return found->second;
            }
            s.points.push_back(normalized((s.points[a] + s.points[b]) * 0.5f));
            const auto index = static_cast<std::uint32_t>(s.points.size() - 1);
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        for (const auto& f : s.faces) {
            const std::uint32_t ab = middle(f[0], f[1]), bc = middle(f[1], f[2]),
                                ca = middle(f[2], f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({f[1], bc, ab});
            finer.push_back({f[2], ca, bc});
            finer.push_back({ab, bc, ca});
        }
        s.faces = std::move(finer);
    }
    return s;
}

// Longitude around y (0..1) and latitude from the top (0 at +y, 1 at -y).
float longitude(const D3DXVECTOR3& p) {
    return std::atan2(p.z, p.x) / (2.0f * pi) + 0.5f;
}
float latitude(const D3DXVECTOR3& p) {
    return std::acos(std::clamp(p.y, -1.0f, 1.0f)) / pi;
}
bool atPole(const D3DXVECTOR3& p) {
    return std::fabs(p.x) < 1e-5f && std::fabs(p.z) < 1e-5f;
}

// The texture coordinates of one triangle's corners, wrapped so that the
// triangle does not span the whole picture where longitude jumps from 1
// back to 0, and with a pole taking the longitude of its neighbours.
std::array<float, 3> triangleLongitudes(const std::array<D3DXVECTOR3, 3>& p) {
    std::array<float, 3> u{};
    for (int k = 0; k < 3; ++k) {
        u[k] = longitude(p[k]);
    }
    const float low = std::min({u[0], u[1], u[2]}), high = std::max({u[0], u[1], u[2]});
    if (high - low > 0.5f) {
        for (float& x : u) {
            if (x < 0.5f) {
                x += 1.0f;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (atPole(p[k])) {
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            u[k] = 0.5f * (u[a] + u[b]);
        }
    }
    return u;
}

// A smooth sphere: shared corners with normals along the radius, copied
// only where the texture wraps around or meets a pole.
MeshFileContents smoothSphere(int levels, float radius) {
    const Icosphere s = icosphere(levels);
    Builder b;
    // Key: sphere point, and the longitude it carries (rounded), so a copy is
    // made only for a different texture coordinate.
    std::map<std::pair<std::uint32_t, std::int32_t>, std::uint16_t> made;
    for (const auto& f : s.faces) {
        const std::array<D3DXVECTOR3, 3> p = {s.points[f[0]], s.points[f[1]], s.points[f[2]]};
        const std::array<float, 3> u = triangleLongitudes(p);
        std::array<std::uint16_t, 3> corner{};
        for (int k = 0; k < 3; ++k) {
            const auto key =
                std::make_pair(f[k], static_cast<std::int32_t>(std::lround(u[k] * 1e6f)));
            const auto found = made.find(key);
            if (found != made.end()) {
                corner[k] = found->second;
            } else {
                corner[k] = b.add(p[k] * radius, p[k], u[k], latitude(p[k]));
                made.emplace(key, corner[k]);
            }
        }
        b.triangle(corner[0], corner[1], corner[2], p[0] + p[1] + p[2]);
    }
    return b.contents();
}

// A faceted sphere: every triangle has its own corners and a flat normal,
// so the facets catch the light one by one.
MeshFileContents facetedSphere(int levels, float radius) {
    const Icosphere s = icosphere(levels);
    Builder b;
    for (const auto& f : s.faces) {
        const std::array<D3DXVECTOR3, 3> p = {s.points[f[0]], s.points[f[1]], s.points[f[2]]};
        const std::array<float, 3> u = triangleLongitudes(p);
        const D3DXVECTOR3 normal = normalized(p[0] + p[1] + p[2]);
        std::array<std::uint16_t, 3> corner{};
        for (int k = 0; k < 3; ++k) {
            corner[k] = b.add(p[k] * radius, normal, u[k], latitude(p[k]));
        }
        b.triangle(corner[0], corner[1], corner[2], normal);
    }
    return b.contents();
}

// ---- Boxes ----

// A box standing on the ground: `half` extents around its centre, which
// lies at `centre`, turned by `turn` about that centre. Each face shows the
// whole skin upright (v grows downwards on the sides), divided into
// cells x cells quads so per-vertex lighting stays smooth.
void addBox(Builder& b, const D3DXVECTOR3& centre, const D3DXVECTOR3& half, const D3DXMATRIX& turn,
            int cells) {
    struct Face {
        D3DXVECTOR3 normal, right, down;
        float depth, width, height;
    };
    // Right and down as a viewer facing each face sees them.
    const Face faces[6] = {
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, half.z, half.x, half.y},
        {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, half.z, half.x, half.y},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, half.x, half.z, half.y},
        {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, half.x, half.z, half.y},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, half.y, half.x, half.z},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, half.y, half.x, half.z},
    };
    for (const Face& f : faces) {
        const D3DXVECTOR3 normal = normalized(transformed(f.normal, turn));
        const auto first = static_cast<std::uint16_t>(b.vertices.size());
        for (int j = 0; j <= cells; ++j) {
            for (int i = 0; i <= cells; ++i) {
                const float u = static_cast<float>(i) / cells, v = static_cast<float>(j) / cells;
                const D3DXVECTOR3 local = f.normal * f.depth + f.right * (f.width * (2 * u - 1)) +
                                          f.down * (f.height * (2 * v - 1));
                b.add(centre + transformed(local, turn), normal, u, v);
            }
        }
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const auto at = [&](int x, int y) {
                    return static_cast<std::uint16_t>(first + y * (cells + 1) + x);
                };
                b.triangle(at(i, j), at(i + 1, j), at(i, j + 1), normal);
                b.triangle(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), normal);
            }
        }
    }
}

D3DXMATRIX yawPitchRoll(float yaw, float pitch, float roll) {
    D3DXMATRIX m;
    return *D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
}

// Boxes stand on the ground with their base at y = 0, like boxes built on a
// modelling grid: the boxes scene looks at (0, 50, 0), the middle of a box
// 10 high once scaled by 10.
constexpr float boxHeight = 10.0f;
const D3DXVECTOR3 boxCentre(0, boxHeight / 2, 0);
constexpr int boxCells = 6;

// A turn that brings the cube diagonal (1, 1, 1) upright, then a little
// about y so its edges do not line up with the other box's.
D3DXMATRIX onCorner() {
    const D3DXVECTOR3 diagonal = normalized({1, 1, 1});
    const D3DXVECTOR3 axis = normalized(cross(diagonal, {0, 1, 0}));
    D3DXMATRIX tip, spin, both;
    D3DXMatrixRotationAxis(&tip, &axis, std::acos(diagonal.y));
    D3DXMatrixRotationY(&spin, 0.3f);
    return *D3DXMatrixMultiply(&both, &tip, &spin);
}

MeshFileContents box(const D3DXVECTOR3& half, const D3DXMATRIX& turn) {
    Builder b;
    addBox(b, boxCentre, half, turn, boxCells);
    return b.contents();
}

// The first keys of "base2" place every box the particle and bump grid
// scenes draw: the box's middle moved to the origin, shrunk so that the
// scenes' scale of 40 gives a box about 40 units across (the bump grid
// camera stands 80 away), and tilted so a corner, not a flat face, meets
// the eye at the start. Later keys turn it slowly on.
constexpr float placementScale = 0.1f;
constexpr int placementKeys = 40;

void addPlacementKeys(MeshFileContents& file) {
    for (int k = 0; k < placementKeys; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(placementKeys - 1);
        D3DXQUATERNION turn;
        D3DXQuaternionRotationYawPitchRoll(&turn, 0.6f + 2.0f * pi * t, 0.45f, 0.2f);
        const float scale = placementScale * (1.0f + 0.1f * std::sin(2.0f * pi * t));
        D3DXMATRIX rotation;
        D3DXMatrixRotationQuaternion(&rotation, &turn);
        // Scale, then turn, then move: the move undoes where the box's middle
        // went.
        const D3DXVECTOR3 middle = transformed(boxCentre * scale, rotation);
        file.positionKeys.push_back(-middle);
        file.rotationKeys.push_back(turn);
        file.scaleKeys.push_back({scale, scale, scale});
    }
}

struct Output {
    const char* path;
    MeshFileContents (*make)();
};

const Output outputs[] = {
    {"vellumir/meshes/firstscene.SCENEPlane01.mesh", [] { return skyPlane(); }},
    // Deformed by waves of about 31 units: radius 18 spans more than one,
    // and 20480 triangles keep the surface smooth while it moves.
    {"vellumir/meshes/dissphere.SCENEGeoSphere01.mesh", [] { return smoothSphere(5, 18.0f); }},
    {"vellumir/meshes/fucksphere.SCENEGeoSphere01.mesh", [] { return facetedSphere(3, 22.0f); }},
    // A low slab.
    {"vellumir/meshes/base1.SCENEBox01.mesh",
     [] {
         Builder b;
         D3DXMATRIX none;
         D3DXMatrixIdentity(&none);
         addBox(b, {0, 1.5f, 0}, {7, 1.5f, 7}, none, boxCells);
         return b.contents();
     }},
    // A cube carrying the placement keys.
    {"vellumir/meshes/base2.SCENEBox01.mesh",
     [] {
         MeshFileContents file = box({5, 5, 5}, yawPitchRoll(0, 0, 0));
         addPlacementKeys(file);
         return file;
     }},
    // The boxes scene cuts these two against each other: an upright cube and
    // a cube turned to stand on a corner's axis, so each pokes through the
    // other's faces.
    {"vellumir/meshes/base3.SCENEBox01.mesh",
     [] {
         return box({5, 5, 5}, yawPitchRoll(0, 0, 0));
     }},
    {"vellumir/meshes/base4.SCENEBox01.mesh",
     [] {
         return box({4.6f, 4.6f, 4.6f}, onCorner());
     }},
};

void printUsage() {
    std::printf("Usage: meshgen --out DIR\n"
                "Writes the show's meshes under DIR, at their paths in the data tree.\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--help") {
            printUsage();
            return 0;
        } else {
            std::fprintf(stderr, "meshgen: unknown option %s\n", arg.c_str());
            printUsage();
            return 2;
        }
    }
    if (out.empty()) {
        printUsage();
        return 2;
    }
    for (const Output& output : outputs) {
        const std::filesystem::path path = std::filesystem::path(out) / output.path;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (!writeMeshFile(path.string().c_str(), output.make())) {
            std::fprintf(stderr, "meshgen: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
