/*
 * Keeps a file's old bytes on disk while a save is under way, and later lists, restores or
 * discards the copies that were left behind. SaveCopy::make() locks the content, fills it, flushes
 * it and only then links it to its file; the returned object carries the lock. The functions for
 * left-over copies go through open_left_over(), which needs a readable link and a free lock. The
 * two sides meet only through the folder and that lock, so they can run in different processes.
 */
#include "commands/save_copies.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "commands/file_io.hpp"
#include "commands/user_folders.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

constexpr const char* content_name = "content";
constexpr const char* link_name = "file";

// Ids come from the page: a bare folder name of letters, digits and dashes, never a path.
bool valid_id(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// The link goes first: a removal cut short after that leaves a folder that open_left_over() turns
// down. Results are ignored, and rmdir takes the folder only once it is empty.
void remove_copy_folder(const fs::path& folder) {
  ::unlink((folder / link_name).c_str());
  ::unlink((folder / content_name).c_str());
  ::rmdir(folder.c_str());
}

// A left-over copy, locked by this process for as long as the descriptor lives; none when
// the copy is not complete or its save still runs.
struct LeftOver {
  fs::path folder;
  fs::path file;
  UniqueFd content;
  struct stat st {};
};

Result<LeftOver> open_left_over(const std::string& id) {
  if (!valid_id(id)) return error("no interrupted save " + id);
  LeftOver found;
  found.folder = save_copies_folder() / id;
  std::error_code ec;
  // Reads the link's text, so the file it names need not exist. A missing link means the copy was
  // never completed.
  found.file = fs::read_symlink(found.folder / link_name, ec);
  if (ec) return error("no interrupted save " + id);
  found.content = UniqueFd(::open((found.folder / content_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!found.content.valid()) return error("no interrupted save " + id);
  // LOCK_NB answers at once instead of waiting for the save to end. A flock belongs to the open
  // file description, so a live SaveCopy in this same process blocks this one too.
  if (::flock(found.content.get(), LOCK_EX | LOCK_NB) != 0) return error("the save of " + id + " is still running");
  if (::fstat(found.content.get(), &found.st) != 0 || !S_ISREG(found.st.st_mode))
    return error("no interrupted save " + id);
  return found;
}

}  // namespace

fs::path save_copies_folder() { return state_folder() / "saves"; }

// pread with its own offset leaves the position of `from` alone, while the writes advance `to`.
// With full reads, a file of 2.5 MiB goes over as 1, 1 and 0.5 MiB, and the next read of 0 bytes
// ends the loop.
Result<void> copy_file_contents(int from, int to) {
  std::vector<char> buffer(1 << 20);
  off_t offset = 0;
  while (true) {
    ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(system_reason(errno));
    }
    if (n == 0) return {};
    if (auto written = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
      return written;
    offset += n;
  }
}

Result<SaveCopy> SaveCopy::make(const fs::path& target, int target_fd) {
  fs::path root = save_copies_folder();
  if (auto made = ensure_private_folder(root); !made) return made.take_error();
  fs::path folder;
  for (int attempt = 0;; ++attempt) {
    folder = root / unique_name_part();
    // mkdir both tests and claims the name, so two saves can't share a folder. Only a taken name
    // is tried again.
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST || attempt == 100) return error(system_reason(errno));
  }
  UniqueFd content(::open((folder / content_name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // Takes the reason as an argument because the clean-up calls may overwrite errno.
  auto fail = [&](int reason) {
    remove_copy_folder(folder);
    return error(system_reason(reason));
  };
  if (!content.valid()) return fail(errno);
  // Locked before the link exists, so no other process ever sees this copy unlocked.
  if (::flock(content.get(), LOCK_EX) != 0) return fail(errno);
  if (auto copied = copy_file_contents(target_fd, content.get()); !copied) {
    remove_copy_folder(folder);
    return copied.take_error();
  }
  // The bytes must be on disk before the link exists, since the link is what marks the copy as
  // complete.
  if (::fsync(content.get()) != 0) return fail(errno);
  std::error_code ec;
  // A relative target would be resolved from the copy's folder, not from the working directory of
  // this save.
  fs::path absolute = fs::absolute(target, ec);
  if (ec) return fail(ec.value());
  if (::symlink(absolute.c_str(), (folder / link_name).c_str()) != 0) return fail(errno);
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.valid()) (void)::fsync(folder_fd.get());
  return SaveCopy(std::move(folder), std::move(content));
}

Result<void> SaveCopy::restore_into(int target_fd) const {
  // Truncating does not move the file position. Without the seek, a descriptor left at 4096 would
  // put 4096 zero bytes before the restored text.
  if (::ftruncate(target_fd, 0) != 0 || ::lseek(target_fd, 0, SEEK_SET) != 0) return error(system_reason(errno));
  if (auto copied = copy_file_contents(content_.get(), target_fd); !copied) return copied;
  if (::fsync(target_fd) != 0) return error(system_reason(errno));
  return {};
}

void SaveCopy::remove() {
  // Removed before the lock is released, so nobody can take the copy for a left-over one in
  // between.
  remove_copy_folder(folder_);
  content_.reset();
}

Result<Json> list_interrupted_saves() {
  std::vector<std::pair<std::int64_t, Json>> found;
  std::error_code ec;
  // A saves folder that can't be opened, such as one not made yet, gives an empty list, not an
  // error.
  for (fs::directory_iterator it(save_copies_folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string id = it->path().filename().string();
    auto copy = open_left_over(id);
    if (!copy) continue;
    // Whole milliseconds: 12 s and 345678901 ns give 12345.
    std::int64_t saved_at = std::int64_t(copy->st.st_mtim.tv_sec) * 1000 + copy->st.st_mtim.tv_nsec / 1000000;
    Json entry = Json::object();
    entry["id"] = id;
    entry["path"] = copy->file.string();
    entry["saved_at"] = saved_at;
    entry["size"] = static_cast<std::int64_t>(copy->st.st_size);
    found.emplace_back(saved_at, std::move(entry));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Json answer = Json::array();
  for (auto& [when, entry] : found) answer.push_back(std::move(entry));
  return answer;
}

Result<Json> restore_interrupted_save(const std::string& id) {
  auto copy = open_left_over(id);
  if (!copy) return error("Failed to restore file: " + copy.error());
  auto text = read_file(copy->folder / content_name, false);
  if (!text) return error("Failed to restore file: " + text.error());
  if (auto written = write_file_atomically(copy->file, *text); !written)
    return error("Failed to restore file: " + written.error());
  // Reached only after the write succeeded, so a failed restore keeps the copy for another try.
  remove_copy_folder(copy->folder);
  return Json(copy->file.string());
}

Result<Json> discard_interrupted_save(const std::string& id) {
  auto copy = open_left_over(id);
  if (!copy) return error("Failed to remove the copy: " + copy.error());
  remove_copy_folder(copy->folder);
  return Json(nullptr);
}

}  // namespace velunda
