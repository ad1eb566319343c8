#pragma once
// Reading a child's pipes: the one poll loop that drains them (with bounded tails), the
// line reader on top of it, and the waker that ends a wait from another thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/unique_fd.hpp"

namespace velunda {

// An eventfd that another thread raises to wake a reader at once, whatever the child
// still holds open. Once raised it stays raised.
class Waker {
 public:
  Waker();
  void raise() noexcept;
  int fd() const noexcept { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// One output stream of a run: what it reads goes to `sink`; `on_data`, when set, is
// called after each read and may consume the sink. After a read, a stream with a `pause`
// is left alone for that long, so that what is written in many small pieces is read in
// few (each read costs the writer a wake-up of this thread).
// A stream with a `limit` keeps at most that many bytes: the last ones when `keep_tail`,
// otherwise reading stops once the sink holds more (the run is then over its bound).
struct Stream {
  int fd;
  std::string* sink;
  std::function<void()> on_data = {};
  std::chrono::milliseconds pause{0};
  std::size_t limit = 0;
  bool keep_tail = true;
};

enum class Drained {
  closed,      // every stream reached its end
  woken,       // the wake descriptor became readable
  over_limit,  // a bounded stream passed its bound
  timed_out,   // the deadline passed
  idle,        // with a budget: nothing more to read at once, or the budget is spent
};

// Reads every stream until each is closed, whichever the process fills first, until
// `wake_fd` (when not -1) becomes readable, until a bounded stream is over its bound, or
// until `deadline` (when set) has passed. With a `budget`, it never waits: it reads what
// the streams hold now and stops once that many bytes have been read.
Drained drain(std::vector<Stream> streams, int wake_fd,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt, std::size_t budget = 0);

// Splits what a stream reads into lines. A line ends at a line feed, which goes; with
// `drop_carriage_return`, so does one carriage return right before it.
class LineReader {
 public:
  LineReader(std::function<void(std::string_view)> on_line, bool drop_carriage_return)
      : on_line_(std::move(on_line)), drop_carriage_return_(drop_carriage_return) {}
  // Where the stream appends what it reads.
  std::string& buffer() noexcept { return pending_; }
  // Hands on each complete line of the buffer and keeps the rest.
  void deliver();
  // Hands on a last line that has no line feed, when there is one.
  void finish();

 private:
  std::function<void(std::string_view)> on_line_;
  bool drop_carriage_return_;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of `pending_` known to hold no line feed
};

// What happens to output still in a pipe when the waker is raised.
enum class OnStop {
  drop,   // the rest is not wanted, a partial line included
  drain,  // read what is there, up to a pipe's worth, so that a writer that goes on
          // writing cannot hold the stop up
};

// Reads `fd` line by line until the stream ends or `stop` is raised; a last line without
// a line feed counts when the stream ends. Lines lose their carriage return.
void read_lines(int fd, const Waker& stop, OnStop on_stop, const std::function<void(std::string_view)>& on_line);

}  // namespace velunda
