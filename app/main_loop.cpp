/*
 * Turns the sync tracks' values at a row into one frame: the camera, one scene part, one post
 * filter over the main target's texture, and an optional gradient overlay. runShow loops over
 * drawFrame, which calls drawRow, which calls frameChoice and then the part, filter and overlay.
 * After each Present it reads the frame time, prints the frame rate, lets the automatic quality
 * judge the frame, and checks the end conditions. display.frameClock is shared by reportFrameRate
 * and adaptQuality, so the frame time must be read before either marks it. primeShow draws one
 * frame of each distinct look before the music starts.
 */
#include "app/main_loop.h"

#include "app/quality.h"

#include "bass.h"
#include "geometry/grid.h"
#include "gfx/render_state.h"
#include "post/blur_chains.h"
#include "post/filters.h"
#include "post/render_texture.h"
#include "resources/effect_stack.h"
#include "resources/texture_stack.h"
#include "resources/transform.h"
#include "scenes/scenes.h"

#include <array>
#include <cstdio>
#include <optional>
#include <set>

// The TrackIndex enumerators below index the tracks array by position, so each name here must sit
// at its enumerator's position (part is 0, smile is 22); the 23 names fill showTrackCount.
const char* const showTrackNames[showTrackCount] = {
    "0_part",     "0_filter", "0_fp",     "0_fp2",   "0_fade",    "0_flash",
    "0_gradient", "1_cam.x",  "1_cam.y",  "1_cam.z", "1_cam.fov", "1_cam.rot",
    "1_view.x",   "1_view.y", "1_view.z", "2_st1",   "2_st2",     "2_st3",
    "2_st4",      "2_st5",    "2_st6",    "2_st7",   "3_smile",
};

// Counts the calls to reportFrameRate; every 100th call prints a line.
int frameCounter = 0;

namespace {

// Positions in showTrackNames and in the tracks array, from 0 to 22.
enum TrackIndex {
    part,
    filter,
    fp,
    fp2,
    fade,
    flash,
    gradient,
    camX,
    camY,
    camZ,
    camFov,
    camRot,
    viewX,
    viewY,
    viewZ,
    st1,
    st2,
    st3,
    st4,
    st5,
    st6,
    st7,
    smile,
};

// One pass of the "texture" effect over a quad, straight into the back buffer.
void overlayPass(const char* textureName, const char* floatName1, float value1,
                 const char* floatName2, float value2, unsigned pass, Mesh& quad) {
    // When the "texture" effect or the named picture is missing, nothing is drawn, but the
    // caller's blend state has already been set.
    sceneEffects.select("texture");
    ID3DXEffect* effect = sceneEffects.current();
    if (!effect) {
        return;
    }
    // Without its picture the pass is left out.
    IDirect3DTexture9* texture = textures.find(textureName);
    if (!texture) {
        return;
    }
    // The quad is placed in an 800 by 450 unit space whatever the render size, so only the pixel
    // count changes with quality.
    D3DXMATRIX projection = orthoMatrix(800, 450);
    effect->SetMatrix("matWorldViewProjection", &projection);
    effect->SetTexture("tex0", texture);
    effect->SetFloat(floatName1, value1);
    // A null second name sets only the first float; blueFilterPass uses this.
    if (floatName2) {
        effect->SetFloat(floatName2, value2);
    }
    sceneEffects.begin(pass);
    quad.draw();
    sceneEffects.end();
}

void blueFilterPass() {
    // Ordinary alpha blending; with alpha 1.0 the filter picture's own alpha decides how much
    // shows through.
    setBlend(true, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    overlayPass("bluefilter", "alpha", 1.0f, nullptr, 0, 0, fixedQuad);
}

} // namespace

// Brackets its passes in a scene of its own. flashPrime inverts the clamped flash, so a flash of
// 0.25 gives 0.75; fade is clamped to 0..1. Overlay 1 draws two gradients and the blue filter, 2
// draws only the blue filter, and 3 draws one gradient scaled by smile and st7 and then the blue
// filter; any other value draws nothing.
void drawGradientOverlay(int overlay, float row, Track* const tracks[]) {
    auto value = [&](int index) { return tracks[index]->getValue(row); };
    float flashPrime = 1.0f - clampRange(value(flash), 0.0f, 1.0f);
    float fadePrime = clampRange(value(fade), 0.0f, 1.0f);
    device->BeginScene();
    switch (overlay) {
    case 1:
        setBlend(true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_DESTCOLOR);
        setCullAndDepth(D3DCULL_NONE, false);
        overlayPass("grad4", "inv", value(st7) * flashPrime, "fade", fadePrime, 6, renderQuad);
        setBlend(true, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVDESTCOLOR);
        setCullAndDepth(D3DCULL_NONE, false);
        overlayPass("grad2", "inv", flashPrime, "fade", fadePrime, 6, renderQuad);
        blueFilterPass();
        break;
    case 2:
        blueFilterPass();
        break;
    case 3:
        setBlend(true, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR);
        setCullAndDepth(D3DCULL_NONE, false);
        overlayPass("grad2", "inv", value(smile), "fade", value(st7) * fadePrime, 6, fixedQuad);
        blueFilterPass();
        break;
    default:
        break;
    }
    device->EndScene();
}

// Any value outside 1..5, including the 0 that frameChoice gives as its fallback, clears the scene
// instead of drawing a part. camRot is passed to the boxes as 0 or 1 through selectCase, with 0 as
// the fallback.
void runPart(int value, float time, float row, Track* const tracks[]) {
    auto v = [&](int index) { return tracks[index]->getValue(row); };
    switch (value) {
    case 1:
        drawBoxesScene(time, v(flash), v(st1), v(st2), selectCase(v(camRot), 0, 1, 0), v(fade),
                       v(st3), v(st4), v(st5), v(st6), true);
        break;
    case 2:
        drawBumpGridScene(time, v(st1));
        break;
    case 3:
        drawParticleScene(time, v(flash), v(st1));
        break;
    case 4:
        drawCreditsScene(time, v(smile));
        break;
    case 5:
        drawLitSphereScene(time);
        break;
    default:
        clearScene();
        break;
    }
}

// Each filter reads the main target's texture, so the part must have been drawn before this runs.
// The fp track is every filter's parameter, and filter 5 also reads fp2; 0 and every unlisted
// value use the default filter.
void runFilter(int value, float row, Track* const tracks[]) {
    IDirect3DTexture9* source = mainTarget.texture;
    float p = tracks[fp]->getValue(row);
    switch (value) {
    case 1:
        gaussianFilter(p, true, source);
        break;
    case 2:
        edgeFilter(p, true, source);
        break;
    case 3:
        blurChain3(p, true, source, nullptr);
        break;
    case 4:
        blurChain4(p, true, source);
        break;
    case 5:
        blurChain5(p, tracks[fp2]->getValue(row), true, source);
        break;
    case 6:
        blurChain6(p, true, source);
        break;
    default:
        defaultFilter(true, source);
        break;
    }
}

void adaptQuality(AutoQuality& autoQuality, double frameSeconds, D3D9Display& display) {
    // The step from before the frame tells a step down (a larger index, so a smaller picture) from
    // a step up.
    int before = autoQuality.step();
    std::optional<QualityDecision> decision = autoQuality.addFrame(frameSeconds);
    // addFrame only answers when a completed window changes the step, so most frames stop here.
    if (!decision) {
        return;
    }
    // These are default rules, used only for the numbers printed; they match the controller
    // because runShow builds it with the defaults.
    const AutoQualityRules rules;
    float scale = qualitySteps[decision->step].scale;
    bool lower = decision->step > before;
    std::printf("quality: auto %s to %s, rendering %s: median frame %.1f ms over %zu frames, "
                "%s %.1f ms\n",
                lower ? "steps down" : "steps up", qualitySteps[decision->step].name,
                describeScale(scale).c_str(), decision->median * 1000.0, decision->frames,
                lower ? "above the budget of" : "room for the next step within",
                (lower ? rules.budgetSeconds : rules.raiseSeconds) * 1000.0);
    std::fflush(stdout);
    // Re-creates the back buffer and render textures at the new scale between frames.
    applyRenderScale(display, scale);
    // The frame that re-created the targets is not one of the show's.
    display.frameClock.mark();
}

void reportFrameRate(D3D9Display& display) {
    ++frameCounter;
    if (frameCounter % 100 == 0) {
        // Both readings come from the same mark, taken back to back, so the fps printed is that of
        // the last frame alone, not an average over the 100.
        float e1 = display.frameClock.elapsed();
        float e2 = display.frameClock.elapsed();
        std::printf("fps = %f  time = %f\n", 1.0 / static_cast<double>(e2),
                    static_cast<double>(e1));
    }
    // Restarts the clock for the next frame; runShow must read the frame time before this call.
    display.frameClock.mark();
}

// Part values outside 1..5 give 0, filter values outside 0..6 give 0, and overlay values outside
// 1..3 give 0; for example, a part track at 7 gives the green clear.
FrameChoice frameChoice(float row, Track* const tracks[showTrackCount]) {
    auto value = [&](int index) { return tracks[index]->getValue(row); };
    // Outside its table (NaN and infinities included) each selection takes
    // the table's fallback: the green clear, the default filter, no overlay.
    return {selectCase(value(part), 1, 5, 0), selectCase(value(filter), 0, 6, 0),
            selectCase(value(gradient), 1, 3, 0)};
}

namespace {

// The camera, part, filter and overlay of the frame at `row`.
void drawRow(float row, float time, Track* const tracks[showTrackCount]) {
    auto value = [&](int index) { return tracks[index]->getValue(row); };
    // The camera is set before the part so the scene draws with this row's view.
    camera.setCamera(value(camX), value(camY), value(camZ), value(viewX), value(viewY),
                     value(viewZ), value(camFov));
    const FrameChoice choice = frameChoice(row, tracks);
    runPart(choice.part, time, row, tracks);
    runFilter(choice.filter, row, tracks);
    // drawGradientOverlay is called only for overlays 1 to 3.
    if (choice.overlay != 0) {
        drawGradientOverlay(choice.overlay, row, tracks);
    }
}

} // namespace

// The sync device is updated with the row before drawing, so the tracks read this row's values.
// The frame is still drawn when update returns false; the caller presents it and then stops. Parts
// get the music position in seconds, while the tracks are read by row.
bool drawFrame(BassTimer& timer, sync::Device& syncDevice, Track* const tracks[showTrackCount]) {
    float row = timer.getRow();
    bool goOn = syncDevice.update(row);
    drawRow(row, timer.getPositionSeconds(), tracks);
    return goOn;
}

// Steps through whole rows from 0; a negative lastRow gives no rows. For example, if rows 0 to 9
// show part 1 with filter 0 and row 10 switches to filter 2, the result is {0, 10}. The st5 and
// st6 flags count only while the boxes are the part; for any other part they are 0, so they add no
// new looks.
std::vector<float> firstRowsOfEachLook(Track* const tracks[showTrackCount], float lastRow) {
    std::set<std::array<int, 5>> seen;
    std::vector<float> rows;
    for (float row = 0; row <= lastRow; row += 1.0f) {
        auto value = [&](int index) { return tracks[index]->getValue(row); };
        const FrameChoice choice = frameChoice(row, tracks);
        // The boxes draw their two pictures only below 100.
        const bool boxes = choice.part == 1;
        const std::array<int, 5> look = {choice.part, choice.filter, choice.overlay,
                                         boxes && value(st5) < 100.0f,
                                         boxes && value(st6) < 100.0f};
        // insert's second member is true only the first time a look is seen, which keeps the rows
        // in show order.
        if (seen.insert(look).second) {
            rows.push_back(row);
        }
    }
    return rows;
}

void primeShow(Track* const tracks[showTrackCount], float rowRate, float lastRow) {
    for (float row : firstRowsOfEachLook(tracks, lastRow)) {
        // row / rowRate turns the row into the seconds the parts expect; nothing is presented, so
        // these frames never reach the screen.
        drawRow(row, row / rowRate, tracks);
    }
    // Presenting has first-use work of its own; a black frame, as the
    // window shows before the show, takes it.
    device->BeginScene();
    device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    device->EndScene();
    device->Present(NULL, NULL, NULL, NULL);
}

bool pumpMessages() {
    bool quit = false;
    MSG message;
    // Drains the whole queue, even after a quit message, so no messages are left waiting for the
    // next frame.
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (message.message == WM_QUIT ||
            (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE)) {
            quit = true;
        }
    }
    return quit;
}

void runShow(BassTimer& timer, sync::Device& syncDevice, Track* const tracks[showTrackCount],
             D3D9Display& display) {
    // Created only for Quality::Auto, at the start step for the current render size; for fixed
    // qualities the render size never changes here.
    std::optional<AutoQuality> autoQuality;
    if (qualityChoice == Quality::Auto) {
        autoQuality.emplace(
            qualityStep(Quality::Auto, displaySettings.renderWidth, displaySettings.renderHeight));
    }
    bool done = false;
    // Each way of ending only sets done, so the current iteration always finishes: the frame is
    // presented and the messages are pumped.
    while (!done) {
        if (!drawFrame(timer, syncDevice, tracks)) {
            done = true;
        }
        device->Present(NULL, NULL, NULL, NULL);
        // Read before reportFrameRate marks the clock; after the mark it would measure almost
        // nothing.
        float frameSeconds = display.frameClock.elapsed();
        reportFrameRate(display);
        if (autoQuality) {
            adaptQuality(*autoQuality, frameSeconds, display);
        }
        BASS_Update();
        // Stops 0.05 s before the music's reported length instead of waiting for its very end.
        if (timer.getPositionSeconds() > timer.getLengthSeconds() - 0.05f) {
            done = true;
        }
        if (pumpMessages()) {
            done = true;
        }
    }
}
