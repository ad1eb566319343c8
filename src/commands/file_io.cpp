#include "commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>

#include "commands/save_copies.hpp"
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

// Temporary files are named ".velunda-<pid>-<8 random letters>": short, so that they fit
// beside a file whose name is already near the 255-byte limit, and carrying the pid of the
// process that writes them, so that those a killed save left behind can be told apart from
// those a running save is writing.
constexpr std::string_view temp_prefix = ".velunda-";

// The pid in a temporary name of ours, or 0 for any other name.
pid_t temp_file_owner(std::string_view name) {
  if (!name.starts_with(temp_prefix)) return 0;
  name.remove_prefix(temp_prefix.size());
  auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 8 || dash > 9) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return pid;
}

// Removes the temporary files of processes that are gone (a save killed midway) from
// `folder`: only regular files of this user named by temp_file_owner, whose process no
// longer exists. A process we may not signal is taken to be alive.
void remove_dead_temp_files(const std::filesystem::path& folder) {
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    pid_t owner = temp_file_owner(name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(folder_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    (void)::unlinkat(folder_fd.get(), name.c_str(), 0);
  }
}

// A new temporary file in `folder`. On failure the descriptor is -1 and errno tells why.
UniqueFd create_temp_file(const std::filesystem::path& folder, mode_t mode, std::filesystem::path& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder / (std::string(temp_prefix) + unique_name_part());
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

// Truncates and rewrites the file itself: for a file with several names, or one in a
// folder where no new file can be made. A complete copy of the old content goes to the
// state folder first: a failure midway puts it back, and a kill midway leaves it there for
// the next start to offer.
Result<void> write_in_place(const std::filesystem::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return error(system_reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return error(system_reason(errno));
  if (!S_ISREG(st.st_mode)) return error("not a regular file");
  auto copy = SaveCopy::make(path, fd.get());
  if (!copy) return error("could not keep a copy of the old content: " + copy.error());
  auto rewrite = [&]() -> Result<void> {
    if (::ftruncate(fd.get(), 0) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return error(system_reason(errno));
    if (auto written = write_all(fd.get(), text); !written) return written;
    if (::fsync(fd.get()) != 0) return error(system_reason(errno));
    return {};
  };
  if (auto rewritten = rewrite(); !rewritten) {
    if (!copy->restore_into(fd.get())) return error(rewritten.error() + "; the old content is kept for the next start");
    copy->remove();
    return rewritten;
  }
  if (fd.close() != 0) {
    // The data may not have reached the disk; the copy stays for the next start.
    return error(system_reason(errno));
  }
  copy->remove();
  return {};
}

}  // namespace

std::string unique_name_part() {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string part = std::to_string(::getpid()) + "-";
  for (int k = 0; k < 8; ++k) part.push_back(letters[random() % letters.size()]);
  return part;
}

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

Result<std::string> read_file_until(const std::filesystem::path& path,
                                    const std::function<bool(std::string_view)>& enough) {
  if (auto checked = check_path(path); !checked) return checked.take_error();
  // Opened without blocking, so that a FIFO answers at once instead of waiting for a writer,
  // and refused unless it is a regular file: a FIFO or a device has no end to read up to.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return error(system_reason(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return error(system_reason(errno));
  if (S_ISDIR(st.st_mode)) return error(system_reason(EISDIR));
  if (!S_ISREG(st.st_mode)) return error("not a regular file");
  std::string data;
  if (st.st_size > 0 && !enough) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(system_reason(errno));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (enough && enough(data)) break;
  }
  return data;
}

Result<std::string> read_file(const std::filesystem::path& path, bool require_utf8) {
  auto data = read_file_until(path, nullptr);
  if (data && require_utf8 && !is_valid_utf8(*data)) return error("stream did not contain valid UTF-8");
  return data;
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t new_mode) {
  if (auto checked = check_path(path); !checked) return checked;
  auto target = follow_links(path);
  if (!target) return target.take_error();
  struct stat existing {};
  bool exists = ::lstat(target->c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return error(system_reason(EISDIR));
    // A FIFO, socket or device is not replaced by a regular file, nor written into.
    if (!S_ISREG(existing.st_mode)) return error("not a regular file");
    // Renaming over a file needs only the folder's permission: a file the user made
    // read-only is refused as writing into it would be.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return error(system_reason(EACCES));
    // Renaming a new file into place would cut it off from its other names.
    if (existing.st_nlink > 1) return write_in_place(*target, text);
  }

  std::filesystem::path folder = target->parent_path();
  if (folder.empty()) folder = ".";
  // A new file gets its mode from open, through the umask like any file the user makes;
  // a replacement starts private and then takes over the old file's owner and mode.
  remove_dead_temp_files(folder);
  std::filesystem::path temp;
  UniqueFd fd = create_temp_file(folder, exists ? 0600 : new_mode, temp);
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
