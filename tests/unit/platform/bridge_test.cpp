/*
 * Tests dispatch_bridge_call against a fake app that has one "main" window and a permission table
 * resolved from the program catalogue. Each test builds a BridgeCall with call_from, dispatches it
 * with a RecordingHandler, an empty handler or a throwing one, and checks the reply text and what
 * reached the handler. The tests expect the app: and window: commands to be answered by the bridge
 * itself, with no handler call. They expect other commands to be checked against the grants by
 * window, webview and page URL before the handler sees them. A refused or unknown command is
 * expected to reach no handler at all.
 */
#include "platform/bridge.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "manifest/program_permissions.h"

namespace orvanto::platform {
namespace {

// The only remote URL pattern, listed in the "studio" grant; the refused cases change its path,
// host or scheme against it.
constexpr std::string_view STUDIO_PAGE = "https://studio.example/my-studio/";
// A page on the local scheme, which the "local" grant (local = true) covers, so the standard
// commands are called from here.
constexpr std::string_view BOOT_PAGE = "orvanto://localhost/index.html";

// Keeps its title in memory so that a test can read back what set_title stored; restore, show and
// focus do nothing and succeed.
class FakeWindow : public Window {
 public:
  FakeWindow(std::string label, std::string title) : m_label(std::move(label)), m_title(std::move(title)) {}
  std::string_view label() const override { return m_label; }
  Status restore() override { return {}; }
  Status show() override { return {}; }
  Status focus() override { return {}; }
  Result<std::string> title() const override { return m_title; }
  Status set_title(std::string_view title) override {
    m_title = title;
    return {};
  }

 private:
  std::string m_label;
  std::string m_title;
};

// The program's catalogue with grants that also reach the title setter, so that every standard command runs.
manifest::PermissionTable fixture_table() {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  auto studio = manifest::UrlPattern::parse(STUDIO_PAGE);
  EXPECT_TRUE(studio.has_value());
  // The "local" grant gives local pages in "main" the defaults plus the title setter; the "studio"
  // grant gives only pages matching STUDIO_PAGE in "main" the report export permission.
  std::vector<manifest::Grant> grants = {
      {.identifier = "local",
       .windows = {"main"},
       .webviews = {},
       .local = true,
       .remote_urls = {},
       .permissions = {"app:default", "window:default", "window:allow-set-title"}},
      {.identifier = "studio",
       .windows = {"main"},
       .webviews = {},
       .local = false,
       .remote_urls = {*studio},
       .permissions = {std::string(manifest::REPORT_EXPORT_PERMISSION)}},
  };
  auto table = manifest::PermissionTable::resolve(manifest::program_catalogue(), grants);
  EXPECT_TRUE(table.has_value()) << table.error();
  // On a resolve failure an empty table is returned, so that the fixture can still be built while
  // the test is marked failed.
  return table.has_value() ? *table : manifest::PermissionTable{};
}

class FakeApp : public App {
 public:
  FakeApp() {
    // The embedded quotes let the app:name case check that the bridge escapes the name as a JSON
    // string.
    m_manifest.product_name = "Orvanto \"Test\"";
    m_manifest.version = "9.8.7";
    m_manifest.permissions = fixture_table();
    m_windows.emplace("main", std::make_unique<FakeWindow>("main", "Orvanto Studio"));
  }
  const manifest::Manifest& manifest() const override { return m_manifest; }
  Window* window(std::string_view label) override {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  Result<Window*> build_window(WindowBuilder) override { return fail("no windows are built in these tests"); }
  Result<std::filesystem::path> desktop_dir() const override { return fail("unknown path"); }
  // Runs the task at once on the calling thread, so nothing waits for a main loop during dispatch.
  void post_to_main_thread(std::function<void()> task) override { task(); }
  const StateMap& state() const override { return m_state; }

  // Lets a test check the error for a call whose window no longer exists.
  void remove_windows() { m_windows.clear(); }

 private:
  manifest::Manifest m_manifest;
  // std::less<> makes lookup transparent, so window() can find a label given as a string_view
  // without building a std::string.
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> m_windows;
  StateMap m_state;
};

// A command handler that records every call and answers with a preset reply.
struct RecordingHandler {
  struct Call {
    std::string command;
    std::string args_json;
    BytesEncoding bytes_encoding;
    std::string window_label;
    App* app;
  };
  std::vector<Call> calls;
  // The reply handed back on every call; setting it to std::nullopt makes the handler decline the
  // command.
  std::optional<CommandReply> reply = CommandReply("true");

  CommandHandler handler() {
    // Captures this, so the recorder must outlive every handler it hands out; each test keeps both
    // in one scope.
    return [this](const Invocation& invocation) {
      // Copies each view into owned text, so the record keeps its contents after the invocation is
      // gone.
      calls.push_back({std::string(invocation.command), std::string(invocation.args_json), invocation.bytes_encoding,
                       std::string(invocation.window_label), &invocation.app});
      return reply;
    };
  }
};

// A reply as readable text, so that a failed comparison shows what came back.
std::string describe(const CommandReply& reply) {
  // Maps a reply to "result <json>" or "error <text>", so that EXPECT_EQ prints both sides
  // readably.
  return reply.has_value() ? "result " + *reply : "error " + reply.error();
}

// The webview label is set to the window label, which is why the refusal messages name the same
// label twice.
BridgeCall call_from(std::string_view page_url, std::string_view command, std::string_view args_json = "{}",
                     std::string_view window = "main") {
  return {.command = command,
          .args_json = args_json,
          .bytes_encoding = BytesEncoding::JsonArray,
          .window_label = window,
          .webview_label = window,
          .page_url = page_url};
}

TEST(Bridge, AnUnknownCommandIsNotFound) {
  FakeApp app;
  RecordingHandler recorder;
  auto reply = dispatch_bridge_call(app, recorder.handler(), call_from(STUDIO_PAGE, "delete_everything"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "command delete_everything not found");
  EXPECT_TRUE(recorder.calls.empty());
}

struct RefusedCase {
  std::string_view why;
  std::string_view page_url;
  std::string_view command;
  std::string_view window;
};
// Each case differs from an allowed call in one respect: the path, the kind of page, the window,
// or a scheme spelled in a confusable way.
constexpr RefusedCase REFUSED_CASES[] = {
    {"another path of the studio host", "https://studio.example/other/", "begin_report_export", "main"},
    {"a local page", BOOT_PAGE, "write_report_piece", "main"},
    {"another window", STUDIO_PAGE, "finish_report_export", "settings"},
    {"a standard command from a remote page", STUDIO_PAGE, "window:title", "main"},
    {"a local scheme spelled as a remote page's path", "https://evil.example/orvanto://", "window:title", "main"},
    {"the title setter from another window", BOOT_PAGE, "window:set_title", "settings"},
    {"a scheme that only starts like the local one", "orvanto-x://localhost/index.html", "app:name", "main"},
};

TEST(Bridge, ARefusedCallReachesNoCommand) {
  for (const auto& c : REFUSED_CASES) {
    SCOPED_TRACE(c.why);
    FakeApp app;
    RecordingHandler recorder;
    auto reply = dispatch_bridge_call(app, recorder.handler(),
                                      call_from(c.page_url, c.command, R"({"title":"changed"})", c.window));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command " + std::string(c.command) + " not allowed on window " + std::string(c.window) +
                                 ", webview " + std::string(c.window) + ", URL " + std::string(c.page_url));
    EXPECT_TRUE(recorder.calls.empty());
    // Even the window:set_title cases with {"title":"changed"} must leave the title as it was.
    EXPECT_EQ(app.window("main")->title(), "Orvanto Studio");
  }
}

struct StandardCase {
  std::string_view why;
  std::string_view command;
  std::string_view args_json;
  CommandReply expected;
};
const StandardCase STANDARD_CASES[] = {
    {"the product name as a JSON string", "app:name", "{}", R"("Orvanto \"Test\"")"},
    {"the version", "app:version", "{}", R"("9.8.7")"},
    {"the calling window's title", "window:title", "{}", R"("Orvanto Studio")"},
    {"setting the title answers null", "window:set_title", R"({"title":"Отчёт"})", "null"},
    {"a missing title", "window:set_title", "{}",
     fail("invalid args `title` for command `window:set_title`: command window:set_title missing required key title")},
};

TEST(Bridge, RunsTheStandardCommandsItself) {
  for (const auto& c : STANDARD_CASES) {
    SCOPED_TRACE(c.why);
    FakeApp app;
    RecordingHandler recorder;
    EXPECT_EQ(describe(dispatch_bridge_call(app, recorder.handler(), call_from(BOOT_PAGE, c.command, c.args_json))),
              describe(c.expected));
    EXPECT_TRUE(recorder.calls.empty());
  }
}

TEST(Bridge, SetsTheCallingWindowsTitle) {
  FakeApp app;
  // An empty handler is enough here, because standard commands never consult it.
  auto reply = dispatch_bridge_call(app, {}, call_from(BOOT_PAGE, "window:set_title", R"({"title":"Отчёт"})"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(app.window("main")->title(), "Отчёт");
}

TEST(Bridge, ReportsArgumentAndWindowErrorsOfStandardCommands) {
  FakeApp app;
  auto wrong_type = dispatch_bridge_call(app, {}, call_from(BOOT_PAGE, "window:set_title", R"({"title":7})"));
  ASSERT_FALSE(wrong_type.has_value());
  EXPECT_TRUE(wrong_type.error().starts_with("invalid args `title` for command `window:set_title`: "))
      << wrong_type.error();
  // Text that is not JSON at all is still reported as an invalid `title` argument.
  auto not_json = dispatch_bridge_call(app, {}, call_from(BOOT_PAGE, "window:set_title", "[1,"));
  ASSERT_FALSE(not_json.has_value());
  EXPECT_TRUE(not_json.error().starts_with("invalid args `title`")) << not_json.error();

  app.remove_windows();
  auto gone = dispatch_bridge_call(app, {}, call_from(BOOT_PAGE, "window:title"));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "window main not found");
}

TEST(Bridge, HandsAnAllowedCallToTheHandlerAndPassesItsReply) {
  FakeApp app;
  RecordingHandler recorder;
  // The query string is added to show that a page with a query still falls under the studio grant.
  std::string page = std::string(STUDIO_PAGE) + "?tab=1";
  BridgeCall call = call_from(page, "write_report_piece", R"({"id":"ab"})");
  call.bytes_encoding = BytesEncoding::Base64;

  EXPECT_EQ(describe(dispatch_bridge_call(app, recorder.handler(), call)), "result true");
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, "write_report_piece");
  EXPECT_EQ(recorder.calls[0].args_json, R"({"id":"ab"})");
  EXPECT_EQ(recorder.calls[0].bytes_encoding, BytesEncoding::Base64);
  EXPECT_EQ(recorder.calls[0].window_label, "main");
  EXPECT_EQ(recorder.calls[0].app, &app);

  // The handler's error text must come back unchanged as the reply's error.
  recorder.reply = CommandReply(fail("Сохранение результата ещё не началось"));
  EXPECT_EQ(describe(dispatch_bridge_call(app, recorder.handler(), call)),
            "error Сохранение результата ещё не началось");
}

TEST(Bridge, ACommandThatNoHandlerTakesIsNotFound) {
  FakeApp app;
  RecordingHandler recorder;
  // Declining differs from no handler only in that the handler was asked, which the call count
  // below shows.
  recorder.reply = std::nullopt;
  EXPECT_EQ(describe(dispatch_bridge_call(app, recorder.handler(), call_from(STUDIO_PAGE, "open_report_export"))),
            "error command open_report_export not found");
  EXPECT_EQ(recorder.calls.size(), 1u);
  // No handler registered at all.
  EXPECT_EQ(describe(dispatch_bridge_call(app, {}, call_from(STUDIO_PAGE, "open_report_export"))),
            "error command open_report_export not found");
}

TEST(Bridge, AHandlerThatThrowsIsAnsweredWithAnError) {
  FakeApp app;
  CommandHandler throws_text = [](const Invocation&) -> std::optional<CommandReply> {
    throw std::runtime_error("disk on fire");
  };
  EXPECT_EQ(describe(dispatch_bridge_call(app, throws_text, call_from(STUDIO_PAGE, "begin_report_export"))),
            "error command begin_report_export failed: disk on fire");
  // A thrown value that is not a std::exception has no message to append, so only "failed" follows
  // the command name.
  CommandHandler throws_other = [](const Invocation&) -> std::optional<CommandReply> { throw 42; };
  EXPECT_EQ(describe(dispatch_bridge_call(app, throws_other, call_from(STUDIO_PAGE, "begin_report_export"))),
            "error command begin_report_export failed");
}

}  // namespace
}  // namespace orvanto::platform
