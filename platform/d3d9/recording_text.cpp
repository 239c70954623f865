// Text forms of Direct3D values for the recording log: enumerations by their
// Direct3D names, so that a log line reads like the call in source.
#include "recording_internal.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace d3d9::recording::text {

namespace {

// A Direct3D constant paired with its spelling; the tables below are built from these pairs with
// NAMED.
struct Named {
    DWORD value;
    const char* name;
};

// Scans the table in order and returns the first entry whose value matches, so a duplicated value
// takes the earlier name. A value missing from the table prints as plain decimal, which keeps
// unnamed constants visible in the log.
std::string lookup(DWORD value, std::initializer_list<Named> table) {
    for (const Named& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return std::to_string(value);
}

// Names of the set bits joined by '|', bits without a name in hex; "0" for none.
std::string flagSet(DWORD value, std::initializer_list<Named> table) {
    // Returns early because the loop would otherwise leave the result empty.
    if (value == 0) {
        return "0";
    }
    std::string out;
    for (const Named& entry : table) {
        // An entry matches only if all of its bits are set. Its bits are then cleared, so an
        // overlapping later entry cannot name them again and only unnamed bits remain. For
        // example, clear(0x3) gives "D3DCLEAR_TARGET|D3DCLEAR_ZBUFFER", and clear(0x9) gives
        // "D3DCLEAR_TARGET|0x8".
        if ((value & entry.value) == entry.value) {
            out += (out.empty() ? "" : "|") + std::string(entry.name);
            value &= ~entry.value;
        }
    }
    // All leftover bits are printed together as one hex group, not one group per bit.
    if (value != 0) {
        out += (out.empty() ? "" : "|") + hex(value);
    }
    return out;
}

// Stringizes the argument, so each table entry's name is exactly the identifier written in the
// table.
#define NAMED(x)                                                                                   \
    Named {                                                                                        \
        x, #x                                                                                      \
    }

} // namespace

// std::to_chars with no format or precision gives the shortest text that reads back exactly.
// Thirty-two bytes holds any float, so the returned pointer is used without checking the error
// code.
std::string number(float value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Lowercase and unpadded, so small values stay short. The cast to unsigned matches the %x
// conversion.
std::string hex(DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(value));
    return buffer;
}

// Pads to eight digits so every result has the same width; for example, D3D_OK prints as
// "0x00000000".
std::string result(HRESULT value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(value));
    return buffer;
}

// Reuses the eight-digit form so alpha always appears, even when it is zero: 0xff0000 prints as
// "0x00ff0000".
std::string color(D3DCOLOR value) {
    return result(static_cast<HRESULT>(value));
}

// BOOL is an integer, so a nonzero value prints as its own number rather than as 1 or "true".
std::string boolean(BOOL value) {
    return std::to_string(value);
}

// A null array prints "null". A non-null array with count 0 prints "{}".
std::string floats(const float* values, UINT count) {
    if (!values) {
        return "null";
    }
    std::string out = "{";
    for (UINT i = 0; i < count; ++i) {
        out += (i ? ", " : "") + number(values[i]);
    }
    return out + "}";
}

std::string rect(const RECT* r) {
    if (!r) {
        return "null";
    }
    return "{" + number(r->left) + ", " + number(r->top) + ", " + number(r->right) + ", " +
           number(r->bottom) + "}";
}

// A null pointer prints "null" whatever the count is. Each rectangle appears as {x1, y1, x2, y2},
// and the list is separated by ", ".
std::string rects(DWORD count, const D3DRECT* r) {
    if (!r) {
        return "null";
    }
    std::string out = "{";
    for (DWORD i = 0; i < count; ++i) {
        out += (i ? ", {" : "{") + number(r[i].x1) + ", " + number(r[i].y1) + ", " +
               number(r[i].x2) + ", " + number(r[i].y2) + "}";
    }
    return out + "}";
}

// Only whether a window was passed is printed, never the handle's value.
std::string window(HWND window) {
    return window ? "window" : "null";
}

std::string pointer(const void* pointer) {
    return pointer ? "ptr" : "null";
}

// A format outside this list, such as a compressed one, prints as its decimal value through
// lookup.
std::string name(D3DFORMAT format) {
    return lookup(format, {NAMED(D3DFMT_UNKNOWN), NAMED(D3DFMT_R8G8B8), NAMED(D3DFMT_A8R8G8B8),
                           NAMED(D3DFMT_X8R8G8B8), NAMED(D3DFMT_D24S8), NAMED(D3DFMT_D24X8),
                           NAMED(D3DFMT_INDEX16)});
}

std::string name(D3DPOOL pool) {
    return lookup(pool, {NAMED(D3DPOOL_DEFAULT), NAMED(D3DPOOL_MANAGED), NAMED(D3DPOOL_SYSTEMMEM)});
}

std::string name(D3DPRIMITIVETYPE type) {
    return lookup(type, {NAMED(D3DPT_POINTLIST), NAMED(D3DPT_LINELIST), NAMED(D3DPT_TRIANGLELIST),
                         NAMED(D3DPT_TRIANGLESTRIP)});
}

std::string name(D3DTEXTUREFILTERTYPE filter) {
    return lookup(filter, {NAMED(D3DTEXF_NONE), NAMED(D3DTEXF_POINT), NAMED(D3DTEXF_LINEAR),
                           NAMED(D3DTEXF_ANISOTROPIC), NAMED(D3DTEXF_PYRAMIDALQUAD),
                           NAMED(D3DTEXF_GAUSSIANQUAD)});
}

std::string name(D3DRENDERSTATETYPE state) {
    return lookup(
        state, {NAMED(D3DRS_ZENABLE), NAMED(D3DRS_ZWRITEENABLE), NAMED(D3DRS_SRCBLEND),
                NAMED(D3DRS_DESTBLEND), NAMED(D3DRS_CULLMODE), NAMED(D3DRS_ZFUNC),
                NAMED(D3DRS_ALPHABLENDENABLE), NAMED(D3DRS_STENCILENABLE), NAMED(D3DRS_STENCILFAIL),
                NAMED(D3DRS_STENCILZFAIL), NAMED(D3DRS_STENCILPASS), NAMED(D3DRS_STENCILFUNC),
                NAMED(D3DRS_STENCILREF), NAMED(D3DRS_STENCILMASK), NAMED(D3DRS_STENCILWRITEMASK),
                NAMED(D3DRS_COLORWRITEENABLE), NAMED(D3DRS_BLENDOP)});
}

// Built by rule rather than from a table. A value of 1 is the nonmaskable type, and 2 to 16 name
// their sample count; for example, 4 gives "D3DMULTISAMPLE_4_SAMPLES". Any larger value falls back
// to decimal.
std::string name(D3DMULTISAMPLE_TYPE type) {
    if (type == D3DMULTISAMPLE_NONE) {
        return "D3DMULTISAMPLE_NONE";
    }
    if (type == 1) {
        return "D3DMULTISAMPLE_NONMASKABLE";
    }
    if (type <= 16) {
        return "D3DMULTISAMPLE_" + std::to_string(type) + "_SAMPLES";
    }
    return std::to_string(type);
}

std::string name(D3DDEVTYPE type) {
    return lookup(type, {NAMED(D3DDEVTYPE_HAL), NAMED(D3DDEVTYPE_REF)});
}

// Chooses the value's table from the state it belongs to, so the same number reads differently per
// state. For example, 2 is D3DBLEND_ONE under D3DRS_SRCBLEND but D3DCMP_LESS under D3DRS_ZFUNC.
// States with no case, such as D3DRS_ZENABLE, print their value in decimal.
std::string renderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
    switch (state) {
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        return lookup(value, {NAMED(D3DBLEND_ZERO), NAMED(D3DBLEND_ONE), NAMED(D3DBLEND_SRCCOLOR),
                              NAMED(D3DBLEND_INVSRCCOLOR), NAMED(D3DBLEND_SRCALPHA),
                              NAMED(D3DBLEND_INVSRCALPHA), NAMED(D3DBLEND_DESTALPHA),
                              NAMED(D3DBLEND_INVDESTALPHA), NAMED(D3DBLEND_DESTCOLOR),
                              NAMED(D3DBLEND_INVDESTCOLOR), NAMED(D3DBLEND_SRCALPHASAT)});
    case D3DRS_CULLMODE:
        return lookup(value, {NAMED(D3DCULL_NONE), NAMED(D3DCULL_CW), NAMED(D3DCULL_CCW)});
    case D3DRS_ZFUNC:
    case D3DRS_STENCILFUNC:
        return lookup(value,
                      {NAMED(D3DCMP_NEVER), NAMED(D3DCMP_LESS), NAMED(D3DCMP_EQUAL),
                       NAMED(D3DCMP_LESSEQUAL), NAMED(D3DCMP_GREATER), NAMED(D3DCMP_NOTEQUAL),
                       NAMED(D3DCMP_GREATEREQUAL), NAMED(D3DCMP_ALWAYS)});
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        return lookup(value, {NAMED(D3DSTENCILOP_KEEP), NAMED(D3DSTENCILOP_ZERO),
                              NAMED(D3DSTENCILOP_REPLACE), NAMED(D3DSTENCILOP_INCRSAT),
                              NAMED(D3DSTENCILOP_DECRSAT), NAMED(D3DSTENCILOP_INVERT),
                              NAMED(D3DSTENCILOP_INCR), NAMED(D3DSTENCILOP_DECR)});
    case D3DRS_BLENDOP:
        return lookup(value, {NAMED(D3DBLENDOP_ADD), NAMED(D3DBLENDOP_SUBTRACT),
                              NAMED(D3DBLENDOP_REVSUBTRACT), NAMED(D3DBLENDOP_MIN),
                              NAMED(D3DBLENDOP_MAX)});
    // These states hold bit masks, so they are shown in hex, where the mask bits can be read
    // directly.
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_COLORWRITEENABLE:
        return hex(value);
    default:
        return std::to_string(value);
    }
}

// Usage bits outside these four appear as a trailing hex group through flagSet.
std::string usage(DWORD flags) {
    return flagSet(flags, {NAMED(D3DUSAGE_RENDERTARGET), NAMED(D3DUSAGE_DEPTHSTENCIL),
                           NAMED(D3DUSAGE_WRITEONLY), NAMED(D3DUSAGE_DYNAMIC)});
}

std::string lock(DWORD flags) {
    return flagSet(flags,
                   {NAMED(D3DLOCK_READONLY), NAMED(D3DLOCK_DISCARD), NAMED(D3DLOCK_NOOVERWRITE)});
}

std::string clear(DWORD flags) {
    return flagSet(flags,
                   {NAMED(D3DCLEAR_TARGET), NAMED(D3DCLEAR_ZBUFFER), NAMED(D3DCLEAR_STENCIL)});
}

std::string fvf(DWORD flags) {
    return flagSet(flags, {NAMED(D3DFVF_XYZ), NAMED(D3DFVF_NORMAL), NAMED(D3DFVF_PSIZE),
                           NAMED(D3DFVF_DIFFUSE), NAMED(D3DFVF_TEX1)});
}

std::string behavior(DWORD flags) {
    return flagSet(flags, {NAMED(D3DCREATE_SOFTWARE_VERTEXPROCESSING),
                           NAMED(D3DCREATE_HARDWARE_VERTEXPROCESSING)});
}

std::string effectFlags(DWORD flags) {
    return flagSet(flags, {NAMED(D3DXSHADER_DEBUG)});
}

// Each element is printed as {Stream, Offset, Type, Method, Usage, UsageIndex}, with types,
// methods and usages named where known. An empty vector yields an empty string, not "{}", unlike
// floats and rects.
std::string elements(const std::vector<D3DVERTEXELEMENT9>& elements) {
    std::string out;
    for (const D3DVERTEXELEMENT9& e : elements) {
        out += (out.empty() ? "{" : ", {") + number(e.Stream) + ", " + number(e.Offset) + ", " +
               lookup(e.Type, {NAMED(D3DDECLTYPE_FLOAT1), NAMED(D3DDECLTYPE_FLOAT2),
                               NAMED(D3DDECLTYPE_FLOAT3), NAMED(D3DDECLTYPE_FLOAT4),
                               NAMED(D3DDECLTYPE_D3DCOLOR), NAMED(D3DDECLTYPE_UBYTE4),
                               NAMED(D3DDECLTYPE_UNUSED)}) +
               ", " + lookup(e.Method, {NAMED(D3DDECLMETHOD_DEFAULT)}) + ", " +
               lookup(e.Usage, {NAMED(D3DDECLUSAGE_POSITION), NAMED(D3DDECLUSAGE_BLENDWEIGHT),
                                NAMED(D3DDECLUSAGE_BLENDINDICES), NAMED(D3DDECLUSAGE_NORMAL),
                                NAMED(D3DDECLUSAGE_PSIZE), NAMED(D3DDECLUSAGE_TEXCOORD),
                                NAMED(D3DDECLUSAGE_TANGENT), NAMED(D3DDECLUSAGE_BINORMAL),
                                NAMED(D3DDECLUSAGE_COLOR)}) +
               ", " + number(e.UsageIndex) + "}";
    }
    return out;
}

// Fields are printed in the structure's order, each as Name=value. Only D3DSWAPEFFECT_DISCARD has
// a name, so other swap effects print as decimal. The window shows only as "window" or "null", and
// Flags is shown in hex.
std::string presentParameters(const D3DPRESENT_PARAMETERS* p) {
    if (!p) {
        return "null";
    }
    return "{BackBufferWidth=" + number(p->BackBufferWidth) +
           ", BackBufferHeight=" + number(p->BackBufferHeight) +
           ", BackBufferFormat=" + name(p->BackBufferFormat) +
           ", BackBufferCount=" + number(p->BackBufferCount) +
           ", MultiSampleType=" + name(p->MultiSampleType) +
           ", MultiSampleQuality=" + number(p->MultiSampleQuality) +
           ", SwapEffect=" + lookup(p->SwapEffect, {NAMED(D3DSWAPEFFECT_DISCARD)}) +
           ", hDeviceWindow=" + window(p->hDeviceWindow) + ", Windowed=" + boolean(p->Windowed) +
           ", EnableAutoDepthStencil=" + boolean(p->EnableAutoDepthStencil) +
           ", AutoDepthStencilFormat=" + name(p->AutoDepthStencilFormat) +
           ", Flags=" + hex(p->Flags) +
           ", FullScreen_RefreshRateInHz=" + number(p->FullScreen_RefreshRateInHz) +
           ", PresentationInterval=" + number(p->PresentationInterval) + "}";
}

} // namespace d3d9::recording::text
