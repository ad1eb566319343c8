/*
 * Checks the path between a page and its native shell: a text message is parsed into a command
 * call or a dialog request, a bridge runs it at once, on an executor's worker or through a dialog
 * handler, and the answer goes back as JSON text. The parsing, reply, event and file-name helpers
 * are tested on plain strings. The bridge tests replace the UI loop with a queue that the test
 * drains itself, so a task command's reply callback runs on the test's own thread, inside run().
 * That is why replies can be gathered in vectors without a lock. The last tests drive the executor
 * alone, and read their results after its destructor has let queued work finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "models/json_reader.hpp"
#include "models/json_writer.hpp"
#include "models/text.hpp"
#include "shell/bridge.hpp"

namespace velunda {
namespace {

using namespace std::chrono_literals;

// A reply that does not parse is recorded as a failure but does not stop the test. The caller then
// gets a default Json, so its own comparison fails too instead of reading an empty result.
Json reply_json(const std::string& text) {
  auto parsed = parse_json_text(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed ? *parsed : Json();
}

// The message is a std::string because the two nesting cases are built at run time. The name
// appears in the output when a case fails.
struct MalformedCase {
  const char* name;
  std::string message;
};

// Each case must be refused with the same opening words. The arguments travel as JSON text inside
// a JSON string, so they are parsed a second time and can fail at either level: "args" may be an
// object instead of text, text that is not JSON, or JSON that is not an object.
TEST(PageMessage, MalformedMessagesAnswerAnErrorText) {
  // The last two rows test the depth limit at both levels. The first nests 1000 arrays in the
  // message itself. In the second the message is one flat object, and the 200 arrays appear only
  // once the "args" text is parsed.
  const MalformedCase cases[] = {
      {"empty", ""},
      {"not_json", "velunda"},
      {"trailing_text", R"({"cmd":"x"} x)"},
      {"array", "[]"},
      {"neither_cmd_nor_dialog", "{}"},
      {"cmd_not_text", R"({"cmd":5})"},
      {"args_not_text", R"({"cmd":"load_script","args":{"path":"x"}})"},
      {"args_text_not_json", R"({"cmd":"load_script","args":"{"})"},
      {"args_not_object", R"({"cmd":"load_script","args":"[1]"})"},
      {"dialog_unknown", R"({"dialog":"folder"})"},
      {"dialog_not_text", R"({"dialog":1})"},
      {"ask_without_text", R"({"dialog":"ask"})"},
      {"filters_not_array", R"({"dialog":"open","options":{"filters":"csv"}})"},
      {"filter_without_name", R"({"dialog":"open","options":{"filters":[{"extensions":["csv"]}]}})"},
      {"filter_extension_not_text", R"({"dialog":"save","options":{"filters":[{"name":"A","extensions":[1]}]}})"},
      {"default_path_not_text", R"({"dialog":"save","options":{"defaultPath":3}})"},
      {"nested_too_deep", std::string(1000, '[') + std::string(1000, ']')},
      {"args_nested_too_deep",
       R"({"cmd":"x","args":")" + std::string("{\\\"a\\\":") + std::string(200, '[') + std::string(200, ']') + "}\"}"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_message(c.message);
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_TRUE(parsed.error().starts_with("Malformed message from the page: ")) << c.name << ": " << parsed.error();
  }
}

// The outer parse unescapes the "args" string and the inner parse must then keep what it finds:
// "b" stays ahead of "a", 1 stays an integer and 1.0 a float. Values are kept but not their
// spelling, so 2.5e3 is written back as 2500.0.
TEST(PageMessage, CommandArgumentsKeepKeyOrderAndNumberKinds) {
  auto parsed = parse_page_message(R"({"cmd":"save_script","args":"{\"b\":1,\"a\":1.0,\"c\":[2.5e3]}"})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto& call = std::get<CommandCall>(*parsed);
  EXPECT_EQ(call.name, "save_script");
  // Comparing the text checks key order and number kinds together.
  EXPECT_EQ(json_text(call.args), R"({"b":1,"a":1.0,"c":[2500.0]})");
  EXPECT_TRUE(call.args["b"].is_number_integer());
  EXPECT_TRUE(call.args["a"].is_number_float());
}

// Absent and null "args" both give an empty object, so a command need not tell them apart. The
// name is neither trimmed nor lowercased, which leaves the later lookup to match it exactly as
// sent.
TEST(PageMessage, MissingArgumentsAreAnEmptyObjectAndNamesAreKeptAsSent) {
  for (const char* message : {R"({"cmd":" Stop_recording "})", R"({"cmd":" Stop_recording ","args":null})"}) {
    auto parsed = parse_page_message(message);
    ASSERT_TRUE(parsed.ok()) << message;
    const auto& call = std::get<CommandCall>(*parsed);
    EXPECT_EQ(call.name, " Stop_recording ");
    EXPECT_EQ(call.args, Json::object());
  }
}

// Filters and a default path are optional, and leaving them out gives an empty list and an unset
// value. A "choose" request is stricter, as the refused messages further down show.
TEST(PageMessage, DialogRequests) {
  auto open = parse_page_message(
      R"({"dialog":"open","options":{"filters":[{"name":"Scripts","extensions":["json"]},{"name":"All","extensions":["*"]}]}})");
  ASSERT_TRUE(open.ok()) << open.error();
  // A reference into `open`, valid only while that result lives.
  const auto& request = std::get<DialogRequest>(*open);
  EXPECT_EQ(request.kind, DialogKind::open_file);
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "Scripts");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_FALSE(request.default_path.has_value());

  auto save = parse_page_message(R"({"dialog":"save","options":{"filters":[],"defaultPath":"My Script.json"}})");
  ASSERT_TRUE(save.ok()) << save.error();
  EXPECT_EQ(std::get<DialogRequest>(*save).kind, DialogKind::save_file);
  EXPECT_EQ(std::get<DialogRequest>(*save).default_path, "My Script.json");

  auto no_options = parse_page_message(R"({"dialog":"open"})");
  ASSERT_TRUE(no_options.ok());
  EXPECT_TRUE(std::get<DialogRequest>(*no_options).filters.empty());

  auto ask = parse_page_message(R"({"dialog":"ask","text":"Clear all actions?"})");
  ASSERT_TRUE(ask.ok());
  EXPECT_EQ(std::get<DialogRequest>(*ask).kind, DialogKind::ask);
  EXPECT_EQ(std::get<DialogRequest>(*ask).text, "Clear all actions?");

  auto save_changes = parse_page_message(R"({"dialog":"save_changes","text":"Save changes?"})");
  ASSERT_TRUE(save_changes.ok());
  EXPECT_EQ(std::get<DialogRequest>(*save_changes).kind, DialogKind::save_changes);
  EXPECT_EQ(std::get<DialogRequest>(*save_changes).text, "Save changes?");

  auto choose = parse_page_message(R"({"dialog":"choose","text":"Play?","choices":["Play Anyway","Go to Step 3"]})");
  ASSERT_TRUE(choose.ok()) << choose.error();
  EXPECT_EQ(std::get<DialogRequest>(*choose).kind, DialogKind::choose);
  EXPECT_EQ(std::get<DialogRequest>(*choose).choices, (std::vector<std::string>{"Play Anyway", "Go to Step 3"}));
  // Refused in turn: no choices, an empty list, an empty label, a label that is not text, five
  // labels, and no question text. The accepted request above has two labels.
  for (const char* bad : {R"({"dialog":"choose","text":"Play?"})", R"({"dialog":"choose","text":"Play?","choices":[]})",
                          R"({"dialog":"choose","text":"Play?","choices":["a",""]})",
                          R"({"dialog":"choose","text":"Play?","choices":["a",1]})",
                          R"({"dialog":"choose","text":"Play?","choices":["a","b","c","d","e"]})",
                          R"({"dialog":"choose","choices":["a"]})"}) {
    auto refused = parse_page_message(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error().rfind("Malformed message from the page: ", 0), 0u) << refused.error();
  }

  // The open dialog takes a starting place too.
  auto open_at = parse_page_message(R"({"dialog":"open","options":{"defaultPath":"/home/u/s.json"}})");
  ASSERT_TRUE(open_at.ok());
  EXPECT_EQ(std::get<DialogRequest>(*open_at).default_path, "/home/u/s.json");
}

// An extension is looked for in the last path component alone and after its first character, so
// "/s.d/plain" and "/s/.hidden" both count as having none. With two filters the first one's
// extension is used, giving "/s/run.py". No filters, or just "*", leave the name as chosen.
TEST(SaveDialog, AddsTheFiltersExtensionToANameWithoutOne) {
  const std::vector<FileFilter> script{{"Automation Script", {"json"}}};
  const std::vector<FileFilter> python{{"Python Script", {"py"}}, {"All", {"*"}}};
  // The filters are held by reference, so the rows share the named vectors of this test.
  struct Case {
    const char* chosen;
    const std::vector<FileFilter>& filters;
    const char* path;
  };
  const std::vector<FileFilter> none;
  const std::vector<FileFilter> any{{"All", {"*"}}};
  const Case cases[] = {
      {"/s/handbuilt", script, "/s/handbuilt.json"},
      {"/s/handbuilt.json", script, "/s/handbuilt.json"},
      {"/s/notes.txt", script, "/s/notes.txt"},  // an extension of the user's own stays
      {"/s/run", python, "/s/run.py"},
      {"/s/.hidden", script, "/s/.hidden.json"},  // a leading dot is no extension
      {"/s.d/plain", script, "/s.d/plain.json"},  // a dot in a folder's name is no extension
      {"/s/plain", none, "/s/plain"},
      {"/s/plain", any, "/s/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_default_extension(c.chosen, c.filters), c.path) << c.chosen;
}

// These words are what the page receives as the value of a reply, so changing a spelling here
// changes what page code has to compare with.
TEST(SaveDialog, ChoicesReachThePageAsTheirNames) {
  EXPECT_EQ(reply_text(Json(std::string(save_choice_text(SaveChoice::save)))), R"({"ok":true,"value":"save"})");
  EXPECT_EQ(save_choice_text(SaveChoice::discard), "discard");
  EXPECT_EQ(save_choice_text(SaveChoice::cancel), "cancel");
}

// A success carries "value" and a failure carries "error", with "ok" telling them apart. A null
// value is still written out, so the page finds the key. The error is compared after parsing the
// reply again, which works only if its quotes, backslash and line break were escaped.
TEST(ReplyText, ValueOrErrorForThePagesPromise) {
  Json value = Json::parse(R"({"z":1,"a":[1.0,"x"]})");
  EXPECT_EQ(reply_text(value), R"({"ok":true,"value":{"z":1,"a":[1.0,"x"]}})");
  EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":true,"value":null})");
  std::string message = "Failed to read \"a\\b\"\nline two";
  Json reply = reply_json(reply_text(error(message)));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], message);
}

// Each bad byte becomes one U+FFFD, which is EF BF BD in UTF-8, so the two bytes FF FE give two
// replacement characters and the text around them stays.
TEST(ReplyText, InvalidUtf8IsReplacedNotPassedOn) {
  std::string text = reply_text(error(std::string("Python said: \xff\xfe!")));
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(reply_json(text)["error"], "Python said: \xEF\xBF\xBD\xEF\xBF\xBD!");
}

// The payload is serialised to JSON and that text is then encoded once more as a string literal,
// so the script passes two strings and no bare object. The event and the payload both contain
// quotes and closing parentheses that would end the call early if they were pasted in unescaped.
TEST(EventScript, EventAndPayloadArriveAsTextsOnly) {
  const std::string event = "action-recorded\"); alert(1); (\"";
  Json payload = Json::parse(R"({"type":"typetext","text":"</script>\"); alert(2); //\u2028"})");
  std::string script = event_script(event, payload);
  const std::string head = "window.__velundaDispatch&&window.__velundaDispatch(";
  ASSERT_TRUE(script.starts_with(head));
  ASSERT_TRUE(script.ends_with(");"));
  // Everything between the parentheses must read as exactly two JSON strings.
  auto arguments = parse_json_text("[" + script.substr(head.size(), script.size() - head.size() - 2) + "]");
  ASSERT_TRUE(arguments.ok()) << script;
  ASSERT_EQ(arguments->size(), 2u);
  EXPECT_EQ((*arguments)[0], event);
  EXPECT_EQ((*arguments)[1], json_text(payload));
}

// A letter becomes a bracket pair, lower case first, while digits and dots stay as they are. The
// wildcard characters "?" and "[" are put in brackets to match themselves, so "a?[" gives
// "*.[aA][?][[]". An empty extension or "*" matches any file.
TEST(ExtensionPatterns, IgnoreLetterCaseAndTakeNothingAsAWildcard) {
  struct Case {
    const char* extension;
    const char* pattern;
  };
  const Case cases[] = {
      {"json", "*.[jJ][sS][oO][nN]"},
      {"CSV", "*.[cC][sS][vV]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"7z", "*.7[zZ]"},
      {"*", "*"},
      {"", "*"},
      {"a?[", "*.[aA][?][[]"},
  };
  for (const auto& c : cases) {
    auto patterns = extension_patterns(FileFilter{"x", {c.extension}});
    ASSERT_EQ(patterns.size(), 1u) << c.extension;
    EXPECT_EQ(patterns[0], c.pattern) << c.extension;
  }
}

// A main loop stand-in: posted work waits here until the test runs it.
class FakeUiLoop {
 public:
  // Locks because work can be posted from a worker while the test thread waits in run().
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    changed_.notify_all();
  }
  // Runs posted work until `count` items have run, or fails after a while.
  bool run(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // The ten seconds apply to each item, so run(2) may wait up to twenty. On false, the items
        // already run stay run.
        if (!changed_.wait_for(lock, 10s, [&] { return !queue_.empty(); })) return false;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the lock released, so work that posts again does not deadlock on the mutex.
      work();
    }
    return true;
  }

 private:
  // Guards the queue. The condition variable is signalled on each post.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
};

// Two "slow" task commands that each wait until both are running at once (so they
// must overlap), and a "quick" direct command.
class SlowCommands {
 public:
  // The dispatch lambda captures `this`, so this object must outlive the bridge and the tasks
  // still on the executor.
  CommandRoutes routes() {
    CommandRoutes r;
    // An empty result means the name is unknown. "slow" goes to a worker and "quick" runs on the
    // calling thread.
    r.run_on = [](std::string_view name) -> std::optional<RunOn> {
      if (name == "slow") return RunOn::task;
      if (name == "quick") return RunOn::direct;
      return std::nullopt;
    };
    r.dispatch = [this](std::string_view name, const Json& args, const CommandContext& context) -> Result<Json> {
      // "quick" falls through to the real command table, which has no such name. Its "not found"
      // error is the answer the test expects.
      if (name != "slow") return dispatch_command(name, args, context);
      std::unique_lock lock(mutex_);
      ++running_;
      changed_.notify_all();
      // Waiting gives up the lock, so the second command can enter and raise the count to 2. If
      // tasks ran one after another, the wait would time out and the answer would be "ran alone",
      // not a hang.
      bool overlapped = changed_.wait_for(lock, 10s, [&] { return running_ >= 2; });
      // Keeps the worker occupied until release(). The result is ignored, so after ten seconds the
      // command answers anyway.
      changed_.wait_for(lock, 10s, [&] { return released_; });
      return Json(overlapped ? "overlapped " + args.value("n", std::string()) : "ran alone");
    };
    return r;
  }
  // Returns false if fewer than n slow commands have started within ten seconds.
  bool wait_until_running(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return running_ >= n; });
  }
  // The flag stays set, so a slow command that reaches its second wait later passes straight
  // through.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Counts the slow commands that have started and never goes down. The first command therefore
  // still sees 2 even if it wakes late.
  int running_ = 0;
  bool released_ = false;
};

TEST(CommandBridge, TaskCommandsOverlapAndDoNotBlockDirectOnes) {
  // The order of declaration matters: locals are destroyed in reverse, so the executor finishes
  // its tasks while `slow` and `ui` still exist for them to use.
  FakeUiLoop ui;
  SlowCommands slow;
  Executor executor(4);
  CommandBridge bridge(
      executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {}, nullptr, slow.routes());
  // Only the test thread touches this: "quick" answers inside handle(), and the slow replies
  // arrive inside ui.run().
  std::vector<std::string> replies;
  auto collect = [&](const std::string& text) { replies.push_back(text); };

  bridge.handle(R"({"cmd":"slow","args":"{\"n\":\"1\"}"})", collect);
  bridge.handle(R"({"cmd":"slow","args":"{\"n\":\"2\"}"})", collect);
  ASSERT_TRUE(slow.wait_until_running(2));
  EXPECT_TRUE(replies.empty()) << "a task answered on the calling thread";

  // Both tasks hold their workers; a direct command still answers at once.
  bridge.handle(R"({"cmd":"quick"})", collect);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(reply_json(replies[0])["error"], "command quick not found");

  slow.release();
  ASSERT_TRUE(ui.run(2));
  ASSERT_EQ(replies.size(), 3u);
  std::vector<Json> values{reply_json(replies[1])["value"], reply_json(replies[2])["value"]};
  // Either task may finish first, so the two slow answers are sorted before comparing. The "quick"
  // reply is at index 0 and is left out.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<Json>{"overlapped 1", "overlapped 2"}));
}

// Names must match exactly: a capital letter or a trailing space makes a known command unknown.
// None of the four messages needs the UI loop, so the replies are there as soon as handle()
// returns.
TEST(CommandBridge, UnknownNamesAndMalformedMessagesAnswerAtOnce) {
  FakeUiLoop ui;
  Executor executor(1);
  CommandBridge bridge(
      executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {}, nullptr);
  std::vector<Json> replies;
  auto collect = [&](const std::string& text) { replies.push_back(reply_json(text)); };
  bridge.handle(R"({"cmd":"Stop_recording"})", collect);
  bridge.handle(R"({"cmd":"stop_recording "})", collect);
  bridge.handle("{oops", collect);
  bridge.handle(R"({"dialog":"ask","text":"?"})", collect);  // no dialog handler in this test
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0]["error"], "command Stop_recording not found");
  // The double space is the trailing space of the name as sent, followed by the one in the
  // message.
  EXPECT_EQ(replies[1]["error"], "command stop_recording  not found");
  EXPECT_TRUE(replies[2]["error"].get<std::string>().starts_with("Malformed message from the page: "));
  EXPECT_EQ(replies[3]["ok"], false);
}

// No routes are passed, so the bridge uses its real command table. Running the loop after each
// task command keeps the replies in the order of the calls.
TEST(CommandBridge, RealTableAnswersThroughTheExecutor) {
  FakeUiLoop ui;
  Executor executor(2);
  CommandBridge bridge(
      executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {}, nullptr);
  std::vector<Json> replies;
  auto collect = [&](const std::string& text) { replies.push_back(reply_json(text)); };
  bridge.handle(R"({"cmd":"generate_python_code","args":"{}"})", collect);  // direct, argument error
  ASSERT_EQ(replies.size(), 1u) << "a direct command answers at once";
  bridge.handle(R"({"cmd":"stop_recording","args":"{}"})", collect);  // task
  ASSERT_TRUE(ui.run(1));
  bridge.handle(R"({"cmd":"load_script","args":"{\"extra\":1}"})", collect);  // task, argument error
  ASSERT_TRUE(ui.run(1));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(
      replies[0]["error"],
      "invalid args `script` for command `generate_python_code`: command generate_python_code missing required key "
      "script");
  EXPECT_EQ(replies[1], Json::parse(R"({"ok":true,"value":"Recording stopped"})"));
  EXPECT_EQ(replies[2]["error"],
            "invalid args `path` for command `load_script`: command load_script missing required key path");
}

TEST(CommandBridge, ACommandThatThrowsStillGetsAnErrorAnswer) {
  // Direct and task commands alike: the page's call settles with an error, and a task
  // answers through the UI loop like any other.
  CommandRoutes routes;
  routes.run_on = [](std::string_view name) -> std::optional<RunOn> {
    return name.starts_with("task") ? RunOn::task : RunOn::direct;
  };
  routes.dispatch = [](std::string_view name, const Json&, const CommandContext&) -> Result<Json> {
    // Throws an int to cover a value that is not a std::exception. There is no what() to quote
    // then, so the answer ends at "failed".
    if (name.ends_with("_odd")) throw 42;
    throw std::runtime_error("disk on fire");
  };
  struct Case {
    const char* name;
    const char* error;
  };
  for (const Case& c :
       {Case{"direct", "command direct failed: disk on fire"}, Case{"direct_odd", "command direct_odd failed"},
        Case{"task", "command task failed: disk on fire"}, Case{"task_odd", "command task_odd failed"}}) {
    SCOPED_TRACE(c.name);
    FakeUiLoop ui;
    Executor executor(1);
    CommandBridge bridge(
        executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {}, nullptr, routes);
    std::vector<Json> replies;
    bridge.handle(R"({"cmd":")" + std::string(c.name) + R"("})",
                  [&](const std::string& text) { replies.push_back(reply_json(text)); });
    // Direct commands have already answered inside handle(). Running the loop for them would wait
    // ten seconds and return false.
    if (std::string_view(c.name).starts_with("task")) {
      ASSERT_TRUE(ui.run(1));
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["ok"], false);
    EXPECT_EQ(replies[0]["error"], c.error);
  }
}

// A command that writes its answer's text is answered from that text, never through a value.
TEST(CommandBridge, WrittenAnswersGoStraightIntoTheReply) {
  FakeUiLoop ui;
  Executor executor(1);
  CommandRoutes routes;
  routes.run_on = [](std::string_view) -> std::optional<RunOn> { return RunOn::direct; };
  // Decides the way a command answers: true sends it to `write`, false to `dispatch`.
  routes.writes_text = [](std::string_view name) { return name != "valued"; };
  routes.dispatch = [](std::string_view name, const Json&, const CommandContext&) -> Result<Json> {
    if (name == "valued") return Json("as a value");
    ADD_FAILURE() << name << " was answered through a value";
    return Json(nullptr);
  };
  // Appends finished JSON to `out`, and the bridge puts that text in the reply as the value. For
  // "failing", the whole reply must be the error object, with no trace of a success begun before
  // it.
  routes.write = [](std::string_view name, const Json& args, const CommandContext&, std::string& out) -> Result<void> {
    if (name == "failing") return error("no rows");
    // The literal is split because a raw string does not process the \x escapes. With n as "7" the
    // pieces join to [["a","café"],["7"]].
    out += R"([["a","caf)"
           "\xC3\xA9"
           R"("],[")" +
           args.value("n", std::string()) + "\"]]";
    return {};
  };
  CommandBridge bridge(
      executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {}, nullptr, routes);
  std::vector<std::string> replies;
  auto collect = [&](const std::string& text) { replies.push_back(text); };
  bridge.handle(R"({"cmd":"rows","args":"{\"n\":\"7\"}"})", collect);
  bridge.handle(R"({"cmd":"failing"})", collect);
  bridge.handle(R"({"cmd":"valued"})", collect);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], "{\"ok\":true,\"value\":[[\"a\",\"caf\xC3\xA9\"],[\"7\"]]}");
  EXPECT_EQ(replies[1], R"({"ok":false,"error":"no rows"})");
  EXPECT_EQ(replies[2], R"({"ok":true,"value":"as a value"})");
}

// The handler receives the reply callback along with the request and has to call it for the page
// to get an answer. Here it does so before handle() returns, so the loop is never run.
TEST(CommandBridge, DialogRequestsGoToTheShellNotTheCommandTable) {
  FakeUiLoop ui;
  Executor executor(1);
  std::vector<DialogKind> shown;
  CommandBridge bridge(
      executor, [&](std::function<void()> work) { ui.post(std::move(work)); }, {},
      [&](DialogRequest request, CommandBridge::Reply reply) {
        shown.push_back(request.kind);
        reply(reply_text(Json(true)));
      });
  std::string answer;
  bridge.handle(R"({"dialog":"ask","text":"Sure?"})", [&](const std::string& text) { answer = text; });
  EXPECT_EQ(shown, std::vector<DialogKind>{DialogKind::ask});
  EXPECT_EQ(answer, R"({"ok":true,"value":true})");
}

// Five tasks are given to two workers, and the first two block until released, so both workers are
// known to be busy together. A third task running beside them would raise `most` to 3. The shared
// variables are declared outside the block because the tasks use them until the executor is gone.
TEST(Executor, NeverRunsMoreThanItsWorkersAndRunsEveryTask) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0, most = 0, finished = 0;
  bool released = false;
  {
    Executor executor(2);
    for (int i = 0; i < 5; ++i)
      executor.submit([&] {
        std::unique_lock lock(mutex);
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait_for(lock, 10s, [&] { return released; });
        --running;
        ++finished;
      });
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return running == 2; }));
      released = true;
      changed.notify_all();
    }
    EXPECT_EQ(executor.worker_count(), 2u);
  }  // the destructor lets the queued tasks run
  // Read without the lock, since the executor has been destroyed and its tasks are over.
  EXPECT_EQ(finished, 5);
  EXPECT_EQ(most, 2);
}

// With a single worker, the second task can run only if that worker survives the first one's
// exception. The inner block ends before the count is read, so the queued task has had its turn.
TEST(Executor, AThrowingTaskDoesNotTakeTheWorkerDown) {
  std::atomic<int> ran{0};
  {
    Executor executor(1);
    executor.submit([] { throw std::runtime_error("boom"); });
    executor.submit([&] { ++ran; });
  }
  EXPECT_EQ(ran, 1);
}

// The count reports threads started, not the limit, so it is 0 before anything is submitted.
TEST(Executor, StartsNoThreadUntilTheFirstTask) {
  Executor executor;
  EXPECT_EQ(executor.worker_count(), 0u);
}

}  // namespace
}  // namespace velunda
