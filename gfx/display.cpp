/*
 * Creates the Direct3D object when a D3D9Display is constructed, then openWindow makes a
 * borderless popup at the screen size and passes it to createDevice, which builds the global
 * device and attaches a depth surface of the same size. setRenderScale later resets the device to
 * a scaled back buffer and attaches a depth surface sized to match. release drops the depth
 * surface, then the device, then the Direct3D object, and clears each pointer. FrameClock measures
 * seconds since its last mark using the performance counter.
 */
#include "gfx/display.h"

DisplaySettings displaySettings;
IDirect3D9* direct3D = nullptr;
IDirect3DDevice9* device = nullptr;

void FrameClock::init() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Stores the reciprocal so elapsed can multiply tick counts: at 10,000,000 ticks per second,
    // 5,000,000 ticks give 0.5 s.
    secondsPerTick = 1.0 / static_cast<double>(frequency.QuadPart);
    mark();
}

float FrameClock::elapsed() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<float>(static_cast<double>(now.QuadPart - start) * secondsPerTick);
}

void FrameClock::mark() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    start = now.QuadPart;
}

D3D9Display::D3D9Display() {
    frameClock.init();
    depthSurface = nullptr;
    // After a failure direct3D stays null, and createDevice then refuses with a message box.
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D) {
        MessageBoxA(NULL, "Failed Direct3DCreate9(SDK_VERSION)", "D3D9Init", MB_ICONWARNING);
    }
}

bool D3D9Display::openWindow() {
    HWND window = CreateWindowExA(0, "static", "BIG", WS_POPUP | WS_VISIBLE, 0, 0,
                                  static_cast<int>(displaySettings.screenWidth),
                                  static_cast<int>(displaySettings.screenHeight), NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
    if (displaySettings.fullscreen) {
        ShowCursor(FALSE);
    }
    if (!window) {
        MessageBoxA(NULL, "CreateWindowEx()", "ERROR", MB_ICONWARNING);
        return false;
    }
    return createDevice(window);
}

namespace {

// There is no automatic depth stencil here, because attachDepthSurface creates one at the same
// size. Windowed mode is the inverse of the fullscreen setting.
D3DPRESENT_PARAMETERS presentParameters(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 3;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = NULL;
    parameters.Windowed = displaySettings.fullscreen ? FALSE : TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return parameters;
}

} // namespace

// A scale of exactly 1 returns the side untouched. 1920 at 0.5 gives 960, while 3 at 0.2 gives
// 0.6, which truncates to 0 and is raised to 1.
std::uint32_t scaledSide(std::uint32_t side, float scale) {
    if (scale == 1.0f) {
        return side;
    }
    auto scaled = static_cast<std::uint32_t>(static_cast<float>(side) * scale);
    return scaled > 0 ? scaled : 1;
}

bool D3D9Display::createDevice(HWND window) {
    if (!direct3D) {
        MessageBoxA(NULL, "CreateDevice", "Error::D3D9Init", MB_OK);
        return false;
    }
    D3DPRESENT_PARAMETERS parameters =
        presentParameters(displaySettings.screenWidth, displaySettings.screenHeight);

    D3DCAPS9 caps{};
    direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Without hardware transform and lighting, the device falls back to software vertex processing
    // after a warning, and creation goes on.
    if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        MessageBoxA(NULL, "No D3DDEVCAPS_HWTRANSFORMANDLIGHT (May Run Slow)", "D3D9CAPS", MB_OK);
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviour,
                                      &parameters, &device))) {
        MessageBoxA(NULL, "CreateDevice", "Error::D3D9Init", MB_OK);
        return false;
    }
    return attachDepthSurface(displaySettings.screenWidth, displaySettings.screenHeight);
}

bool D3D9Display::attachDepthSurface(UINT width, UINT height) {
    if (FAILED(device->CreateDepthStencilSurface(width, height, D3DFMT_D24X8, D3DMULTISAMPLE_NONE,
                                                 0, TRUE, &depthSurface, NULL))) {
        MessageBoxA(NULL, "CreateDepthStencilSurface", "Error::D3D9Init", MB_OK);
        return false;
    }
    if (FAILED(device->SetDepthStencilSurface(depthSurface))) {
        MessageBoxA(NULL, "SetDepthStencilSurface", "Error::D3D9Init", MB_OK);
        return false;
    }
    return true;
}

bool D3D9Display::setRenderScale(float scale) {
    // The scale is recorded even when there is no device yet and the call returns false.
    displaySettings.scale = scale;
    if (!device) {
        return false;
    }
    UINT width = scaledSide(displaySettings.screenWidth, scale);
    UINT height = scaledSide(displaySettings.screenHeight, scale);
    // Direct3D 9's Reset fails while default-pool resources such as this surface are still held,
    // so it is released first.
    if (depthSurface) {
        depthSurface->Release();
        depthSurface = nullptr;
    }
    D3DPRESENT_PARAMETERS parameters = presentParameters(width, height);
    if (FAILED(device->Reset(&parameters))) {
        MessageBoxA(NULL, "Reset", "Error::D3D9Init", MB_OK);
        return false;
    }
    // If Reset fails, depthSurface is left null.
    return attachDepthSurface(width, height);
}

void D3D9Display::release() {
    // The order goes from dependent objects to their creators: the surface belongs to the device,
    // and the device to the Direct3D object.
    if (depthSurface) {
        depthSurface->Release();
        depthSurface = nullptr;
    }
    if (device) {
        device->Release();
        device = nullptr;
    }
    if (direct3D) {
        direct3D->Release();
        direct3D = nullptr;
    }
}
