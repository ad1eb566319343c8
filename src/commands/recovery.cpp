#include "commands/recovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "commands/file_io.hpp"
#include "commands/user_folders.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {

std::filesystem::path recovery_file_path() { return state_folder() / "recovery.json"; }

Result<Json> write_recovery_file(const AutomationScript& script, const std::optional<std::string>& file) {
  auto path = recovery_file_path();
  if (auto folder = ensure_private_folder(path.parent_path()); !folder)
    return error("Failed to write recovery file: " + folder.error());
  Json content = Json::object();
  content["path"] = file ? Json(*file) : Json(nullptr);
  content["script"] = script_to_json(script);
  std::string text;
  write_json(text, content, 2, 0);
  if (auto written = write_file_atomically(path, text); !written)
    return error("Failed to write recovery file: " + written.error());
  return Json(nullptr);
}

void RecoveryParts::stage(std::vector<Part> parts) {
  std::lock_guard lock(mutex_);
  for (auto& [id, actions] : parts) parts_[id] = std::move(actions);
}

Result<Json> RecoveryParts::write(AutomationScript script, const std::vector<std::uint64_t>& order,
                                  const std::optional<std::string>& file) {
  std::lock_guard lock(mutex_);
  std::unordered_map<std::uint64_t, std::vector<Action>> kept;
  for (auto id : order) {
    auto part = parts_.find(id);
    if (part == parts_.end()) {
      parts_.clear();
      return error("Failed to write recovery file: part " + std::to_string(id) + " was never sent");
    }
    script.actions.insert(script.actions.end(), part->second.begin(), part->second.end());
    kept.insert(*part);
  }
  auto written = write_recovery_file(script, file);
  if (written)
    parts_ = std::move(kept);
  else
    parts_.clear();
  return written;
}

void RecoveryParts::clear() {
  std::lock_guard lock(mutex_);
  parts_.clear();
}

RecoveryParts& recovery_parts() {
  static RecoveryParts parts;
  return parts;
}

Result<Json> read_recovery_file() {
  auto path = recovery_file_path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Json(nullptr);
    return error("Failed to read recovery file: " + system_reason(errno));
  }
  auto text = read_file(path);
  if (!text) return error("Failed to read recovery file: " + text.error());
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

Result<Json> remove_recovery_file() {
  if (::unlink(recovery_file_path().c_str()) != 0 && errno != ENOENT)
    return error("Failed to remove recovery file: " + system_reason(errno));
  return Json(nullptr);
}

}  // namespace velunda
