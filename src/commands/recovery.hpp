#pragma once
// Recovery files: the document being edited, kept in the user's state folder while it has
// unsaved changes, so that a crash or a power cut loses at most the last second of work.
//
// Each window (each process) writes its own file, "recovery-<pid>-<letters>.json", and holds
// a lock on "recovery-<pid>-<letters>.lock" from its first write until it ends. A file whose
// lock nobody holds was left by a window that is gone: those are the ones a starting window
// offers. Nothing here removes or replaces the file of a window that still runs.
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

// This process's own recovery file: <state folder>/recovery-<pid>-<letters>.json.
std::filesystem::path recovery_file_path();

// Replaces this process's recovery file in one step (a crash mid-write leaves the previous
// one), after making the state folder private; the file is 0600. `file` is the path the
// document belongs to, if any.
Result<Json> write_recovery_file(const AutomationScript& script, const std::optional<std::string>& file);

// The most one write may assemble from its parts, in bytes of its texts as measured by
// recovery_weight: some fifty times a 10,000-step document, and small enough that a request
// naming one part over and over cannot exhaust memory. Staged and kept parts together may
// hold twice as much.
inline constexpr std::size_t max_recovery_bytes = std::size_t(64) << 20;

// The size of the actions' texts and values, roughly as they take memory: every value counts
// a few bytes beyond its text.
std::size_t recovery_weight(const std::vector<Action>& actions);

// The document of the last recovery write, kept as the parts the page cut it into (runs of
// actions, each named by a number), so that the next write after a small change carries only
// the parts that changed and names the others. A 10,000-step document is most of a megabyte of
// JSON, and handing that over costs the page's thread far more than a few parts do.
class RecoveryParts {
 public:
  using Part = std::pair<std::uint64_t, std::vector<Action>>;

  // Holds parts for the next write (a large first write arrives in several messages). Fails,
  // holding none of these, when the parts held would weigh more than twice max_recovery_bytes.
  Result<void> stage(std::vector<Part> parts);

  // Writes the recovery file with the script's own actions followed by the parts named in
  // `order`, from those staged or kept from the last write. Afterwards only the parts of
  // `order` are kept; after a failure none are, and the page sends every part again. A
  // document weighing more than max_recovery_bytes is refused before it is assembled.
  Result<Json> write(AutomationScript script, const std::vector<std::uint64_t>& order,
                     const std::optional<std::string>& file);

  void clear();

 private:
  std::mutex mutex_;
  struct Held {
    std::vector<Action> actions;
    std::size_t weight = 0;
  };
  std::unordered_map<std::uint64_t, Held> parts_;
  std::size_t held_ = 0;  // the weight of parts_
};

// The parts of the recovery write of this process.
RecoveryParts& recovery_parts();

// A recovery file left by a window that is gone: with no `id` the newest of them, else the
// one named. null when there is none; else {"script": the document, "path": text or null,
// "saved_at": milliseconds since 1970 of the last write, "id": the file's name for
// remove_recovery_file, "others": how many more such files there are}. The file answered is
// locked by this process until it is removed or the process ends, so that two windows
// starting together never both offer it.
Result<Json> read_recovery_file(const std::optional<std::string>& id = std::nullopt);

// With no `id`, removes this process's own recovery file; else the left-over file named,
// which must not belong to a window that still runs. No file is no error.
Result<Json> remove_recovery_file(const std::optional<std::string>& id = std::nullopt);

}  // namespace velunda
