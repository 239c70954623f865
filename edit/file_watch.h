// Tells which of a set of files were saved since the last look, through
// inotify: the kernel queues the events, so a look when nothing changed is
// one read() that finds nothing, and no file is stat'ed or read per frame.
// The folders are watched rather than the files, because editors save by
// writing a new file and renaming it over the old one.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class FileWatch {
  public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Starts watching `path` (its folder must exist); false when it cannot.
    bool add(const std::string& path);
    // The watched paths (as given to add) written or renamed into place since
    // the last call, each once. Never blocks.
    std::vector<std::string> changes();

    bool working() const { return fd >= 0; }

  private:
    int fd = -1;
    std::map<int, std::string> folders;                      // watch descriptor -> folder
    std::map<std::string, std::set<std::string>> watchedIn;  // folder -> file names
    std::map<std::string, std::vector<std::string>> byEntry; // folder/name -> paths as given
};
