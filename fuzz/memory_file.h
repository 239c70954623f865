// A file that lives in memory, for loaders that only take a path: each input
// replaces its contents and the loader opens it as /proc/self/fd/N.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents with the bytes; the path stays the same.
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
            std::perror("memory file");
            std::abort();
        }
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written <= 0) {
                std::perror("memory file");
                std::abort();
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return path_;
    }

    const std::string& path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

// A broken invariant: libFuzzer records the input that led here.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

} // namespace fuzz
