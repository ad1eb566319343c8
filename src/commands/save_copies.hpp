#pragma once
// Copies of a file's old content, kept in the state folder while the file is rewritten in
// place (a file with several names, or one in a folder where no new file can be made). A
// rewrite that fails puts the copy back; one that a kill cut short leaves the copy, which
// the next start offers to put back.
#include <filesystem>
#include <string>

#include "commands/unique_fd.hpp"
#include "models/json.hpp"
#include "models/result.hpp"

namespace velunda {

// <state folder>/saves: one folder per copy, holding "content" (the old bytes) and "file" (a
// symbolic link to the file they belong to, made once the content is complete). The content
// is locked while its save runs, so that another process never takes a live copy for a
// left-over one.
std::filesystem::path save_copies_folder();

class SaveCopy {
 public:
  // Copies all of `target_fd` (a regular file, read from its start) into a new copy of
  // `target`, flushed to disk before this returns.
  static Result<SaveCopy> make(const std::filesystem::path& target, int target_fd);

  // Writes the copy back over the file: truncated, rewritten, flushed.
  Result<void> restore_into(int target_fd) const;

  // The save completed: the copy goes.
  void remove();

  SaveCopy(SaveCopy&&) = default;
  SaveCopy& operator=(SaveCopy&&) = default;

 private:
  SaveCopy(std::filesystem::path folder, UniqueFd content) : folder_(std::move(folder)), content_(std::move(content)) {}
  std::filesystem::path folder_;
  UniqueFd content_;  // holds the lock while the save runs
};

// Writes all of the file `from` (from its start) to `to` at its current position.
Result<void> copy_file_contents(int from, int to);

// The copies whose save did not end, newest first: [{"id", "path", "saved_at" (milliseconds
// since 1970), "size"}].
Result<Json> list_interrupted_saves();

// Puts the copy back into its file and removes it.
Result<Json> restore_interrupted_save(const std::string& id);

// Removes the copy.
Result<Json> discard_interrupted_save(const std::string& id);

}  // namespace velunda
