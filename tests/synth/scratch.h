// A fresh directory per test, removed afterwards, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class SynthScratch {
  public:
    SynthScratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id plus the suite and test name keep concurrent runs and different tests out
        // of each other's directory.
        std::string name = "zestro_synth_" + std::to_string(::getpid());
        if (info) {
            name += std::string("_") + info->test_suite_name() + "_" + info->name();
        }
        // Parameterized suites and tests carry '/' in their names, which would otherwise create
        // nested directories.
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir = std::filesystem::temp_directory_path() / name;
        // Clears whatever an earlier run with the same name left behind before creating the
        // directory afresh.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~SynthScratch() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(dir, ec);
    }
    SynthScratch(const SynthScratch&) = delete;
    SynthScratch& operator=(const SynthScratch&) = delete;

    std::string file(const std::string& name) const { return (dir / name).string(); }

  private:
    std::filesystem::path dir;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
