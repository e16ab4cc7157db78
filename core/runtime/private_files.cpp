/*
 * Creates or narrows folders and files so that their final mode is set by an explicit chmod and
 * not left to the umask. The two make functions create first, then set the mode, and turn errno
 * into an exception. The tighten function works on what already exists and only logs, so its
 * caller carries on.
 */
#include "core/runtime/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/runtime/log.h"

namespace kestrel::runtime {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

// Reads errno, so nothing that can change it may run between the failing call and this one.
[[noreturn]] void fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

}  // namespace

void makePrivateDir(const fs::path& dir) {
  if (dir.has_parent_path() && dir.parent_path() != dir) fs::create_directories(dir.parent_path());
  // Made closed from the start, so there is no moment in which it is open.
  if (::mkdir(dir.c_str(), kDirMode) != 0) {
    if (errno != EEXIST) fail("cannot make folder", dir);
    // EEXIST also comes back when a plain file has the name. The check may itself change errno, so
    // ENOTDIR is set by hand before reporting.
    if (!fs::is_directory(dir)) {
      errno = ENOTDIR;
      fail("cannot make folder", dir);
    }
  }
  if (::chmod(dir.c_str(), kDirMode) != 0) fail("cannot close folder", dir);
}

void makePrivateFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) fail("cannot make file", file);
  // The umask may have taken bits from a new file, and an old one may be open to all.
  const int changed = ::fchmod(fd, kFileMode);
  // close() may overwrite errno; the value from fchmod() is put back for fail().
  const int error = errno;
  ::close(fd);
  errno = error;
  if (changed != 0) fail("cannot close file", file);
}

void tightenPrivateDir(const fs::path& dir) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder stops here, as a missing path
  // does.
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
  if (::chmod(dir.c_str(), kDirMode) != 0)
    logLine("files", "cannot close folder " + dir.string() + ": " + std::strerror(errno));
  fs::directory_iterator entry(dir, ec);
  for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
    std::error_code kind;
    if (!fs::is_regular_file(entry->symlink_status(kind))) continue;
    if (::chmod(entry->path().c_str(), kFileMode) != 0)
      logLine("files", "cannot close file " + entry->path().string() + ": " + std::strerror(errno));
  }
  if (ec) logLine("files", "cannot list " + dir.string() + ": " + ec.message());
}

}  // namespace kestrel::runtime
