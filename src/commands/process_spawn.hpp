#pragma once
// Starting the `py` launcher as a child process with pipes of its own, and waiting for it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/unique_fd.hpp"
#include "models/result.hpp"

namespace velunda {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Both ends close on exec, so a process spawned by another thread at the same moment
// never inherits them (an inherited write end would keep our reader waiting forever).
Result<Pipe> make_pipe();

struct Spawned {
  pid_t pid = -1;
  UniqueFd out;
  UniqueFd err;
  UniqueFd report;  // read end of the report pipe, when asked for
};

struct SpawnSetup {
  bool stdin_at_eof = true;  // /dev/null; otherwise ours is inherited (the recorder)
  // The child starts a process group of its own, with the parent-death signal set, so
  // that a stop reaches every process it starts and it never outlives this process.
  bool own_group = false;
  bool guard = false;  // the program gets the application guard (guard_fd_variable)
  const char* report_fd_variable = nullptr;
};

// Starts the launcher with the arguments, without a shell. Standard output and
// error go to fresh pipes. The error is the system's reason ("program not found").
Result<Spawned> spawn_launcher(const std::vector<std::string>& args, const SpawnSetup& setup);

// Waits for the process; a signal death becomes 128 + the signal, as shells report it.
// Answers the exit code and the signal that ended it (0 when it exited).
std::pair<std::uint32_t, int> reap(pid_t pid);

// Waits until the process has ended but leaves it unreaped: while it is a
// zombie its id cannot be reused, so a stop that comes meanwhile still signals
// the right group.
void wait_for_exit(pid_t pid);

}  // namespace velunda
