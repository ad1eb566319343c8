#pragma once
// Running Python through the `py` launcher: lookup, spawning with pipes, collecting
// output, the private temporary folder, and the decoding of Python's output.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

struct PythonOutput {
  std::uint32_t exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// `py` in the executable's own folder, then in each folder of PATH; never the current folder.
std::optional<std::filesystem::path> find_python_launcher();

// Starts `py` with the arguments (no shell), standard input at end of file, drains both
// pipes at once and waits. The error is the system's reason ("program not found").
Result<PythonOutput> run_python(const std::vector<std::string>& args);

// Writes the script into the private temporary folder under `file_name` and runs it.
// Callers that need their own write-failure texts use private_temp_folder() and
// run_python() directly.
Result<std::filesystem::path> private_temp_folder();

// A long-running `py` process whose output is read as a stream (the recorder).
// Standard input is inherited; standard output and error are pipes owned here.
class PythonProcess {
 public:
  virtual ~PythonProcess() = default;
  virtual int stdout_fd() const = 0;
  virtual int stderr_fd() const = 0;
  // Ends the process (SIGTERM, then SIGKILL after a grace period) and reaps it.
  virtual void terminate() = 0;
};
Result<std::unique_ptr<PythonProcess>> start_python(const std::vector<std::string>& args);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// {"available": bool, "pevrin_installed": bool}
Json get_python_info();

}  // namespace velunda
