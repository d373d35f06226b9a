/*
 * Answers whether a process of the current user with a given name is running by scanning the
 * numeric entries of a proc directory. For each such process owned by the caller's real uid, it
 * reads the exe link and the cmdline and comm files. A process matches when the executable's base
 * name, argv[0]'s base name or comm equals the name exactly.
 */
#include "platform/linux/ProcRunningApplications.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

namespace fadewell {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isPid(std::string_view entry) {
    if (entry.empty()) {
        return false;
    }
    for (const char c : entry) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The whole of a small /proc file; nullopt when it cannot be read (the process went away, or
// it belongs to someone we may not look at).
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(got));
        if (contents.size() > 64 * 1024) {
            // Reading stops after the first chunk that takes the total past 64 KiB, so a very long
            // command line costs at most one extra buffer.
            break;  // argv[0] is at the start; nothing further is needed
        }
    }
    ::close(fd);
    return contents;
}

std::optional<std::string> readLink(const std::string& path) {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating NUL, so the returned length bounds the string. A target longer
    // than the buffer comes back cut to the buffer's size.
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Whether the process in `dir` goes by `name`; nullopt when any of its files cannot be read.
std::optional<bool> processMatches(const std::string& dir, const std::string& name) {
    const auto exe = readLink(dir + "/exe");
    const auto cmdline = readSmallFile(dir + "/cmdline");
    auto comm = readSmallFile(dir + "/comm");
    // A process whose exe link cannot be read, such as a kernel thread or one that has already
    // exited, counts as unknown, and the caller skips it.
    if (!exe || !cmdline || !comm) {
        return std::nullopt;
    }
    std::string_view exeName = baseName(*exe);
    constexpr std::string_view deleted = " (deleted)";
    // The kernel appends this marker when the running executable has been removed or replaced.
    if (exeName.ends_with(deleted)) {
        exeName.remove_suffix(deleted.size());
    }
    const std::string_view argv0 = std::string_view(cmdline->c_str());  // up to the first NUL
    if (!comm->empty() && comm->back() == '\n') {
        comm->pop_back();
    }
    return exeName == name || (!argv0.empty() && baseName(argv0) == name) || *comm == name;
}

}  // namespace

ProcRunningApplications::ProcRunningApplications(std::string procRoot)
    : procRoot_(std::move(procRoot)) {}

bool ProcRunningApplications::isRunning(const std::string& name) {
    const std::unique_ptr<DIR, DirCloser> proc(::opendir(procRoot_.c_str()));
    if (!proc) {
        return false;
    }
    const uid_t user = ::getuid();
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isPid(entry->d_name)) {
            continue;
        }
        const std::string dir = procRoot_ + "/" + entry->d_name;
        struct stat info {};
        // The owner comes from the directory's stat, so other users' processes are skipped before
        // any of their files are opened.
        if (::stat(dir.c_str(), &info) != 0 || info.st_uid != user) {
            continue;
        }
        if (processMatches(dir, name).value_or(false)) {
            return true;
        }
    }
    return false;
}

}  // namespace fadewell
