/*
 * Reads, checks and writes the mesh file format, and turns a checked file into Direct3D buffers.
 * parseMeshFile walks the bytes with the bounds-checked Reader into a MeshFileContents and returns
 * a message instead of failing silently. encodeMeshFile writes the same layout back with Writer,
 * and writeMeshFile saves it to disk. Mesh::loadMeshFile reads a whole file, parses it, builds the
 * vertex declaration from the 16-bit element mask, then creates and fills the index and vertex
 * buffers and copies the animation keys. draw uses the buffers as they are; uploadAndDraw first
 * copies the CPU work vertices into the dynamic vertex buffer.
 */
#include "resources/mesh.h"

#include "gfx/display.h"
#include "resources/error_report.h"
#include "win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// std::bit_cast, which the browser build's C++ library lacks.
template <class To, class From> To copyBits(const From& from) {
    // To and From must be the same size, so a float and a 32-bit integer trade bits exactly, as
    // f32 and Writer::keys need.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

} // namespace

namespace {

// One vertex element per mask bit: its declaration usage and type, and its width in floats. That
// width gives both the byte offset of the next element and the stride a mask needs.
struct ElementKind {
    D3DDECLUSAGE usage;
    D3DDECLTYPE type;
    std::uint32_t floats;
};

// Bits 0-9 of the element mask; higher bits have no element.
constexpr ElementKind elementKinds[10] = {
    {D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_NORMAL, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT2, 2},
    {D3DDECLUSAGE_TANGENT, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_BINORMAL, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_COLOR, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_BLENDWEIGHT, D3DDECLTYPE_FLOAT1, 1},
    {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
    {D3DDECLUSAGE_TEXCOORD, D3DDECLTYPE_FLOAT3, 3},
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Text longer than the 255 characters that fit before the terminator in the 256-byte buffer is
// cut; vsnprintf always terminates it.
std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// A bounds-checked little-endian cursor over a file image. Callers ask
// `has` before every read.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    bool has(std::uint64_t count) const { return count <= remaining(); }

    // skip does no check of its own: callers move only past counts that has has already accepted.
    void skip(std::size_t count) { offset_ += count; }
    std::uint16_t u16() {
        std::uint16_t value =
            static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
        offset_ += 2;
        return value;
    }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        // Builds the value from the last byte down, so the bytes 0x78 0x56 0x34 0x12 give
        // 0x12345678.
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | bytes_[offset_ + i];
        }
        offset_ += 4;
        return value;
    }
    float f32() { return copyBits<float>(u32()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The message for a short read: what was wanted, how many bytes it needed, where the reader stood,
// and how many bytes remained.
std::string shortOf(const Reader& reader, const char* what, std::uint64_t need) {
    return format("%s: %llu bytes needed at offset %zu, only %zu remain", what,
                  static_cast<unsigned long long>(need), reader.offset(), reader.remaining());
}

// Reads one list of animation keys. A nonzero shared count means each list has that many keys and
// stores no count of its own; with zero, a 32-bit count comes first. Each Key must convert to a
// float pointer and be made only of floats, which are read in order.
template <class Key>
std::string readKeys(Reader& reader, std::uint32_t shared, const char* name,
                     std::vector<Key>& keys) {
    std::uint32_t count = shared;
    if (shared == 0) {
        if (!reader.has(4)) {
            return shortOf(reader, format("the %s key count", name).c_str(), 4);
        }
        count = reader.u32();
    }
    // The size is computed in 64 bits so a huge count cannot wrap. For example, a count of 3 with
    // keys of three floats needs 36 bytes.
    const std::uint64_t need = std::uint64_t{count} * sizeof(Key);
    if (!reader.has(need)) {
        return shortOf(reader, format("%u %s keys", count, name).c_str(), need);
    }
    keys.resize(count);
    for (Key& key : keys) {
        float* components = key;
        for (std::size_t c = 0; c < sizeof(Key) / sizeof(float); ++c) {
            components[c] = reader.f32();
        }
    }
    return {};
}

// Appends the same little-endian fields that Reader reads, growing the byte vector as it goes.
class Writer {
  public:
    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    template <class Key> void keys(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            const float* components = key;
            for (std::size_t c = 0; c < sizeof(Key) / sizeof(float); ++c) {
                u32(copyBits<std::uint32_t>(components[c]));
            }
        }
    }

    std::vector<std::uint8_t> bytes;
};

// Appends the file to bytes in 64 KiB chunks until fread returns nothing. It returns false when
// the file cannot be opened or a read error stopped the loop, and fclose runs on every return.
bool readWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) {
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return !std::ferror(file.get());
}

// Makes a new[] copy of the vector, owned by the caller and freed with delete[]. An empty vector
// gives null rather than a zero-length array.
template <class T> T* copyArray(const std::vector<T>& source) {
    if (source.empty()) {
        return nullptr;
    }
    T* copy = new T[source.size()];
    std::memcpy(copy, source.data(), source.size() * sizeof(T));
    return copy;
}

} // namespace

// Adds the float width of each set element bit from 0 to 9; higher bits add nothing. Mask 0x0007
// (position, normal, texcoord) gives 3 + 3 + 2 = 8 floats, which is 32 bytes.
std::uint32_t maskFloatCount(std::uint16_t vertexFormat) {
    std::uint32_t floats = 0;
    for (int bit = 0; bit < 10; ++bit) {
        if (vertexFormat & (1u << bit)) {
            floats += elementKinds[bit].floats;
        }
    }
    return floats;
}

// Lists the elements in bit order, each at the byte offset where the floats before it end, all in
// stream 0 with usage index 0. Mask 0x0007 gives offsets 0, 12 and 24. The list has no end marker;
// buildVertexDeclaration appends it.
std::vector<D3DVERTEXELEMENT9> maskElements(std::uint16_t vertexFormat) {
    std::vector<D3DVERTEXELEMENT9> elements;
    std::uint32_t floatOffset = 0;
    for (int bit = 0; bit < 10; ++bit) {
        if (vertexFormat & (1u << bit)) {
            const ElementKind& kind = elementKinds[bit];
            elements.push_back({0, static_cast<WORD>(4 * floatOffset), kind.type,
                                D3DDECLMETHOD_DEFAULT, kind.usage, 0});
            floatOffset += kind.floats;
        }
    }
    return elements;
}

std::string parseMeshFile(std::span<const std::uint8_t> file, MeshFileContents& contents) {
    Reader reader(file);
    // The header read here is 72 skipped bytes, then the face count, vertex count and stride as
    // 32-bit fields, then the element mask as 16 bits.
    if (!reader.has(meshHeaderSize)) {
        return format("the file is %zu bytes, shorter than the %zu-byte header", file.size(),
                      meshHeaderSize);
    }
    reader.skip(4 + 64 + 4);
    contents.faceCount = reader.u32();
    contents.vertexCount = reader.u32();
    contents.vertexStride = reader.u32();
    contents.vertexFormat = reader.u16();

    // A stride may be larger than the elements need, but not smaller: the declared elements must
    // fit inside each vertex.
    const std::uint32_t needStride = 4 * maskFloatCount(contents.vertexFormat);
    if (contents.vertexStride < needStride) {
        return format("stride %u is smaller than the %u bytes that element mask 0x%04X needs",
                      contents.vertexStride, needStride, contents.vertexFormat);
    }

    // Buffer lengths are 32-bit in Direct3D.
    const std::uint64_t indexBytes = 6 * std::uint64_t{contents.faceCount};
    const std::uint64_t vertexBytes =
        std::uint64_t{contents.vertexStride} * std::uint64_t{contents.vertexCount};
    // Index bytes are 6 per triangle (three 16-bit indices), and vertex bytes are stride times
    // count. For example, 20000 triangles need 120000 index bytes.
    if (indexBytes > UINT32_MAX || vertexBytes > UINT32_MAX) {
        return format("%u triangles and %u vertices of %u bytes do not fit in 32-bit buffers",
                      contents.faceCount, contents.vertexCount, contents.vertexStride);
    }
    // The indices come first and are only skipped at this point, so the vertex block's length is
    // checked before any index is read.
    if (!reader.has(indexBytes)) {
        return shortOf(reader, format("%u triangles", contents.faceCount).c_str(), indexBytes);
    }
    const std::size_t indexOffset = reader.offset();
    reader.skip(indexBytes);
    if (!reader.has(vertexBytes)) {
        return shortOf(
            reader,
            format("%u vertices of %u bytes", contents.vertexCount, contents.vertexStride).c_str(),
            vertexBytes);
    }

    // Both lengths are now known to lie inside the file.
    Reader indexReader(file.subspan(indexOffset));
    contents.indices.resize(3 * std::size_t{contents.faceCount});
    // Every index must name an existing vertex. With 4 vertices, index 4 is rejected, and its
    // triangle is reported as i / 3.
    for (std::size_t i = 0; i < contents.indices.size(); ++i) {
        const std::uint16_t index = indexReader.u16();
        if (index >= contents.vertexCount) {
            return format("index %u of triangle %zu is past the %u vertices", index, i / 3,
                          contents.vertexCount);
        }
        contents.indices[i] = index;
    }
    // The vertex bytes are kept raw, in the file's own stride and layout.
    const auto vertexData = file.subspan(reader.offset(), vertexBytes);
    contents.vertices.assign(vertexData.begin(), vertexData.end());
    reader.skip(vertexBytes);

    // After the vertices comes the animation block: 13 skipped bytes, then the shared key count.
    if (!reader.has(meshAnimationHeaderSize)) {
        return shortOf(reader, "the animation block", meshAnimationHeaderSize);
    }
    reader.skip(1 + 4 + 4 + 4);
    contents.sharedKeyCount = reader.u32();
    // The three key lists are read in the order position, rotation, scale, each only if the one
    // before it succeeded. An empty result means the whole file was accepted.
    std::string problem =
        readKeys(reader, contents.sharedKeyCount, "position", contents.positionKeys);
    if (problem.empty()) {
        problem = readKeys(reader, contents.sharedKeyCount, "rotation", contents.rotationKeys);
    }
    if (problem.empty()) {
        problem = readKeys(reader, contents.sharedKeyCount, "scale", contents.scaleKeys);
    }
    return problem;
}

// Writes the layout that parseMeshFile reads, with zeros in the skipped bytes. The header counts
// are written as given in contents, not taken from the vectors' sizes.
std::vector<std::uint8_t> encodeMeshFile(const MeshFileContents& contents) {
    Writer writer;
    writer.zeros(4 + 64 + 4);
    writer.u32(contents.faceCount);
    writer.u32(contents.vertexCount);
    writer.u32(contents.vertexStride);
    writer.u16(contents.vertexFormat);
    for (std::uint16_t index : contents.indices) {
        writer.u16(index);
    }
    writer.bytes.insert(writer.bytes.end(), contents.vertices.begin(), contents.vertices.end());

    writer.zeros(1 + 4 + 4 + 4);
    const std::size_t n = contents.positionKeys.size();
    // The shared count is used only when all three lists have the same nonzero length. Lengths 5,
    // 5 and 5 write 5 and no per-list counts. Lengths 5, 5 and 4 write 0, then 5, 5 and 4 before
    // their lists.
    const bool shared =
        n > 0 && n == contents.rotationKeys.size() && n == contents.scaleKeys.size();
    writer.u32(shared ? static_cast<std::uint32_t>(n) : 0);
    auto countIfOwn = [&](std::size_t count) {
        if (!shared) {
            writer.u32(static_cast<std::uint32_t>(count));
        }
    };
    countIfOwn(contents.positionKeys.size());
    writer.keys(contents.positionKeys);
    countIfOwn(contents.rotationKeys.size());
    writer.keys(contents.rotationKeys);
    countIfOwn(contents.scaleKeys.size());
    writer.keys(contents.scaleKeys);
    return std::move(writer.bytes);
}

bool writeMeshFile(const char* path, const MeshFileContents& contents) {
    const std::vector<std::uint8_t> bytes = encodeMeshFile(contents);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Releasing the pointer gives the close to this line, so its result counts, and the deleter
    // never closes the file a second time.
    return std::fclose(file.release()) == 0 && written;
}

// release gives up the buffers and the CPU copies; freeKeys frees the key arrays.
Mesh::~Mesh() {
    release();
    freeKeys();
}

void Mesh::loadMeshFile(const char* path) {
    // Start from an empty record even when one is loaded twice.
    release();
    freeKeys();
    faceCount = vertexCount = vertexStride = 0;

    std::vector<std::uint8_t> file;
    if (!readWholeFile(path, file)) {
        MessageBoxA(NULL, path, "Failed To Open The MeshFile", MB_OK);
        return;
    }
    // The whole file is checked before anything is allocated or created from
    // its counts, so a bad file leaves the record empty.
    MeshFileContents contents;
    const std::string problem = parseMeshFile(file, contents);
    if (!problem.empty()) {
        const std::string text = std::string(path) + ": " + problem;
        MessageBoxA(NULL, text.c_str(), "Broken MeshFile", MB_OK);
        return;
    }
    // The raw file is no longer needed once contents hold copies of its parts.
    file.clear();
    file.shrink_to_fit();

    faceCount = contents.faceCount;
    buildVertexDeclaration(contents.vertexFormat);
    vertexCount = contents.vertexCount;
    vertexStride = contents.vertexStride;

    // Failures keep the counts and the declaration but no buffers. A file
    // without triangles asks for an index buffer of no bytes, which Direct3D
    // refuses: it is reported like any refused buffer and loads nothing more.
    auto dropBuffers = [this] {
        if (vertexBuffer) {
            vertexBuffer->Release();
            vertexBuffer = nullptr;
        }
        if (indexBuffer) {
            indexBuffer->Release();
            indexBuffer = nullptr;
        }
        delete[] indices;
        indices = nullptr;
    };
    // Six bytes per triangle, as in parseMeshFile. The index buffer can use the managed pool,
    // while the vertex buffer uses the default pool because dynamic buffers cannot be managed.
    HRESULT result = device->CreateIndexBuffer(faceCount * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                               D3DPOOL_MANAGED, &indexBuffer, nullptr);
    if (FAILED(result)) {
        indexBuffer = nullptr;
        reportD3DError(result, "IndexBuffer", path);
        return;
    }
    result = device->CreateVertexBuffer(vertexStride * vertexCount,
                                        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                        &vertexBuffer, nullptr);
    if (FAILED(result)) {
        vertexBuffer = nullptr;
        dropBuffers();
        reportD3DError(result, "VertexBuffer", path);
        return;
    }

    // A CPU copy of the indices is kept in indices, and it is also the source for filling the
    // index buffer.
    indices = copyArray(contents.indices);
    void* data = nullptr;
    // An offset of 0 and a size of 0 lock the whole buffer.
    result = indexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(result)) {
        // An index buffer left unfilled could point anywhere.
        dropBuffers();
        reportD3DError(result, "IndexBuffer", path);
        return;
    }
    std::memcpy(data, indices, contents.indices.size() * sizeof(std::uint16_t));
    indexBuffer->Unlock();

    // DISCARD lets the driver hand over fresh memory instead of waiting for the buffer's earlier
    // use to finish.
    result = vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(result)) {
        dropBuffers();
        reportD3DError(result, "VertexBuffer", path);
        return;
    }
    std::memcpy(data, contents.vertices.data(), contents.vertices.size());
    vertexBuffer->Unlock();

    // The work and rest copies are made only when the file's vertex layout matches MeshVertex byte
    // for byte. Both start as the file's vertices, and a file with no vertices gets no arrays.
    if (vertexStride == sizeof(MeshVertex) && vertexCount > 0) {
        workVertices = new MeshVertex[vertexCount];
        restVertices = new MeshVertex[vertexCount];
        std::memcpy(workVertices, contents.vertices.data(), contents.vertices.size());
        std::memcpy(restVertices, contents.vertices.data(), contents.vertices.size());
    }

    // Through copyArray, an empty key list leaves a null array with a count of 0.
    positionKeys.keys = copyArray(contents.positionKeys);
    positionKeys.count = static_cast<std::uint32_t>(contents.positionKeys.size());
    rotationKeys.keys = copyArray(contents.rotationKeys);
    rotationKeys.count = static_cast<std::uint32_t>(contents.rotationKeys.size());
    scaleKeys.keys = copyArray(contents.scaleKeys);
    scaleKeys.count = static_cast<std::uint32_t>(contents.scaleKeys.size());
}

bool Mesh::buildVertexDeclaration(std::uint16_t vertexFormat) {
    // Mask bits 10 to 15 have no element. Each one that is set is reported, and the declaration is
    // still built from bits 0 to 9.
    for (int bit = 10; bit < 16; ++bit) {
        if (vertexFormat & (1u << bit)) {
            MessageBoxA(NULL, "There's something very wrong", "VertexDecl", MB_OK);
            std::printf("vertexdecl bit[%d]\n", bit);
            std::fflush(stdout);
        }
    }
    std::vector<D3DVERTEXELEMENT9> elements = maskElements(vertexFormat);
    elements.push_back(D3DDECL_END());

    // Any earlier declaration is released first, so repeated builds hold only one.
    if (vertexDeclaration) {
        vertexDeclaration->Release();
        vertexDeclaration = nullptr;
    }
    const HRESULT result = device->CreateVertexDeclaration(elements.data(), &vertexDeclaration);
    if (FAILED(result)) {
        vertexDeclaration = nullptr;
        reportD3DError(result, "VertexDecl", "Zovodo");
        return false;
    }
    return true;
}

void Mesh::draw() {
    if (!drawable()) {
        return;
    }
    // Stream 0 with the file's stride, matching the stream and offsets that maskElements gives.
    // The draw covers faceCount triangles over vertices 0 to vertexCount - 1.
    device->SetStreamSource(0, vertexBuffer, 0, vertexStride);
    device->SetVertexDeclaration(vertexDeclaration);
    device->SetIndices(indexBuffer);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, faceCount);
}

void Mesh::uploadAndDraw() {
    if (!drawable()) {
        return;
    }
    // Each call copies all of workVertices into the vertex buffer, so changes made to it show on
    // the next draw.
    if (workVertices && vertexStride == sizeof(MeshVertex)) {
        void* data = nullptr;
        const UINT size = vertexCount * sizeof(MeshVertex);
        // A refused lock leaves the previous contents, which still draw.
        if (SUCCEEDED(vertexBuffer->Lock(0, size, &data, D3DLOCK_DISCARD))) {
            std::memcpy(data, workVertices, size);
            vertexBuffer->Unlock();
        }
    }
    draw();
}

// Gives up the GPU objects and the CPU vertex and index copies, leaving each pointer null so that
// a second call does nothing. The keys stay until freeKeys.
void Mesh::release() {
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (indexBuffer) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
    if (vertexDeclaration) {
        vertexDeclaration->Release();
        vertexDeclaration = nullptr;
    }
    delete[] indices;
    indices = nullptr;
    delete[] workVertices;
    workVertices = nullptr;
    delete[] restVertices;
    restVertices = nullptr;
}

void Mesh::freeKeys() {
    // Each key list is deleted and reset to a null array with a count of zero.
    delete[] positionKeys.keys;
    positionKeys = {};
    delete[] rotationKeys.keys;
    rotationKeys = {};
    delete[] scaleKeys.keys;
    scaleKeys = {};
}
