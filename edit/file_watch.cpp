/*
 * Watches files through inotify on their folders rather than on the files, so a file renamed over
 * a watched one, as a save through a temporary copy does, is still seen. add registers each folder
 * once and maps its normalized "folder/name" to every spelling of the path it was given. changes
 * drains the non-blocking descriptor and returns each matching path once. If inotify_init1 fails,
 * fd stays negative: add returns false and changes returns an empty list.
 */
#include "edit/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

FileWatch::FileWatch() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
    if (fd >= 0) {
        close(fd);
    }
}

bool FileWatch::add(const std::string& path) {
    if (fd < 0) {
        return false;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return false;
    }
    // Normalizing makes "a/../x.txt" and "x.txt" meet at the same entry, while each spelling is
    // still returned as it was given.
    absolute = absolute.lexically_normal();
    const std::string folder = absolute.parent_path().string();
    const std::string name = absolute.filename().string();
    if (watchedIn.find(folder) == watchedIn.end()) {
        // Written and closed, or renamed into the folder: a file is complete
        // at either, never half-written.
        const int watch = inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (watch < 0) {
            return false;
        }
        folders[watch] = folder;
    }
    watchedIn[folder].insert(name);
    byEntry[folder + "/" + name].push_back(path);
    return true;
}

std::vector<std::string> FileWatch::changes() {
    std::vector<std::string> changed;
    if (fd < 0) {
        return changed;
    }
    std::set<std::string> seen;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // Reads until read returns 0 or fails, which on a non-blocking descriptor means the queue
        // is empty.
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length <= 0) {
            break; // EAGAIN: nothing (more) queued
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each event is its header plus len bytes of name, so the offset advances by both.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders.find(event->wd);
            // Events without a name concern the folder itself, and are skipped along with unknown
            // folders.
            if (folder == folders.end() || event->len == 0) {
                continue;
            }
            const auto entry = byEntry.find(folder->second + "/" + event->name);
            if (entry == byEntry.end()) {
                continue;
            }
            for (const std::string& path : entry->second) {
                // seen reports a path only once per call, even when it was saved twice in between.
                if (seen.insert(path).second) {
                    changed.push_back(path);
                }
            }
        }
    }
    return changed;
}
