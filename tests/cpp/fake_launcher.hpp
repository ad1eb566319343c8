/*
 * Gives each test a LauncherFolder and copies its paths into members for short use. TearDown
 * destroys the folder object, which restores the environment and deletes the files, so a derived
 * fixture calls the base SetUp first and the base TearDown last.
 */
#pragma once
// A test fixture with a scratch folder of its own per test (launcher_folder.hpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "launcher_folder.hpp"

namespace velunda::testing {

class FakeLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_folder_.emplace("velunda-test");
    root_ = launcher_folder_->root();
    bin_ = launcher_folder_->bin();
    runtime_ = launcher_folder_->runtime();
  }
  void TearDown() override { launcher_folder_.reset(); }

  void install_py(const std::string& body, bool executable = true) { launcher_folder_->install_py(body, executable); }
  std::filesystem::path scripts_folder() const { return launcher_folder_->scripts_folder(); }

  std::optional<LauncherFolder> launcher_folder_;
  std::filesystem::path root_, bin_, runtime_;
};

// Returns the bytes unchanged, or an empty string when the file cannot be opened.
inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velunda::testing
