#pragma once
// A private scratch folder with a fake `py` on a PATH of its own, a private runtime folder
// and a TMPDIR of its own, for the tests and the benchmarks alike: processes that run at
// the same time never share a launcher or a temporary file.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace velunda::testing {

// Sets (or, with nullopt, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

class LauncherFolder {
 public:
  // A fresh folder named `prefix`-XXXXXX in the system's temporary folder; PATH,
  // XDG_RUNTIME_DIR and TMPDIR point into it until the object goes.
  explicit LauncherFolder(const std::string& prefix) {
    if (const char* path = std::getenv("PATH")) tools_path_ = path;
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    root_ = pattern;
    bin_ = root_ / "bin";
    runtime_ = root_ / "run time";  // a space on purpose: paths are passed as one argument
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    path_.emplace("PATH", bin_.string());
    runtime_env_.emplace("XDG_RUNTIME_DIR", runtime_.string());
    // The start-up clean-up looks through TMPDIR for folders of processes that are gone:
    // a folder of our own, never the shared one where others run.
    std::filesystem::create_directories(root_ / "tmp");
    tmpdir_env_.emplace("TMPDIR", (root_ / "tmp").string());
  }
  ~LauncherFolder() {
    tmpdir_env_.reset();
    runtime_env_.reset();
    path_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  LauncherFolder(const LauncherFolder&) = delete;
  LauncherFolder& operator=(const LauncherFolder&) = delete;

  // Writes `body` as a shell script named py into the PATH folder. The script itself
  // gets the PATH we started with, for the tools it uses.
  void install_py(const std::string& body, bool executable = true) const {
    std::ofstream(bin_ / "py") << "#!/bin/sh\nPATH='" << tools_path_ << "'\n" << body << "\n";
    ::chmod((bin_ / "py").c_str(), executable ? 0755 : 0644);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& runtime() const { return runtime_; }
  // Where the runs' program files go.
  std::filesystem::path scripts_folder() const { return runtime_ / "velunda"; }

 private:
  std::string tools_path_;
  std::filesystem::path root_, bin_, runtime_;
  std::optional<ScopedEnv> path_, runtime_env_, tmpdir_env_;
};

}  // namespace velunda::testing
