#pragma once
// The recovery file: the document being edited, kept in the user's state folder while it has
// unsaved changes, so that a crash or a power cut loses at most the last second of work.
#include <filesystem>
#include <optional>
#include <string>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

// <state folder>/recovery.json
std::filesystem::path recovery_file_path();

// Replaces the recovery file in one step (a crash mid-write leaves the previous one), after
// making the state folder private. `file` is the path the document belongs to, if any.
Result<Json> write_recovery_file(const AutomationScript& script, const std::optional<std::string>& file);

// null when there is no recovery file; else {"script": the document, "path": text or null,
// "saved_at": milliseconds since 1970 of the last write}.
Result<Json> read_recovery_file();

// Removes the recovery file; no file is no error.
Result<Json> remove_recovery_file();

}  // namespace velunda
