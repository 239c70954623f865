// A fresh directory per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id plus the suite and test name keeps parallel runs and separate tests in
        // separate directories.
        std::string name = "zestro_sync_" + std::to_string(::getpid());
        if (info) {
            name += std::string("_") + info->test_suite_name() + "_" + info->name();
        }
        // Parameterized gtest names contain '/', which would otherwise make nested directories.
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir = std::filesystem::temp_directory_path() / name;
        // Clears anything left from an earlier run under the same name before starting fresh.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, so the destructor cannot
        // throw.
        std::filesystem::remove_all(dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    // Only joins the name onto the directory. Nothing is created.
    std::string file(const std::string& name) const { return (dir / name).string(); }

  private:
    std::filesystem::path dir;
};

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
