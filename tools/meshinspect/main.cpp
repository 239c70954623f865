// meshinspect: prints what a .mesh file holds (counts, vertex layout, keys)
// and whether the show can load it, and why not.
#include "resources/mesh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed for --help or -h; the exit statuses it lists match the returns of main and fail.
const char* const usage = "usage: meshinspect [--keys N] FILE.mesh\n"
                          "\n"
                          "Prints the triangle, vertex and key counts of a .mesh file, the vertex\n"
                          "elements its mask describes, and the first N keys of each array (3 by\n"
                          "default), then whether the file is sound.\n"
                          "\n"
                          "Exit status: 0 for a sound file, 1 for a file the show would refuse,\n"
                          "2 when the file cannot be read or the arguments are wrong.\n";

// Maps an element usage to its label in the layout listing; a usage with no case prints as ?.
const char* usageName(std::uint8_t usage) {
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
        return "POSITION";
    case D3DDECLUSAGE_BLENDWEIGHT:
        return "BLENDWEIGHT";
    case D3DDECLUSAGE_NORMAL:
        return "NORMAL";
    case D3DDECLUSAGE_TEXCOORD:
        return "TEXCOORD";
    case D3DDECLUSAGE_TANGENT:
        return "TANGENT";
    case D3DDECLUSAGE_BINORMAL:
        return "BINORMAL";
    case D3DDECLUSAGE_COLOR:
        return "COLOR";
    default:
        return "?";
    }
}

// Only the three float types have names; any other type prints as ?.
const char* typeName(std::uint8_t type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return "FLOAT1";
    case D3DDECLTYPE_FLOAT2:
        return "FLOAT2";
    case D3DDECLTYPE_FLOAT3:
        return "FLOAT3";
    default:
        return "?";
    }
}

// Writes the message to stderr and returns 2, the status for unreadable files and bad arguments,
// so callers can return its result directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "meshinspect: %s\n", message.c_str());
    return 2;
}

// Appends the whole file to bytes in 64 KiB chunks until fread returns 0, then uses ferror to tell
// a read error from end of file; on failure error gets the path and the system message.
bool readFile(const char* path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file);
    // errno is saved before fclose, which may change it, so the message names the read failure.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read ") + path + ": " + std::strerror(readErrno);
        return false;
    }
    return true;
}

// Prints the count, then at most shown keys; each Key must convert to a pointer to floats and
// prints sizeof(Key)/sizeof(float) values, so a 12-byte key shows 3. The t label is the index over
// ten: index 2 prints t=0.2.
template <class Key> void printKeys(const char* name, const std::vector<Key>& keys, long shown) {
    std::printf("%s keys: %zu\n", name, keys.size());
    for (std::size_t i = 0; i < keys.size() && static_cast<long>(i) < shown; ++i) {
        const float* components = keys[i];
        std::printf("  [%zu] t=%.1f (", i, static_cast<double>(i) / 10.0);
        for (std::size_t c = 0; c < sizeof(Key) / sizeof(float); ++c) {
            std::printf("%s%.9g", c ? ", " : "", static_cast<double>(components[c]));
        }
        std::printf(")\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    long shown = 3;
    const char* path = nullptr;
    // Options may come before or after the file, and a later --keys replaces an earlier one;
    // --help returns 0 only if no earlier argument already failed.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--keys") {
            if (i + 1 >= argc) {
                return fail("--keys needs a number");
            }
            char* end = nullptr;
            shown = std::strtol(argv[++i], &end, 10);
            // strtol must consume the whole, non-empty argument: '5x' stops at x and '' has no
            // digits, so both are rejected, as is -1.
            if (*argv[i] == '\0' || *end != '\0' || shown < 0) {
                return fail(std::string("--keys needs a number of 0 or more, not '") + argv[i] +
                            "'");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            // Only arguments longer than one character count as options, so a lone - becomes the
            // file name.
            return fail("unknown option " + argument + " (see --help)");
        } else if (path) {
            return fail("one file at a time (see --help)");
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        return fail("no file given (see --help)");
    }

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!readFile(path, bytes, error)) {
        return fail(error);
    }
    MeshFileContents contents;
    // An empty string back means the file is sound; otherwise it holds the reason printed at the
    // end.
    const std::string problem = parseMeshFile(bytes, contents);

    std::printf("file: %s (%zu bytes)\n", path, bytes.size());
    // Header fields are printed whenever the file is at least a header long, even when the parse
    // reported a problem.
    if (bytes.size() >= meshHeaderSize) {
        std::printf("triangles: %u\n", contents.faceCount);
        std::printf("vertices: %u\n", contents.vertexCount);
        // Each float of an element takes 4 bytes, so a mask describing 8 floats needs 32; a stride
        // that differs shows beside it.
        std::printf("stride: %u bytes (the elements take %u)\n", contents.vertexStride,
                    4 * maskFloatCount(contents.vertexFormat));
        std::printf("element mask: 0x%04X\n", contents.vertexFormat);
        for (const D3DVERTEXELEMENT9& element : maskElements(contents.vertexFormat)) {
            std::printf("  offset %3u  %-11s %s\n", element.Offset, usageName(element.Usage),
                        typeName(element.Type));
        }
        // Bits 10 to 15 are listed on their own lines, with text saying they describe no element.
        for (int bit = 10; bit < 16; ++bit) {
            if (contents.vertexFormat & (1u << bit)) {
                std::printf("  bit %d: no element (the loader reports it and skips it)\n", bit);
            }
        }
        if (contents.vertexStride == sizeof(MeshVertex)) {
            std::printf("cpu copies: yes (32-byte vertices can be deformed)\n");
        }
    }
    // Keys are printed only for a sound file; a refused file gets the reason and status 1.
    if (problem.empty()) {
        // A zero sharedKeyCount is read as each array carrying its own count.
        if (contents.sharedKeyCount != 0) {
            std::printf("key count: %u, shared by the three arrays\n", contents.sharedKeyCount);
        } else {
            std::printf("key count: each array has its own\n");
        }
        printKeys("position", contents.positionKeys, shown);
        printKeys("rotation", contents.rotationKeys, shown);
        printKeys("scale", contents.scaleKeys, shown);
        std::printf("valid: yes\n");
        return 0;
    }
    std::printf("valid: no: %s\n", problem.c_str());
    return 1;
}
