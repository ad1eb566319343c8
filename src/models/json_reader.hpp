#pragma once
// Reading JSON text by the document's rules. The reader keeps integers and
// floating-point numbers apart, keeps object keys in read order, rejects nesting deeper
// than 128 levels (it never recurses past that), and ends every error message with
// " at line L column C".
//
// It is a small recursive-descent reader of our own: the documents need duplicate-member
// detection, error positions and number kinds that stay as written, and it stops at a
// fixed depth instead of overflowing the stack. Readers of a fixed structure (the script
// document) build on JsonTextReader, so that their errors carry positions too.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "models/json.hpp"
#include "models/result.hpp"
#include "models/text.hpp"

namespace velunda {

inline constexpr int max_json_depth = 128;

// One JSON value with only white space (space, tab, line feed, carriage return) around it.
Result<Json> parse_json_text(std::string_view text);

// The reader's message for a value of the wrong kind, in the form
// "invalid type: <found>, expected <wanted>".
std::string invalid_type_message(const Json& found, std::string_view wanted);

class JsonTextReader {
 public:
  // Thrown inside a reader only; read_json_text turns it into an error result.
  struct Failure {
    std::string message;
    std::size_t position;  // byte offset the message points at
  };

  explicit JsonTextReader(std::string_view text) : s_(text) {}

  // One value, then the end of the text.
  Json read_document_value();

 protected:
  [[noreturn]] void fail(std::string message, std::size_t position) const;

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool at_end() const { return i_ >= s_.size(); }
  void skip_ws();
  // Fails with "trailing characters" unless only white space is left.
  void expect_end();
  // Fails once a container at `depth` would be nested too deeply.
  void enter(int depth) const;

  // Reads a value of the wrong kind, then reports it.
  [[noreturn]] void wrong_kind_value(std::string_view wanted, int depth);

  // Steps to the next item of a container whose opening bracket is consumed: past the
  // comma before it (`first` tells there is none); false, past `close`, at the end.
  // `what` names the container in the message for a text that ends inside it.
  bool next_item(bool& first, char close, const char* what);
  // The same for an object, up to the key of its next member.
  bool next_member(bool& first);
  // A member's key and its ":".
  std::string parse_key();
  // A string value, or the wrong-kind error.
  std::string read_string_member(int depth);

  // Reads the elements of an array whose "[" is next, one call of `element` each.
  template <class F>
  void read_elements(int depth, F&& element) {
    enter(depth);
    ++i_;
    bool first = true;
    while (next_item(first, ']', "a list")) element();
  }

  Json parse_value(int depth);
  std::string parse_string();

  std::string_view s_;
  std::size_t i_ = 0;

 private:
  void literal(std::string_view word);
  Json parse_number();
  unsigned read_hex4();
};

// `message` with " at line L column C" for the byte offset `position` of `text`.
std::string with_text_position(std::string_view text, const std::string& message, std::size_t position);

// Runs `read` on a reader of `text` (a JsonTextReader or a class built on it) and turns
// its failure, or text that is not UTF-8, into an error with the position.
template <class Reader = JsonTextReader, class F>
auto read_json_text(std::string_view text, F&& read) -> Result<std::invoke_result_t<F, Reader&>> {
  if (auto bad = invalid_utf8_offset(text); bad != std::string_view::npos)
    return error(with_text_position(text, "invalid UTF-8", bad));
  Reader reader(text);
  try {
    return read(reader);
  } catch (const JsonTextReader::Failure& failure) {
    return error(with_text_position(text, failure.message, failure.position));
  }
}

}  // namespace velunda
