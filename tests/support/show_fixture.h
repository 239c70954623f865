// A recording device standing in for the show's device, a render area of
// 1024 x 576 on a 1024 x 768 screen, and small effect files with the names,
// parameters and pass counts the drawing code expects.
#pragma once

#include "d3d9_api.h"
#include "gfx/display.h"
#include "recording.h"
#include "resources/effect_stack.h"
#include "resources/texture_stack.h"
#include "win32_ext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace show_test {

// An effect declaring `parameters` (one per line, e.g. "float alpha;") with
// `passes` passes that assign no render state.
inline std::string effectSource(const std::vector<std::string>& parameters, int passes) {
    std::ostringstream text;
    for (const auto& parameter : parameters) {
        text << parameter << "\n";
    }
    text << "vertexshader VS { void main() { gl_Position = vec4(0.0); } }\n"
            "pixelshader PS { void main() {} }\n"
            "technique Main {\n";
    for (int pass = 0; pass < passes; ++pass) {
        text << "    pass P" << pass << " { VertexShader = VS; PixelShader = PS; }\n";
    }
    text << "}\n";
    return text.str();
}

template <class Resource> void emptyStack(NamedStack<Resource>& stack) {
    for (auto*& resource : stack.resources) {
        if (resource) {
            resource->Release();
        }
    }
    stack.names.clear();
    stack.resources.clear();
    stack.currentName = nullptr;
}

class ShowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("zestro_show_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);

        displaySettings = DisplaySettings{};
        displaySettings.screenWidth = 1024;
        displaySettings.screenHeight = 768;
        displaySettings.refreshRate = 60;
        displaySettings.fullscreen = true;
        displaySettings.ratio = 4.0f / 3.0f;
        displaySettings.ms = static_cast<D3DMULTISAMPLE_TYPE>(2);
        displaySettings.renderWidth = 1024;
        displaySettings.renderHeight = 576;
        displaySettings.offset = 96;

        device = d3d9::recording::createDevice(recorder, 1024, 768);
        win32::setMessageBoxSink([this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        });
    }

    void TearDown() override {
        emptyStack(sceneEffects);
        emptyStack(filterEffects);
        emptyStack(textures);
        win32::setMessageBoxSink(nullptr);
        device->Release();
        device = nullptr;
        std::filesystem::remove_all(dir);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Loads one effect into `stack` under `name` from a file named after it.
    void addEffect(EffectStack& stack, const char* name, const std::vector<std::string>& parameters,
                   int passes) {
        paths.push_back(write(std::string(name) + ".fx", effectSource(parameters, passes)));
        const char* list[] = {paths.back().c_str(), name, nullptr};
        stack.load(list);
    }

    // A tiny PNG-looking file is enough for the recording device.
    void addTexture(const char* name) {
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0", 29);
        paths.push_back(write(std::string(name) + ".png", png));
        const char* list[] = {paths.back().c_str(), name, nullptr};
        textures.load(list);
    }

    d3d9::recording::Recorder recorder;
    std::vector<std::string> boxes;
    std::filesystem::path dir;
    std::vector<std::string> paths;
};

} // namespace show_test
