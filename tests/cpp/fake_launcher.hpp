#pragma once
// A private scratch folder per test with a fake `py` on a PATH of its own and a private
// runtime folder, so tests that run in parallel processes never share a launcher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velunda::testing {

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

class FakeLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) tools_path_ = path;
    std::string pattern = (std::filesystem::temp_directory_path() / "velunda-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    bin_ = root_ / "bin";
    runtime_ = root_ / "run time";  // a space on purpose: paths are passed as one argument
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    path_.emplace("PATH", bin_.string());
    runtime_env_.emplace("XDG_RUNTIME_DIR", runtime_.string());
    // The start-up clean-up looks through TMPDIR for folders of processes that are gone:
    // a folder of the test's own, never the shared one where others run.
    std::filesystem::create_directories(root_ / "tmp");
    tmpdir_env_.emplace("TMPDIR", (root_ / "tmp").string());
  }
  void TearDown() override {
    tmpdir_env_.reset();
    runtime_env_.reset();
    path_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Writes `body` as a shell script named py into the PATH folder. The script itself
  // gets the PATH the test started with, for the tools it uses.
  void install_py(const std::string& body, bool executable = true) {
    std::ofstream(bin_ / "py") << "#!/bin/sh\nPATH='" << tools_path_ << "'\n" << body << "\n";
    ::chmod((bin_ / "py").c_str(), executable ? 0755 : 0644);
  }

  std::filesystem::path scripts_folder() const { return runtime_ / "velunda"; }

  std::string tools_path_;
  std::filesystem::path root_, bin_, runtime_;
  std::optional<ScopedEnv> path_, runtime_env_, tmpdir_env_;
};

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velunda::testing
