// Tests that a file put in place by a rename reaches the disk with its name: this header replaces
// fsync for the test binary that includes it (include it from one file of a binary only) and
// records, for each fsync of a directory, the directory's inode and the inode a watched path
// names at that moment. The call then goes on to the C library's fsync.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Kestrune::testing {

struct FsyncLog {
    std::mutex mutex;
    std::string watched;
    std::vector<std::pair<ino_t, ino_t>> directoryCalls;  // directory inode, watched file's inode
};

inline FsyncLog& fsyncLog() {
    static FsyncLog log;
    return log;
}

// Watches path from construction: synced() tells whether, since then, dir was synced at a moment
// path already named the file it names now (the rename had happened and was flushed after it).
class DirectorySyncWatch {
public:
    explicit DirectorySyncWatch(std::filesystem::path path) : m_path(std::move(path)) {
        const std::lock_guard lock(fsyncLog().mutex);
        fsyncLog().watched = m_path.string();
        fsyncLog().directoryCalls.clear();
    }
    ~DirectorySyncWatch() {
        const std::lock_guard lock(fsyncLog().mutex);
        fsyncLog().watched.clear();
    }
    DirectorySyncWatch(const DirectorySyncWatch&) = delete;
    DirectorySyncWatch& operator=(const DirectorySyncWatch&) = delete;

    bool synced(const std::filesystem::path& dir) const {
        struct stat file {};
        struct stat directory {};
        if (::stat(m_path.c_str(), &file) != 0 || ::stat(dir.c_str(), &directory) != 0) return false;
        const std::lock_guard lock(fsyncLog().mutex);
        const auto& calls = fsyncLog().directoryCalls;
        return std::find(calls.begin(), calls.end(), std::make_pair(directory.st_ino, file.st_ino)) != calls.end();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace Kestrune::testing

extern "C" int fsync(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        Kestrune::testing::FsyncLog& log = Kestrune::testing::fsyncLog();
        const std::lock_guard lock(log.mutex);
        struct stat watched {};
        const bool exists = !log.watched.empty() && ::stat(log.watched.c_str(), &watched) == 0;
        log.directoryCalls.emplace_back(status.st_ino, exists ? watched.st_ino : 0);
    }
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
