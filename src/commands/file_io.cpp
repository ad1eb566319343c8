#include "commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "commands/unique_fd.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

// The system calls take the path as a C string, which ends at the first NUL: a path
// holding one would name another file, so it is refused before any call.
Result<void> check_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return error("path contains a NUL character");
  return {};
}

// The file a save writes: `path` with the symbolic links at its end followed, so that
// saving through a link replaces what it points to and the link stays a link.
Result<std::filesystem::path> follow_links(std::filesystem::path path) {
  constexpr int max_links = 40;  // as the kernel allows in one lookup
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (links == max_links) return error(system_reason(ELOOP));
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return error(system_reason(ec.value()));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

// A new file in `folder` with a short random name, so that it fits beside a file whose
// name is already near the 255-byte limit. On failure the descriptor is -1 and errno
// tells why.
UniqueFd create_temp_file(const std::filesystem::path& folder, mode_t mode, std::filesystem::path& name) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string file = ".velunda-";
    for (int k = 0; k < 8; ++k) file.push_back(letters[random() % letters.size()]);
    name = folder / file;
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

// Truncates and rewrites the file itself: for a file with several names, or one in a
// folder where no new file can be made. A failure midway leaves the file damaged, which
// is why this is only the fallback.
Result<void> write_in_place(const std::filesystem::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return error(system_reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return error(system_reason(errno));
  if (!S_ISREG(st.st_mode)) return error("not a regular file");
  if (::ftruncate(fd.get(), 0) != 0) return error(system_reason(errno));
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0) return error(system_reason(errno));
  if (fd.close() != 0) return error(system_reason(errno));
  return {};
}

}  // namespace

Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(system_reason(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string system_reason(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> read_file(const std::filesystem::path& path, bool require_utf8) {
  if (auto checked = check_path(path); !checked) return checked.take_error();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return error(system_reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return error(system_reason(errno));
  if (S_ISDIR(st.st_mode)) return error(system_reason(EISDIR));
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(system_reason(errno));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  if (require_utf8 && !is_valid_utf8(data)) return error("stream did not contain valid UTF-8");
  return data;
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  if (auto checked = check_path(path); !checked) return checked;
  auto target = follow_links(path);
  if (!target) return target.take_error();
  struct stat existing {};
  bool exists = ::lstat(target->c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return error(system_reason(EISDIR));
    // A FIFO, socket or device is not replaced by a regular file, nor written into.
    if (!S_ISREG(existing.st_mode)) return error("not a regular file");
    // Renaming a new file into place would cut it off from its other names.
    if (existing.st_nlink > 1) return write_in_place(*target, text);
  }

  std::filesystem::path folder = target->parent_path();
  if (folder.empty()) folder = ".";
  // A new file gets its mode from open, through the umask like any file the user makes;
  // a replacement starts private and then takes over the old file's owner and mode.
  std::filesystem::path temp;
  UniqueFd fd = create_temp_file(folder, exists ? 0600 : 0666, temp);
  if (fd.get() < 0) {
    int reason = errno;
    // A folder we may not write holding a file we may: write the file itself.
    if (exists && (reason == EACCES || reason == EPERM)) return write_in_place(*target, text);
    return error(system_reason(reason));
  }
  auto discard = [&](int error_number) {
    ::unlink(temp.c_str());
    return error(system_reason(error_number));
  };
  if (exists) {
    // The owner only where we may give it (root, or a group we belong to); the mode after
    // it, since a change of owner clears the set-id bits.
    if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0)
      (void)!::fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid);
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return discard(errno);
  }
  if (auto written = write_all(fd.get(), text); !written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(fd.get()) != 0) return discard(errno);
  if (fd.close() != 0) return discard(errno);
  if (::rename(temp.c_str(), target->c_str()) != 0) return discard(errno);
  // The new name reaches the disk with the folder; a failure here loses nothing written.
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() >= 0) (void)::fsync(folder_fd.get());
  return {};
}

}  // namespace velunda
