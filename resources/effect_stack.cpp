/*
 * Holds the compiled effects of the scene and filter stacks. load compiles each (path, name) pair
 * of a list and appends the effect under its name. begin and end then find an effect by name, or
 * by the stack's currentName when none is given, and bracket one pass of it. The destructor
 * releases every effect still held.
 */
#include "resources/effect_stack.h"

#include "gfx/display.h"
#include "resources/error_report.h"

#include <cstdio>

EffectStack sceneEffects;
EffectStack filterEffects;

const char* const sceneEffectList[] = {
    "vellumir/shaders/particle.fx",
    "partikkel",
    "DefaultShaders/texture.fx",
    "texture",
    "vellumir/shaders/sky.fx",
    "sky",
    "vellumir/shaders/bumpgrid.fx",
    "bumpgrid",
    "vellumir/shaders/colordiffuse.fx",
    "colordiffuse",
    "vellumir/shaders/exprimental.fx",
    "crack",
    "vellumir/shaders/killer.fx",
    "torvik",
    nullptr,
};

EffectStack::~EffectStack() {
    // Each slot is set to null after its release, so no effect is released twice.
    for (auto*& effect : resources) {
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
    }
}

void EffectStack::load(const char* const* list) {
    walkResourceList(
        list, "Check Your Effect ParamenterList\n", [this](const char* path, const char* name) {
            ID3DXEffect* effect = nullptr;
            ID3DXBuffer* errors = nullptr;
            HRESULT result = D3DXCreateEffectFromFileA(device, path, NULL, NULL, D3DXSHADER_DEBUG,
                                                       NULL, &effect, &errors);
            if (FAILED(result)) {
                // When the effect compiler left messages, they become the box's text; otherwise a
                // fixed sentence is shown. The caption is cut to fit 164 characters.
                char caption[164];
                formatMessage(caption, sizeof caption, "Shader Compilation Error In [%s]", path);
                const char* text = "the effect could not be created";
                if (errors && errors->GetBufferPointer()) {
                    text = static_cast<const char*>(errors->GetBufferPointer());
                }
                MessageBoxA(NULL, text, caption, MB_OK);
                if (errors) {
                    errors->Release();
                }
                return false;
            }
            // The error buffer can hold warnings even when compilation succeeds, so it is released
            // on both paths.
            if (errors) {
                errors->Release();
            }
            append(name, effect);
            return true;
        });
}

void EffectStack::begin(unsigned pass, const char* name) {
    if (!name) {
        name = currentName;
    }
    if (!name) {
        MessageBoxA(NULL, "CurrentRef & Ref == NULL", "Effect", MB_OK);
        return;
    }
    ID3DXEffect* effect = find(name);
    if (!effect) {
        return;
    }
    char text[64];
    if (!effect->GetCurrentTechnique()) {
        formatMessage(text, sizeof text, "Begin[Ref == %s] Doesn't Have An Current Technique",
                      name);
        MessageBoxA(NULL, text, "Effect->Begin", MB_OK);
        return;
    }
    // Begin reports how many passes the current technique has, and pass must be below that count.
    // A one-pass effect accepts pass 0 and rejects pass 1.
    UINT passes = 0;
    effect->Begin(&passes, 0);
    if (!(pass < passes)) {
        formatMessage(text, sizeof text,
                      "Effect[%s] -  has MaxPasses[%d] and cannot use Pass[%d]\n", name,
                      static_cast<int>(passes), static_cast<int>(pass));
        MessageBoxA(NULL, text, "Effect Error [Begin]", MB_OK);
        return;
    }
    effect->BeginPass(pass);
}

void EffectStack::end(const char* name) {
    if (!name) {
        name = currentName;
    }
    if (!name) {
        MessageBoxA(NULL, "CurrentRef & Ref == NULL", "Effect", MB_OK);
        return;
    }
    ID3DXEffect* effect = find(name);
    if (!effect) {
        return;
    }
    // Ends the pass and then the effect, the reverse of the order begin used.
    effect->EndPass();
    effect->End();
}
