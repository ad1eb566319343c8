/*
 * Checks the reading of CSV and JSON files and the preview runs that start Python, through the
 * plain functions and through the command calls. `DataFiles` writes exact bytes to a folder of its
 * own and compares the rows, columns or error text read back. `Preview` installs a shell script in
 * place of the Python launcher; that script leaves traces such as `seen.path` and `started` under
 * `root_`, which the tests read to learn what ran. Where a command can write its answer as text,
 * that text is held against the JSON text of the value from `dispatch_command`. The later tests
 * overlap, stop or kill runs and then look for leftover files and processes.
 */
#include "commands/data.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "command_fakes.hpp"
#include "commands/command_table.hpp"
#include "commands/python_runner.hpp"
#include "fake_launcher.hpp"
#include "models/json_writer.hpp"
#include "models/preview.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;
using velunda::testing::ScopedEnv;

// A private folder for the files of one test, removed afterwards.
class DataFiles : public ::testing::Test {
 protected:
  // `mkdtemp` replaces the X's in place, so the pattern must be a writable string, and `folder_`
  // is set only once the real name is known. If it fails, the fatal check ends the set-up and the
  // test body does not run.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velunda-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes the bytes unchanged and answers the path, so a call can sit inside the call under test.
  // The stream is a temporary: the file is flushed and closed before the path is returned. A name
  // used again in the same test replaces the earlier content.
  std::string file(const std::string& name, std::string_view bytes) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string missing() const { return (folder_ / "missing.csv").string(); }

  fs::path folder_;
};

// The tail shared by errors for a missing file; each test puts the prefix of its own command in
// front.
const std::string no_such_file = "No such file or directory (os error 2)";
const std::string not_utf8 = "stream did not contain valid UTF-8";

// The blank line stays as a row of one empty cell, and the last row counts without a line end. The
// space before `city` goes, while the comma inside quotes stays part of the cell.
TEST_F(DataFiles, LoadCsvReadsTheFileWithItsByteOrderMarkDropped) {
  auto rows = load_csv_data(file("a.csv", "\xEF\xBB\xBFname, city\r\nAnn,\"Berlin, Germany\"\r\n\r\nBob"));
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (Table{{"name", "city"}, {"Ann", "Berlin, Germany"}, {""}, {"Bob"}}));
}

// For loading rows an empty file is a success with no rows; for detecting columns it is an error,
// as `DetectColumnsOfAnEmptyFileFails` checks.
TEST_F(DataFiles, LoadCsvEmptyFileIsAnEmptyTable) {
  auto rows = load_csv_data(file("empty.csv", ""));
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_TRUE(rows->empty());
}

// The byte E9 opens a three-byte sequence in UTF-8, and here a line feed, a quote or the end of
// the text follows it, so strict decoding has to fail. Without options no other encoding is tried.
TEST_F(DataFiles, ReadErrorsNameTheSystemReason) {
  std::string latin1 = file("latin1.csv", "name\ncaf\xE9\n");
  struct Case {
    std::string got, want;
  } cases[] = {
      {load_csv_data(missing()).error(), "Failed to read CSV: " + no_such_file},
      {load_csv_data(latin1).error(), "Failed to read CSV: " + not_utf8},
      {detect_csv_columns(missing()).error(), "Failed to read CSV: " + no_such_file},
      // Only the header is read: its own bytes must be UTF-8.
      {detect_csv_columns(file("latin1_header.csv", "caf\xE9\n")).error(), "Failed to read CSV: " + not_utf8},
      {load_json_data(missing()).error(), "Failed to read JSON: " + no_such_file},
      {load_json_data(file("latin1.json", "\"caf\xE9\"")).error(), "Failed to read JSON: " + not_utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // A directory can be opened but not read, so this error comes from a later step than that of a
  // missing file.
  EXPECT_TRUE(load_csv_data(folder_.string()).error().starts_with("Failed to read CSV: Is a directory"));
}

// Spaces around a cell go, also between a closing quote and the comma, but spaces inside quotes
// stay. Empty names are dropped: `a,,"", ,b,` gives `a` and `b`. The header is the first line even
// when it is blank, which gives an empty list and not the names from the second line.
TEST_F(DataFiles, DetectColumns) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string> columns;
  } cases[] = {
      {"QuotedNamesWithSpaces", "\"name\" ,\"age\" , city\n1,2,3\n", {"name", "age", "city"}},
      {"SpaceInsideQuotesStays", "\" a \",b", {" a ", "b"}},
      {"QuotedNameWithComma", "\"last, first\",age\n", {"last, first", "age"}},
      {"QuotedNameWithLineBreak", "\"two\nlines\",b\nx,y\n", {"two\nlines", "b"}},
      {"EmptyNamesDropped", "a,,\"\", ,b,\n", {"a", "b"}},
      {"OnlyCommasAndQuotes", ", ,\"\",  \n1,2\n", {}},
      {"BlankFirstLine", "\nname,age\n", {}},
      {"ByteOrderMarkDropped", "\xEF\xBB\xBFname,age\n", {"name", "age"}},
  };
  // Each case overwrites the same file, so the case name in the message tells which content
  // failed.
  for (const auto& c : cases) {
    auto columns = detect_csv_columns(file("columns.csv", c.text));
    ASSERT_TRUE(columns.ok()) << c.name << ": " << columns.error();
    EXPECT_EQ(*columns, c.columns) << c.name;
  }
}

// The column wand and the preview read a file as its Read CSV step does, and name
// repeated columns as pandas does, so that a column is called the same everywhere.
TEST_F(DataFiles, ReadsWithTheStepsEncodingAndDelimiterAndPandasNames) {
  // `rows` is the whole expected table, with the header already renamed. For `a,a,a.1,b,a` the
  // second `a` becomes `a.1`, the written `a.1` then collides and becomes `a.1.1`, and the last
  // `a` becomes `a.2`. Empty header cells repeat without a suffix. The byte 80 is invalid alone in
  // UTF-8 and is the euro sign in Windows-1252, which shows the fallback of `auto`.
  struct Case {
    const char* name;
    std::string_view bytes;
    CsvOptions options;
    Table rows;
  } cases[] = {
      {"Latin1Named", "name;city\ncaf\xE9;K\xF6ln\n", {"latin-1", ";"}, {{"name", "city"}, {"caf\u00e9", "K\u00f6ln"}}},
      {"AutoFallsBackToWindows1252", "name\n\x80 5\n", {"auto", "auto"}, {{"name"}, {"\u20ac 5"}}},
      {"AutoKeepsUtf8AndDropsItsMark",
       "\xEF\xBB\xBF"
       "a|b\n\xC3\xA9|2\n",
       {"auto", "auto"},
       {{"a", "b"}, {"\u00e9", "2"}}},
      {"TabByName", "a\tb\n1\t2\n", {"utf-8", "\\t"}, {{"a", "b"}, {"1", "2"}}},
      {"DetectedSemicolonKeepsCommasInCells", "a;b\n1,5;2,5\n", {"auto", "auto"}, {{"a", "b"}, {"1,5", "2,5"}}},
      {"RepeatedNames", "a,a,a.1,b,a\n1,2,3,4,5\n", {}, {{"a", "a.1", "a.1.1", "b", "a.2"}, {"1", "2", "3", "4", "5"}}},
      {"RepeatedNamesBesideEmptyOnes", "x,,x,\n", {}, {{"x", "", "x.1", ""}}},
  };
  for (const auto& c : cases) {
    std::string path = file("data.csv", c.bytes);
    auto rows = load_csv_data(path, c.options);
    ASSERT_TRUE(rows.ok()) << c.name << ": " << rows.error();
    EXPECT_EQ(*rows, c.rows) << c.name;
    auto columns = detect_csv_columns(path, c.options);
    ASSERT_TRUE(columns.ok()) << c.name << ": " << columns.error();
    // The expected column list comes from the expected header row, so both functions are held to
    // the same names: `x,,x,` gives the row `x`, empty, `x.1`, empty, and the list `x`, `x.1`.
    // Each case therefore needs at least one row.
    auto named = c.rows.front();
    std::erase(named, "");  // the column list leaves out empty names
    EXPECT_EQ(*columns, named) << c.name;
  }
  // An encoding named outright is binding: `utf-8` fails on bytes for which `auto` would fall
  // back.
  EXPECT_EQ(load_csv_data(file("x.csv", "caf\xE9\n"), {"utf-8", ","}).error(), "Failed to read CSV: " + not_utf8);
  // The file is plain ASCII, so the error comes from the encoding's name and not from the content.
  EXPECT_EQ(load_csv_data(file("x.csv", "a\n"), {"klingon", ","}).error(),
            "Failed to read CSV: unknown encoding klingon");
}

TEST_F(DataFiles, DetectColumnsReadsOnlyTheHeader) {
  // Bytes after the header that no encoding would take as UTF-8 are never read, and a
  // header cell may hold a line break inside its quotes.
  std::string big = "\"two\nlines\",b\n" + std::string(1 << 20, '\xFF');
  // The tail is 1,048,576 bytes of FF, which occurs nowhere in valid UTF-8. With `utf-8` named
  // there is no fallback, so success means that the tail was not decoded.
  auto columns = detect_csv_columns(file("big.csv", big), {"utf-8", ","});
  ASSERT_TRUE(columns.ok()) << columns.error();
  EXPECT_EQ(*columns, (std::vector<std::string>{"two\nlines", "b"}));
  // With no line feed at all, the end of the file ends the header.
  auto unended = detect_csv_columns(file("one.csv", "a,b"));
  ASSERT_TRUE(unended.ok()) << unended.error();
  EXPECT_EQ(*unended, (std::vector<std::string>{"a", "b"}));
}

// The byte order mark does not count as content. A file with a single blank line is different: it
// has a header, only one without names.
TEST_F(DataFiles, DetectColumnsOfAnEmptyFileFails) {
  EXPECT_EQ(detect_csv_columns(file("empty.csv", "")).error(), "CSV file is empty");
  EXPECT_EQ(detect_csv_columns(file("bom.csv", "\xEF\xBB\xBF")).error(), "CSV file is empty");
}

TEST_F(DataFiles, LoadJsonAnswersAnyValue) {
  struct Case {
    std::string_view text;
    Json value;
  } cases[] = {
      {" [1, \"two\", null]\r\n", Json::array({1, "two", nullptr})},
      {"42", 42},
      {"null", nullptr},
      {"{\"b\": 1, \"a\": 2}", Json{{"b", 1}, {"a", 2}}},
  };
  for (const auto& c : cases) {
    auto value = load_json_data(file("value.json", c.text));
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.error();
    EXPECT_EQ(*value, c.value) << c.text;
  }
  // A number written with a fraction stays floating, even when the fraction is zero.
  auto real = load_json_data(file("real.json", "1.0"));
  ASSERT_TRUE(real.ok());
  EXPECT_TRUE(real->is_number_float());
}

// The place is where reading had to stop: in `[1, 2] x` the `x` is the eighth character. Unlike
// the CSV reader, the JSON reader does not drop a byte order mark, so it fails at column 1.
TEST_F(DataFiles, LoadJsonParseErrorsNamePlace) {
  EXPECT_EQ(load_json_data(file("trailing.json", "[1, 2] x")).error(),
            "Failed to parse JSON: trailing characters at line 1 column 8");
  EXPECT_EQ(load_json_data(file("bom.json", "\xEF\xBB\xBF{}")).error(),
            "Failed to parse JSON: expected value at line 1 column 1");
  EXPECT_TRUE(load_json_data(file("empty.json", "")).error().starts_with("Failed to parse JSON: "));
}

// Both sides of the limit: 128 open brackets are accepted, and with 129 the error points at the
// 129th bracket, hence column 129.
TEST_F(DataFiles, LoadJsonNestingLimit) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  auto deepest = load_json_data(file("128.json", nested(128, '[', ']')));
  ASSERT_TRUE(deepest.ok()) << deepest.error();
  EXPECT_EQ(load_json_data(file("129.json", nested(129, '[', ']'))).error(),
            "Failed to parse JSON: recursion limit exceeded at line 1 column 129");
  // Far deeper input must be refused, not overflow the reader's stack.
  std::string objects;
  // Makes 200,000 objects of five characters each, about a million bytes, and none is closed. The
  // expected error is the depth limit, so the reader must give up long before it reaches the
  // missing braces.
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  EXPECT_TRUE(
      load_json_data(file("deep.json", objects)).error().starts_with("Failed to parse JSON: recursion limit exceeded"));
}

TEST_F(DataFiles, LoadCsvCommandAnswersRowsOfTexts) {
  // Only `path` is given here, so the encoding and delimiter may be left out. Cells are answered
  // as JSON strings, also when they look like numbers, as the `"1"` below shows.
  Json args = {{"path", file("a.csv", "name,city\nAnn,\"Berlin, Germany\"\n")}};
  auto answer = dispatch_command("load_csv_data", args, CommandContext{});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(json_text(*answer), R"([["name","city"],["Ann","Berlin, Germany"]])");

  Json latin = {{"path", file("l.csv", "n;c\ncaf\xE9;1\n")}, {"encoding", "latin-1"}, {"delimiter", "auto"}};
  auto rows = dispatch_command("load_csv_data", latin, CommandContext{});
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(json_text(*rows), "[[\"n\",\"c\"],[\"caf\u00e9\",\"1\"]]");
  auto names = dispatch_command("detect_csv_columns", latin, CommandContext{});
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_EQ(json_text(*names), R"(["n","c"])");
}

// The answer text written as the file is read is the text of the rows read whole, and the
// errors are the same texts; a failure leaves what the text held before.
TEST_F(DataFiles, LoadCsvAnswerTextIsTheTextOfTheRows) {
  // No expected text is listed: the value from `dispatch_command` is the measure, and other tests
  // check that value. The cases gather input where text written piece by piece could differ, such
  // as quotes, control characters, ragged rows and renamed headers.
  struct Case {
    const char* name;
    std::string_view bytes;
    CsvOptions options;
  } cases[] = {
      {"Quoting", "a,b\n\"x, y\",\"say \"\"hi\"\"\"\n\"\",\"\"\"\"\n", {}},
      {"NonAscii", "名前,città\n\xC3\x84rger,\xF0\x9F\x98\x80\n", {}},
      {"EmbeddedLineBreaks", "a,b\n\"one\ntwo\",\"cr\r\nlf\"\r\n", {}},
      {"RaggedRows", "a,b,c\n1\n1,2,3,4\n\n,\n", {}},
      {"ByteOrderMark",
       "\xEF\xBB\xBF"
       "a,b\r\n1,2\r\n",
       {}},
      {"OnlyAByteOrderMark", "\xEF\xBB\xBF", {}},
      {"Empty", "", {}},
      {"OneEmptyLine", "\n", {}},
      {"NoFinalLineFeed", "a\n1", {}},
      {"EscapedCharacters", "a\\b,\"tab\tin\"\x01,\x7F\n\"\x1F\",/\n", {}},
      {"UnclosedQuote", "a,\"b\nc,d\n", {}},
      {"TextAfterClosingQuote", "\"ab\" cd , e\n", {}},
      {"QuoteInsideACell", "a\"b,c\"\n", {}},
      {"WhiteSpaceTrimmed", " a ,\t b\xC2\xA0\n\xE2\x80\x83 c ,\"  d  \"\n", {}},
      {"RepeatedHeaderNames", "a,a,a.1,,\n1,2,3,4,5\n", {}},
      {"Latin1", "name;city\ncaf\xE9;K\xF6ln\n", {"latin-1", ";"}},
      {"AutoFallsBackToWindows1252", "name\n\x80 5\n", {"auto", "auto"}},
      {"DetectedSemicolon", "a;b\n1,5;2,5\n", {"auto", "auto"}},
      {"TabByName", "a\tb\n1\t2\n", {"utf-8", "\\t"}},
  };
  for (const auto& c : cases) {
    Json args = {
        {"path", file("data.csv", c.bytes)}, {"encoding", c.options.encoding}, {"delimiter", c.options.delimiter}};
    auto value = dispatch_command("load_csv_data", args, CommandContext{});
    ASSERT_TRUE(value.ok()) << c.name << ": " << value.error();
    // The text starts out non-empty, so the comparison also shows that the answer is appended and
    // does not replace what was there.
    std::string out = "before:";
    auto written = write_command_answer("load_csv_data", args, CommandContext{}, out);
    ASSERT_TRUE(written.ok()) << c.name << ": " << written.error();
    EXPECT_EQ(out, "before:" + json_text(*value)) << c.name;
  }

  std::string latin1 = file("latin1.csv", "name\ncaf\xE9\n");
  // An empty `error` means that only the sameness of the two calls' errors is checked, not the
  // wording.
  struct Failure {
    const char* name;
    Json args;
    std::string error;
  } failures[] = {
      {"Missing", {{"path", missing()}}, "Failed to read CSV: " + no_such_file},
      {"NotUtf8", {{"path", latin1}}, "Failed to read CSV: " + not_utf8},
      {"UnknownEncoding", {{"path", latin1}, {"encoding", "klingon"}}, "Failed to read CSV: unknown encoding klingon"},
      {"UnknownDelimiter",
       {{"path", file("plain.csv", "a\n")}, {"delimiter", "xy"}},
       "Failed to read CSV: unknown delimiter xy"},
      // The argument errors' own texts are the table's; here only their sameness counts.
      {"NoPath", Json::object(), ""},
      {"PathNotAText", {{"path", 5}}, ""},
  };
  for (const auto& c : failures) {
    auto value = dispatch_command("load_csv_data", c.args, CommandContext{});
    ASSERT_FALSE(value.ok()) << c.name;
    std::string out = "before:";
    auto written = write_command_answer("load_csv_data", c.args, CommandContext{}, out);
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), value.error()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(written.error(), c.error) << c.name;
    }
    // In the `NotUtf8` case the bad byte comes after a good header row, so a writer that adds rows
    // while it reads must leave none of them behind when it fails.
    EXPECT_EQ(out, "before:") << c.name;
  }
  std::string out;
  EXPECT_TRUE(write_command_answer("load_csv_data", {{"path", folder_.string()}}, CommandContext{}, out)
                  .error()
                  .starts_with("Failed to read CSV: Is a directory"));
}

// Commands that build a value answer the text of that value through the same call.
TEST_F(DataFiles, AnswerTextOfOtherCommandsIsTheirValuesText) {
  // Tells which commands write their text directly. `write_command_answer` takes the others as
  // well and writes the JSON text of their value.
  EXPECT_FALSE(command_writes_text("load_json_data"));
  EXPECT_TRUE(command_writes_text("load_csv_data"));
  EXPECT_TRUE(command_writes_text("execute_until_step"));
  Json args = {{"path", file("a.json", R"({"b": [1, 2.5, "x\u00e9"], "a": null})")}};
  std::string out;
  ASSERT_TRUE(write_command_answer("load_json_data", args, CommandContext{}, out).ok());
  // The escape in the file is read as the character itself and written back as UTF-8 without an
  // escape. The keys keep the order of the file, `b` before `a`.
  EXPECT_EQ(out, R"({"b":[1,2.5,"x)"
                 "\u00e9"
                 R"("],"a":null})");
  EXPECT_EQ(write_command_answer("no_such_command", Json::object(), CommandContext{}, out).error(),
            "command no_such_command not found");
}

// The preview with a fake launcher: what it is given, and how each outcome is answered.
class Preview : public velunda::testing::FakeLauncherTest {
 protected:
  // The fake keeps a copy of the script and its path, then behaves as told.
  void install_recording_py(const std::string& then) {
    // The launcher gets the script's path as its first argument. The copy has to be made while the
    // fake runs, because the preview removes the script when it is done. A test can also take a
    // missing `seen.path` as proof that nothing ran.
    install_py("cp \"$1\" '" + (root_ / "seen.py").string() + "'\nprintf '%s' \"$1\" > '" +
               (root_ / "seen.path").string() + "'\n" + then);
  }
  // The first name a run tries; if something already holds it, the run goes on to
  // `pevrin_preview_1.py`.
  fs::path preview_file() const { return scripts_folder() / "pevrin_preview.py"; }

  // A process of ours starts a preview whose Python never ends, and is killed mid-run.
  void kill_a_process_mid_preview() {
    // `exec` keeps the process id, so the id that the shell writes to `started` is later that of
    // `sleep`, and a test can kill the orphan by it.
    install_py("echo $$ > '" + (root_ / "started").string() + "'\nexec sleep 30");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)execute_until_step({}, 0, "df");
      ::_exit(0);
    }
    // Waits for content and not just for the file, since the shell creates the file before it
    // writes the id into it.
    auto started = [&] { return !velunda::testing::read_all(root_ / "started").empty(); };
    // At most 1000 pauses of 10 ms, about ten seconds. The check that follows leaves only this
    // helper when it fails, which is why callers wrap the call in `ASSERT_NO_FATAL_FAILURE`.
    for (int i = 0; i < 1000 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(started());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
};

// Compares the path and the content that the launcher saw with `preview_program` for the same
// actions and step. The empty line that the fake prints before the end marker does not become a
// row.
TEST_F(Preview, RunsTheProgramFromThePrivateFolderAndRemovesIt) {
  install_recording_py("printf '__DATAFRAME_START__\\na,b\\n1,2\\n\\n__DATAFRAME_END__\\n'");
  std::vector<Action> actions = {Action{"comment", Json{{"text", "one"}}}, Action{"comment", Json{{"text", "two"}}}};
  auto rows = execute_until_step(actions, 0, "df");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (Table{{"a", "b"}, {"1", "2"}}));
  EXPECT_EQ(velunda::testing::read_all(root_ / "seen.path"), preview_file().string());
  EXPECT_EQ(velunda::testing::read_all(root_ / "seen.py"), preview_program(actions, 0, "df"));
  EXPECT_FALSE(fs::exists(preview_file()));
}

// A non-zero exit answers what was written to standard error, with an undecodable byte (octal 351)
// replaced by U+FFFD. With exit zero standard error is ignored, and the text after `__ERROR__` is
// the whole error, without a prefix.
TEST_F(Preview, AnswersEachOutcome) {
  struct Case {
    const char* name;
    const char* then;
    std::string error;
  } cases[] = {
      {"Traceback", "printf 'Traceback (most recent call last):\\nValueError: bad\\n' >&2; exit 1",
       "Python execution failed: Traceback (most recent call last):\nValueError: bad\n"},
      {"UndecodableError", "printf 'caf\\351\\n' >&2; exit 2", "Python execution failed: caf\xEF\xBF\xBD\n"},
      {"ErrorOnStandardErrorButExitZero", "echo warning >&2; echo '__ERROR__Dataframe \"df\" not found'",
       "Dataframe \"df\" not found"},
      {"NoMarkers", "echo hello", "Dataframe start marker not found"},
  };
  for (const auto& c : cases) {
    install_recording_py(c.then);
    auto rows = execute_until_step({}, 0, "df");
    ASSERT_FALSE(rows.ok()) << c.name;
    EXPECT_EQ(rows.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(preview_file())) << c.name;
  }
}

// The preview's answer text, written as the output is read, is the text of the table read
// whole; each failing outcome answers the same error.
TEST_F(Preview, AnswerTextIsTheTextOfTheTable) {
  // Holds failing outcomes too: what is compared is whether both ways of answering agree, not what
  // they say.
  struct Case {
    const char* name;
    const char* then;
  } cases[] = {
      {"Table", "printf '__DATAFRAME_START__\\na,b\\n1,2\\n\\n__DATAFRAME_END__\\n'"},
      {"QuotesAndLineBreaks",
       "printf '__DATAFRAME_START__\\ncity,note\\n\"Berlin, Germany\",\"two\\nlines "
       "\"\"q\"\"\"\\n\\n__DATAFRAME_END__\\n'"},
      {"NonAscii", "printf '__DATAFRAME_START__\\nn\\nK\\303\\266ln \\360\\237\\230\\200\\n\\n__DATAFRAME_END__\\n'"},
      {"UndecodableOutput", "printf '__DATAFRAME_START__\\nn\\ncaf\\351\\n\\n__DATAFRAME_END__\\n'"},
      {"NothingBetweenMarkers", "printf '__DATAFRAME_START__\\n__DATAFRAME_END__\\n'"},
      {"Traceback", "printf 'Traceback (most recent call last):\\nValueError: bad\\n' >&2; exit 1"},
      {"MissingFrame", "echo '__ERROR__Dataframe \"df\" not found'"},
      {"NoMarkers", "echo hello"},
      {"NoEndMarker", "printf '__DATAFRAME_START__\\na\\n'"},
  };
  Json args = {{"actions", Json::array()}, {"stepIndex", 0}, {"varName", "df"}};
  for (const auto& c : cases) {
    install_py(c.then);
    auto value = dispatch_command("execute_until_step", args, CommandContext{});
    std::string out = "before:";
    auto written = write_command_answer("execute_until_step", args, CommandContext{}, out);
    // Fatal, because the branch below reads the value or the error of both results according to
    // `value` alone.
    ASSERT_EQ(written.ok(), value.ok()) << c.name;
    if (value) {
      EXPECT_EQ(out, "before:" + json_text(*value)) << c.name;
    } else {
      EXPECT_EQ(written.error(), value.error()) << c.name;
      EXPECT_EQ(out, "before:") << c.name;
    }
  }
  // `1x` starts with a digit and so is no Python identifier. Only the sameness of the two errors
  // counts here; the wording for bad names is checked in `RefusesWhatWouldReachTheProgramAsCode`.
  std::string out;
  EXPECT_EQ(
      write_command_answer("execute_until_step", {{"actions", Json::array()}, {"stepIndex", 0}, {"varName", "1x"}},
                           CommandContext{}, out)
          .error(),
      dispatch_command("execute_until_step", {{"actions", Json::array()}, {"stepIndex", 0}, {"varName", "1x"}},
                       CommandContext{})
          .error());
}

// No fake is installed first, so there is nothing to start. The script file must be gone all the
// same.
TEST_F(Preview, LauncherMissing) {
  auto rows = execute_until_step({}, 0, "df");
  EXPECT_EQ(rows.error(), "Failed to execute Python: program not found");
  EXPECT_FALSE(fs::exists(preview_file()));
}

TEST_F(Preview, ScriptThatCannotBeCreated) {
  install_recording_py("exit 0");
  // With no runtime folder and a `TMPDIR` that does not exist, there is no place left for the
  // script, and the run must end before it starts Python.
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", (root_ / "missing folder").string());
  auto rows = execute_until_step({}, 0, "df");
  EXPECT_EQ(rows.error(), "Failed to create temp script: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(root_ / "seen.path")) << "Python must not run";
}

TEST_F(Preview, WhatHoldsTheNameIsLeftAloneAndTheRunTakesAnother) {
  install_recording_py("exit 0");
  // A directory takes the name, so the run can neither create nor overwrite a file there. That the
  // error is the missing marker shows that the run did start, under the next name.
  fs::create_directories(preview_file());
  // The call above may have created the parent folder with the default mode; this limits it to the
  // owner, as a private folder has to be.
  fs::permissions(scripts_folder(), fs::perms::owner_all);
  auto rows = execute_until_step({}, 0, "df");
  EXPECT_EQ(rows.error(), "Dataframe start marker not found");
  EXPECT_EQ(velunda::testing::read_all(root_ / "seen.path"), (scripts_folder() / "pevrin_preview_1.py").string());
  EXPECT_TRUE(fs::is_directory(preview_file())) << "a file we did not make is left alone";
}

// A preview run is bounded: its output, its time, and a stop from the panel; each ends
// the run's whole process group with an error that says why.
TEST_F(Preview, BoundedRunsEndTheirWholeGroup) {
  // `stop` marks the case that is ended by `stop_previews`; the others end by the limits they
  // carry.
  struct Case {
    const char* name;
    const char* then;
    PreviewLimits limits;
    bool stop;
    std::string error;
  };
  PreviewLimits small_output;
  // `yes` prints without end, so this limit is certain to be reached.
  small_output.output_bytes = 100'000;
  PreviewLimits short_time;
  // The error gives whole seconds, so 1.5 s reads as 2 s in the expected text.
  short_time.time = std::chrono::milliseconds(1500);
  // Each script leaves a `sleep 600` in the background. Ending only the process that was started
  // would leave it running, and the check of the group below would find it.
  const Case cases[] = {
      {"output", "sleep 600 &\necho __DATAFRAME_START__\nexec yes a,b", small_output, false,
       "Preview output too large"},
      {"time", "sleep 600 &\nexec sleep 600", short_time, false,
       "Preview stopped: it ran longer than its time limit (2 s)"},
      {"stop", "sleep 600 &\nexec sleep 600", PreviewLimits{}, true, "Preview stopped"},
  };
  for (const auto& c : cases) {
    // Removed so that the wait below cannot take the process id of the previous case for this one.
    fs::remove(root_ / "started");
    install_py(std::string("echo $$ > '") + (root_ / "started").string() + "'\n" + c.then);
    // The call blocks until the run ends, so it needs a thread of its own while the test watches
    // and stops it. A table would come back as `a table`, which matches none of the expected
    // errors.
    auto preview = std::async(std::launch::async, [&] {
      auto rows = execute_until_step({}, 0, "df", c.limits);
      return rows.ok() ? std::string("a table") : rows.error();
    });
    auto started = [&] { return !velunda::testing::read_all(root_ / "started").empty(); };
    while (!started()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The started process leads its own group, so its id is also the id of the group.
    int group = std::stoi(velunda::testing::read_all(root_ / "started"));
    // Tried again while it answers 0: the stop must reach a preview that is running, or the run
    // would go on until its default time limit.
    if (c.stop) {
      while (stop_previews() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // `get` also waits for the run to end, so the group and the folder are looked at only
    // afterwards.
    EXPECT_EQ(preview.get(), c.error) << c.name;
    EXPECT_TRUE(velunda::testing::live_group_members(group).empty()) << c.name;
    EXPECT_TRUE(fs::is_empty(scripts_folder())) << c.name;
  }
}

TEST_F(Preview, RefusesWhatWouldReachTheProgramAsCode) {
  install_recording_py("exit 0");
  // The first action is good and the second has a list where text belongs. Steps count from 0 in
  // the call and from 1 in the error, so step 1 is reported as Step 2.
  std::vector<Action> wrong_step = {Action{"comment", Json{{"text", "c"}}},
                                    Action{"read_csv", Json{{"var_name", "df"}, {"file_path", Json::array({"x"})}}}};
  struct Case {
    const char* name;
    std::vector<Action> actions;
    std::uint64_t step;
    std::string var_name;
    std::string error;
  } cases[] = {
      {"frame name",
       {},
       0,
       "df.to_csv(); import os; df",
       "Data frame name must be a Python identifier that is not a keyword"},
      {"keyword", {}, 0, "lambda", "Data frame name must be a Python identifier that is not a keyword"},
      {"step in range", wrong_step, 1, "df", "Step 2 (Read CSV): file_path must be text"},
  };
  for (const auto& c : cases) {
    auto rows = execute_until_step(c.actions, c.step, c.var_name);
    ASSERT_FALSE(rows.ok()) << c.name;
    EXPECT_EQ(rows.error(), c.error) << c.name;
  }
  // One check for the whole loop: had any of the refused calls started the fake, this file would
  // exist.
  EXPECT_FALSE(fs::exists(root_ / "seen.path")) << "nothing may run";
  // A step past the one previewed does not run, so it is not read either.
  (void)execute_until_step(wrong_step, 0, "df");
  EXPECT_TRUE(fs::exists(root_ / "seen.path"));
}

// The fake answers a table holding the variable name that its program asks for, after
// a pause that makes the runs overlap.
constexpr const char* echo_var_name =
    "sleep 0.3\n"
    "name=$(sed -n \"s/^if '\\(.*\\)' in locals():$/\\1/p\" \"$1\")\n"
    "printf '__DATAFRAME_START__\\nvar\\n%s\\n\\n__DATAFRAME_END__\\n' \"$name\"";

TEST_F(Preview, SimultaneousPreviewsInOneProcessEachGetTheirOwnTable) {
  // The fake takes the name from the program it was given, so a run that got another run's script
  // would answer the wrong name.
  install_py(echo_var_name);
  std::vector<std::string> names = {"first", "second", "third", "fourth"};
  // Sized before the threads start, so each writes only its own element and no lock is needed.
  std::vector<std::string> answers(names.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < names.size(); ++i)
    threads.emplace_back([&, i] {
      auto rows = execute_until_step({}, 0, names[i]);
      // The table is the header `var` and one row, so the first cell of the last row is the name.
      answers[i] = rows.ok() ? (*rows).back().front() : rows.error();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, names);
  EXPECT_TRUE(fs::is_empty(scripts_folder()));
}

TEST_F(Preview, SimultaneousPreviewsInTwoProcessesEachGetTheirOwnTable) {
  // The two processes share no memory after the fork, so only the file system can keep their
  // scripts apart.
  install_py(echo_var_name);
  std::vector<std::string> names = {"parent", "child"};
  // The child answers through a file; the parent previews at the same time.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto rows = execute_until_step({}, 0, names[1]);
    // The stream is a temporary and is flushed at the end of this statement. That matters because
    // `_exit` flushes nothing.
    std::ofstream(root_ / "child.answer") << (rows.ok() ? (*rows).back().front() : rows.error());
    ::_exit(0);
  }
  auto rows = execute_until_step({}, 0, names[0]);
  int status = 0;
  // The child is waited for before the parent's own rows are checked, so it is reaped even if that
  // check fails, and its answer file is complete when read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ((*rows).back().front(), names[0]);
  EXPECT_EQ(velunda::testing::read_all(root_ / "child.answer"), names[1]);
  EXPECT_TRUE(fs::is_empty(scripts_folder()));
}

// A preview whose process is killed leaves its file; the next start removes it, and
// only it: the file of a run still going, and files of others, stay.
TEST_F(Preview, FilesOfAKilledProcessAreRemovedAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(kill_a_process_mid_preview());
  ::kill(std::stoi(velunda::testing::read_all(root_ / "started")), SIGKILL);  // the orphaned fake
  ASSERT_TRUE(fs::exists(preview_file())) << "the killed run left its file";

  // Held in a variable until the end of the test, so this file belongs to a running process while
  // the stale ones are removed.
  auto live = RunFile::create(scripts_folder(), "automation_1", "in use");
  ASSERT_TRUE(live.ok()) << live.error();
  std::ofstream(scripts_folder() / "pick_position.py") << "picker";
  std::ofstream(scripts_folder() / "notes.txt") << "not ours";
  remove_stale_run_files();
  EXPECT_FALSE(fs::exists(preview_file()));
  EXPECT_TRUE(fs::exists(live->path()));
  EXPECT_TRUE(fs::exists(scripts_folder() / "pick_position.py"));
  EXPECT_TRUE(fs::exists(scripts_folder() / "notes.txt"));
}

// Without a runtime folder the programs go to a fallback folder in TMPDIR; a process
// killed mid-run leaves that folder behind, and the next start removes it, but never the
// folder of a process that still runs.
TEST_F(Preview, FallbackFolderOfAKilledProcessIsRemovedAtTheNextStart) {
  // Set before the helper forks, so that the child inherits it and takes the fallback folder.
  ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  ASSERT_NO_FATAL_FAILURE(kill_a_process_mid_preview());
  auto left = [&] {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root_ / "tmp")) folders.push_back(entry.path());
    return folders;
  };
  // Fatal, since the next line takes the first entry. The helper's folder must be the only one, so
  // this process creates its own later.
  ASSERT_EQ(left().size(), 1u) << "the killed run left its folder";
  fs::path killed = left()[0];
  // The folder still holds files, so removing it takes more than deleting an empty directory.
  ASSERT_FALSE(fs::is_empty(killed));

  auto own = private_temp_folder();  // this process's, in use
  ASSERT_TRUE(own.ok()) << own.error();
  // The name begins like that of a folder of ours, but others may read it. The name alone must not
  // be enough for it to be removed.
  fs::create_directory(root_ / "tmp" / "velunda-notour");
  fs::permissions(root_ / "tmp" / "velunda-notour", fs::perms::owner_all | fs::perms::others_read);  // not private
  remove_stale_run_files();
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::is_directory(*own));
  EXPECT_TRUE(fs::is_directory(root_ / "tmp" / "velunda-notour"));
}

// An exit that runs no destructors still takes this process's files with it.
TEST_F(Preview, OwnTempFilesGoAtOnce) {
  ASSERT_TRUE(private_temp_folder().ok());
  auto first = RunFile::create(scripts_folder(), "automation_2", "a");
  auto second = RunFile::create(scripts_folder(), "pevrin_preview", "b");
  ASSERT_TRUE(first.ok() && second.ok());
  // Both `RunFile` objects are still alive here, so an empty folder afterwards is the work of this
  // call and not of their destructors.
  remove_own_temp_files();
  EXPECT_TRUE(fs::is_empty(scripts_folder()));
}

}  // namespace
}  // namespace velunda
