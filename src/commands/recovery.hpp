#pragma once
// The recovery file: the document being edited, kept in the user's state folder while it has
// unsaved changes, so that a crash or a power cut loses at most the last second of work.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

// <state folder>/recovery.json
std::filesystem::path recovery_file_path();

// Replaces the recovery file in one step (a crash mid-write leaves the previous one), after
// making the state folder private. `file` is the path the document belongs to, if any.
Result<Json> write_recovery_file(const AutomationScript& script, const std::optional<std::string>& file);

// The document of the last recovery write, kept as the parts the page cut it into (runs of
// actions, each named by a number), so that the next write after a small change carries only
// the parts that changed and names the others. A 10,000-step document is most of a megabyte of
// JSON, and handing that over costs the page's thread far more than a few parts do.
class RecoveryParts {
 public:
  using Part = std::pair<std::uint64_t, std::vector<Action>>;

  // Holds parts for the next write (a large first write arrives in several messages).
  void stage(std::vector<Part> parts);

  // Writes the recovery file with the script's own actions followed by the parts named in
  // `order`, from those staged or kept from the last write. Afterwards only the parts of
  // `order` are kept; after a failure none are, and the page sends every part again.
  Result<Json> write(AutomationScript script, const std::vector<std::uint64_t>& order,
                     const std::optional<std::string>& file);

  void clear();

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::vector<Action>> parts_;
};

// The parts of the recovery write of this process.
RecoveryParts& recovery_parts();

// null when there is no recovery file; else {"script": the document, "path": text or null,
// "saved_at": milliseconds since 1970 of the last write}.
Result<Json> read_recovery_file();

// Removes the recovery file; no file is no error.
Result<Json> remove_recovery_file();

}  // namespace velunda
