#include "commands/recovery.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "commands/file_io.hpp"
#include "commands/unique_fd.hpp"
#include "commands/user_folders.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view stem_prefix = "recovery";

// "recovery" (the single file of earlier versions, which no running window owns) or
// "recovery-" followed by letters, digits and dashes: never a path.
bool valid_stem(std::string_view stem) {
  if (!stem.starts_with(stem_prefix)) return false;
  stem.remove_prefix(stem_prefix.size());
  if (stem.empty()) return true;
  if (stem.size() > 64 || stem.front() != '-') return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

fs::path json_path(const std::string& stem) { return state_folder() / (stem + ".json"); }
fs::path lock_path(const std::string& stem) { return state_folder() / (stem + ".lock"); }

std::string new_stem() { return std::string(stem_prefix) + "-" + unique_name_part(); }

// Whether `fd` is still the file at `path`: a lock on a file that another process has since
// removed (and perhaps made again) guards nothing.
bool still_there(int fd, const fs::path& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Takes the lock of `stem` without waiting; none while its window runs (or another window is
// offering its file).
UniqueFd take_lock(const std::string& stem, int extra_flags) {
  fs::path path = lock_path(stem);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extra_flags, 0600));
  if (!fd.valid()) return fd;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !still_there(fd.get(), path)) return UniqueFd();
  return fd;
}

// The recovery files of this process: its own, and the left-over ones it has locked to offer.
struct Files {
  std::mutex mutex;
  pid_t pid = ::getpid();
  std::string own = new_stem();
  UniqueFd own_lock;
  std::unordered_map<std::string, UniqueFd> claimed;

  // The lock of this process's own file, taken before its first write and held until the
  // process ends.
  Result<void> hold_own_lock() {
    // A lock whose file has gone (the state folder removed or moved) is taken anew.
    if (own_lock.valid() && !still_there(own_lock.get(), lock_path(own))) {
      own_lock.reset();
      own = new_stem();
    }
    for (int attempt = 0; !own_lock.valid(); ++attempt) {
      own_lock = take_lock(own, O_EXCL);
      if (own_lock.valid()) break;
      if (attempt == 100) return error(system_reason(errno ? errno : EEXIST));
      own = new_stem();  // the name is taken, or was swept away as we made it
    }
    return {};
  }

  // The lock of a left-over file, taken now or held since an earlier call.
  int claim(const std::string& stem) {
    if (auto held = claimed.find(stem); held != claimed.end()) {
      if (still_there(held->second.get(), lock_path(stem))) return held->second.get();
      claimed.erase(held);
    }
    UniqueFd fd = take_lock(stem, 0);
    if (!fd.valid()) return -1;
    int raw = fd.get();
    claimed.emplace(stem, std::move(fd));
    return raw;
  }

  // Removes the files of `stem`, whose lock this process holds: the document first, so that no
  // window lists it once its lock has gone.
  Result<void> remove_claimed(const std::string& stem) {
    if (::unlink(json_path(stem).c_str()) != 0 && errno != ENOENT) return error(system_reason(errno));
    ::unlink(lock_path(stem).c_str());
    claimed.erase(stem);
    return {};
  }
};

// A child made by fork is another process, with files of its own: the descriptors it
// inherited are closed (the parent's locks stay with the parent).
Files& files() {
  static Files instance;
  if (instance.pid != ::getpid()) {
    instance.pid = ::getpid();
    instance.own = new_stem();
    instance.own_lock.reset();
    instance.claimed.clear();
  }
  return instance;
}

struct Candidate {
  std::string stem;
  struct timespec modified {};
};

// The documents in the state folder other than this process's own, newest first; lock files
// left without a document by windows that are gone are swept away on the way.
std::vector<Candidate> other_files(Files& f) {
  std::vector<Candidate> found;
  std::error_code ec;
  for (fs::directory_iterator it(state_folder(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".lock")) {
      std::string stem = name.substr(0, name.size() - 5);
      if (!valid_stem(stem) || stem == f.own) continue;
      struct stat st {};
      if (::lstat(json_path(stem).c_str(), &st) == 0 || f.claimed.count(stem)) continue;
      if (UniqueFd lock = take_lock(stem, 0); lock.valid()) ::unlink(lock_path(stem).c_str());
      continue;
    }
    if (!name.ends_with(".json")) continue;
    std::string stem = name.substr(0, name.size() - 5);
    if (!valid_stem(stem) || stem == f.own) continue;
    // Only regular files are offered: a FIFO, a device or a folder by such a name is no
    // document, and reading one could block or never end.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back({stem, st.st_mtim});
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec > b.modified.tv_sec
                                                  : a.modified.tv_nsec > b.modified.tv_nsec;
  });
  return found;
}

Result<Json> read_document(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return error("Failed to read recovery file: " + text.error());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return error("Failed to read recovery file: " + system_reason(errno));
  auto content = parse_json_text(*text);
  if (!content) return error("Failed to read recovery file: " + content.error());
  if (!content->is_object() || !content->contains("script"))
    return error("Failed to read recovery file: it holds no script");
  auto script = script_from_json((*content)["script"]);
  if (!script) return error("Failed to read recovery file: " + script.error());
  Json file = content->value("path", Json(nullptr));
  std::int64_t saved_at = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  Json answer = Json::object();
  answer["script"] = script_to_json(*script);
  answer["path"] = file.is_string() ? file : Json(nullptr);
  answer["saved_at"] = saved_at;
  return answer;
}

std::size_t json_weight(const Json& value) {
  constexpr std::size_t per_value = 16;
  switch (value.type()) {
    case Json::value_t::string: return per_value + value.get_ref<const std::string&>().size();
    case Json::value_t::array: {
      std::size_t total = per_value;
      for (const Json& item : value) total += json_weight(item);
      return total;
    }
    case Json::value_t::object: {
      std::size_t total = per_value;
      for (auto it = value.begin(); it != value.end(); ++it) total += per_value + it.key().size() + json_weight(*it);
      return total;
    }
    default: return per_value;
  }
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::size_t recovery_weight(const std::vector<Action>& actions) {
  std::size_t total = 0;
  for (const Action& action : actions) total += 16 + action.action_type.size() + json_weight(action.fields);
  return total;
}

fs::path recovery_file_path() {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  return json_path(f.own);
}

Result<Json> write_recovery_file(const AutomationScript& script, const std::optional<std::string>& file) {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  if (auto folder = ensure_private_folder(state_folder()); !folder)
    return error("Failed to write recovery file: " + folder.error());
  if (auto held = f.hold_own_lock(); !held) return error("Failed to write recovery file: " + held.error());
  Json content = Json::object();
  content["path"] = file ? Json(*file) : Json(nullptr);
  content["script"] = script_to_json(script);
  std::string text;
  write_json(text, content, 2, 0);
  if (auto written = write_file_atomically(json_path(f.own), text, 0600); !written)
    return error("Failed to write recovery file: " + written.error());
  return Json(nullptr);
}

Result<void> RecoveryParts::stage(std::vector<Part> parts) {
  std::lock_guard lock(mutex_);
  std::vector<Held> weighed;
  weighed.reserve(parts.size());
  std::size_t added = 0;
  for (auto& [id, actions] : parts) {
    std::size_t weight = recovery_weight(actions);
    added += weight;
    weighed.push_back({std::move(actions), weight});
  }
  if (held_ + added > 2 * max_recovery_bytes)
    return error("Failed to stage recovery parts: they would hold more than " + mebibytes(2 * max_recovery_bytes));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    auto [slot, inserted] = parts_.try_emplace(parts[k].first);
    if (!inserted) held_ -= slot->second.weight;
    held_ += weighed[k].weight;
    slot->second = std::move(weighed[k]);
  }
  return {};
}

Result<Json> RecoveryParts::write(AutomationScript script, const std::vector<std::uint64_t>& order,
                                  const std::optional<std::string>& file) {
  std::lock_guard lock(mutex_);
  auto fail = [&](const std::string& reason) -> Result<Json> {
    parts_.clear();
    held_ = 0;
    return error("Failed to write recovery file: " + reason);
  };
  // Weighed before anything is copied: a part may be named many times.
  std::size_t total = recovery_weight(script.actions);
  for (auto id : order) {
    auto part = parts_.find(id);
    if (part == parts_.end()) return fail("part " + std::to_string(id) + " was never sent");
    total += part->second.weight;
    if (total > max_recovery_bytes) return fail("the document is larger than " + mebibytes(max_recovery_bytes));
  }
  std::unordered_map<std::uint64_t, Held> kept;
  for (auto id : order) {
    const Held& part = parts_.at(id);
    script.actions.insert(script.actions.end(), part.actions.begin(), part.actions.end());
    kept.try_emplace(id, part);
  }
  auto written = write_recovery_file(script, file);
  if (!written) {
    parts_.clear();
    held_ = 0;
    return written;
  }
  parts_ = std::move(kept);
  held_ = 0;
  for (const auto& [id, part] : parts_) held_ += part.weight;
  return written;
}

void RecoveryParts::clear() {
  std::lock_guard lock(mutex_);
  parts_.clear();
  held_ = 0;
}

RecoveryParts& recovery_parts() {
  static RecoveryParts parts;
  return parts;
}

Result<Json> read_recovery_file(const std::optional<std::string>& id) {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  if (id) {
    if (!valid_stem(*id) || *id == f.own) return error("Failed to read recovery file: no recovery file " + *id);
    if (f.claim(*id) < 0) return error("Failed to read recovery file: it belongs to a window that is still open");
    auto answer = read_document(json_path(*id));
    if (!answer) return answer;
    (*answer)["id"] = *id;
    (*answer)["others"] = 0;
    return answer;
  }
  std::vector<Candidate> candidates = other_files(f);
  // The newest file whose window is gone is answered and stays locked; the others are only
  // counted, and stay free for whichever window offers them next.
  std::optional<std::string> chosen;
  int others = 0;
  for (const Candidate& c : candidates) {
    if (!chosen) {
      if (f.claim(c.stem) >= 0) chosen = c.stem;
      continue;
    }
    if (f.claimed.count(c.stem) || take_lock(c.stem, 0).valid()) ++others;
  }
  if (!chosen) return Json(nullptr);
  auto answer = read_document(json_path(*chosen));
  if (!answer) return answer;
  (*answer)["id"] = *chosen;
  (*answer)["others"] = others;
  return answer;
}

Result<Json> remove_recovery_file(const std::optional<std::string>& id) {
  Files& f = files();
  std::lock_guard lock(f.mutex);
  if (!id || *id == f.own) {
    if (::unlink(json_path(f.own).c_str()) != 0 && errno != ENOENT)
      return error("Failed to remove recovery file: " + system_reason(errno));
    return Json(nullptr);
  }
  if (!valid_stem(*id)) return error("Failed to remove recovery file: no recovery file " + *id);
  struct stat st {};
  if (::lstat(json_path(*id).c_str(), &st) != 0 && errno == ENOENT && !f.claimed.count(*id)) return Json(nullptr);
  if (f.claim(*id) < 0) return error("Failed to remove recovery file: it belongs to a window that is still open");
  if (auto removed = f.remove_claimed(*id); !removed)
    return error("Failed to remove recovery file: " + removed.error());
  return Json(nullptr);
}

}  // namespace velunda
