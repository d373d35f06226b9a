/*
 * File operations for the arrangers, each reporting failure as an Error that carries a readable
 * message. moveItem never replaces an existing target. It tries an atomic rename-without-replace
 * first. Where the file system lacks that, it moves a plain file with link and then unlink, and
 * refuses to move a folder. removeItem deletes the item itself, not the target of a link.
 * createFolder also creates missing parents.
 */
#include "plugins/BundleFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/Text.h"

namespace fadewell {
namespace {

std::string moveError(const std::string& from, const std::string& to, int error) {
    return cat("Couldn't move \"", from, "\" to \"", to,
               "\": ", std::generic_category().message(error));
}

}  // namespace

Result<Done> moveItem(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the call fails with EEXIST when something is already at `to`, and
    // nothing is moved.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Done{};
    }
    const int renameError = errno;
    // Only "operation not supported" errors fall through to the fallback; EEXIST and every other
    // error are reported as they are.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != ENOTSUP) {
        return Error{moveError(from, to, renameError)};
    }
    // The file system has no rename-without-replace. A hard link refuses to replace too, but only
    // works for files; a bundle folder cannot be moved safely here.
    struct stat source {};
    // lstat judges a link itself, so a link pointing to a folder is moved as a link.
    if (::lstat(from.c_str(), &source) != 0) {
        return Error{moveError(from, to, errno)};
    }
    if (S_ISDIR(source.st_mode)) {
        return Error{cat("Couldn't move \"", from, "\" to \"", to,
                         "\": this file system cannot move a folder without risking replacing "
                         "what is already there")};
    }
    // link fails with EEXIST when `to` exists, so the fallback does not replace anything either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return Error{moveError(from, to, errno)};
    }
    if (::unlink(from.c_str()) != 0) {
        const int unlinkError = errno;
        ::unlink(to.c_str());  // leave things as they were: only the original name
        return Error{moveError(from, to, unlinkError)};
    }
    return Done{};
}

Result<Done> removeItem(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // symlink_status makes a dangling link count as present. When nothing is there, the message
    // uses ENOENT.
    if (error || !std::filesystem::exists(status)) {
        const int code = error ? error.value() : ENOENT;
        return Error{
            cat("Couldn't remove \"", path, "\": ", std::generic_category().message(code))};
    }
    std::filesystem::remove_all(path, error);
    if (error) {
        return Error{cat("Couldn't remove \"", path, "\": ", error.message())};
    }
    return Done{};
}

Result<Done> createFolder(const std::string& path) {
    std::error_code error;
    // An existing folder is not an error: create_directories then leaves `error` clear.
    std::filesystem::create_directories(path, error);
    if (error) {
        return Error{cat("Couldn't create the folder \"", path, "\": ", error.message())};
    }
    return Done{};
}

}  // namespace fadewell
