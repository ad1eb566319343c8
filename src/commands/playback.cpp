#include "commands/playback.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "commands/file_io.hpp"
#include "commands/python_runner.hpp"
#include "models/codegen.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

std::int64_t now_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<void> write_and_close(int fd, std::string_view text) {
  Result<void> result;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      result = error(system_reason(errno));
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && result.ok()) result = error(system_reason(errno));
  return result;
}

Result<std::string> run_program(const AutomationScript& script) {
  std::string program = generate_program(script);
  std::int64_t millis = now_nanoseconds() / 1'000'000;
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to write script: " + folder.error());
  auto path = write_program_file(*folder, millis, program);
  if (!path) return error("Failed to write script: " + path.error());

  auto output = run_python({path->string()});
  // A launch failure leaves the file for inspection; a started run always removes it.
  if (!output) return error("Failed to execute script: " + output.error());
  std::error_code ignored;
  fs::remove(*path, ignored);

  if (output->exit_code != 0) return error("Playback failed: " + failure_text(*output));
  return std::string("Playback completed successfully");
}

}  // namespace

std::string rfc3339_utc(std::int64_t nanoseconds_since_epoch) {
  std::int64_t seconds = nanoseconds_since_epoch / 1'000'000'000;
  std::int64_t fraction = nanoseconds_since_epoch % 1'000'000'000;
  if (fraction < 0) {
    fraction += 1'000'000'000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out(text, n);
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
    std::size_t keep = fraction % 1'000'000 == 0 ? 3 : fraction % 1'000 == 0 ? 6 : 9;
    out += '.';
    out.append(digits, keep);
  }
  return out + "+00:00";
}

AutomationScript quick_playback_script(const std::vector<Action>& actions) {
  AutomationScript script;
  script.name = "Quick Playback";
  script.description = "Temporary script for immediate playback";
  script.actions = actions;
  script.created_at = rfc3339_utc(now_nanoseconds());
  script.modified_at = rfc3339_utc(now_nanoseconds());
  script.version = "1.0.0";
  return script;
}

Result<std::filesystem::path> write_program_file(const std::filesystem::path& folder, std::int64_t millis,
                                                 std::string_view program) {
  const std::string stem = "automation_" + std::to_string(millis);
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / (attempt == 0 ? stem + ".py" : stem + "_" + std::to_string(attempt) + ".py");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 10'000) continue;
      return error(system_reason(errno));
    }
    if (auto written = write_and_close(fd, program); !written) {
      ::unlink(path.c_str());
      return written.take_error();
    }
    return path;
  }
}

Result<std::string> play_script(const AutomationScript& script) { return run_program(script); }

Result<std::string> play_actions(const std::vector<Action>& actions) {
  return run_program(quick_playback_script(actions));
}

}  // namespace velunda
