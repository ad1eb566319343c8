#pragma once
// The program file of one run, locked while the run lives.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/unique_fd.hpp"
#include "models/result.hpp"

namespace velunda {

// A program file of one run. It is named `stem` + ".py",
// or `stem` + "_N.py" when another run of this or another process has that name, and it
// is locked for as long as the object lives: a later start tells a file that lost its
// process (a process killed mid-run) from one in use by the lock, and removes it. The
// object removes its file when it goes.
class RunFile {
 public:
  // Creates the file in `folder` (private_temp_folder()) with `text` as its contents. On
  // failure `write_failed` (when given) tells a file that could not be written from one
  // that could not be made.
  static Result<RunFile> create(const std::filesystem::path& folder, const std::string& stem, std::string_view text,
                                bool* write_failed = nullptr);

  RunFile(RunFile&& other) noexcept;
  RunFile& operator=(RunFile&&) = delete;
  RunFile(const RunFile&) = delete;
  ~RunFile();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Leaves the file behind, unlocked, for someone to look at; the next start removes it.
  void keep() noexcept;

 private:
  RunFile(std::filesystem::path path, UniqueFd lock) noexcept : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  UniqueFd lock_;  // holds the file's lock
};

// Removes the run files in the private folder that no living process holds, and the

// What the names of run files start with (they end in ".py").
inline constexpr std::array<std::string_view, 2> run_file_stems = {"automation_", "pevrin_preview"};

// Removes this process's run files and its fallback temporary folder at once: for an
// exit that runs no destructors (a program that was already started has read its file).
void remove_own_temp_files() noexcept;

}  // namespace velunda
