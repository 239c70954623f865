// Runs the content generators into scratch directories and reads back what
// they wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace content_test {

// A directory of its own for one test, removed afterwards.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& label) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "zestro_content_" + std::to_string(::getpid()) + "_" + label;
        if (info) {
            name += std::string("_") + info->name();
        }
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

// Exit status of a tool run with `arguments` (already quoted), its output
// thrown away; -1 when it did not exit normally.
inline int runTool(const std::string& tool, const std::string& arguments) {
    const std::string command = "'" + tool + "' " + arguments + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under `root`, by path relative to it.
inline std::map<std::string, std::vector<std::uint8_t>>
readTree(const std::filesystem::path& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).string()] = readBytes(entry.path());
        }
    }
    return files;
}

// The paths of a (path, name, ..., null) list as the show loads it.
inline std::vector<std::string> listedPaths(const char* const* list) {
    std::vector<std::string> paths;
    for (int i = 0; list[i]; i += 2) {
        paths.push_back(list[i]);
    }
    return paths;
}

} // namespace content_test
