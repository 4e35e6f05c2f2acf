#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "manifest/program_permissions.h"
#include "support/fake_app.h"

namespace orvanto::shell {
namespace {

constexpr std::string_view STUDIO_PAGE = "https://studio.example/my-studio/";
constexpr std::string_view BOOT_PAGE = "orvanto://localhost/index.html";
constexpr std::string_view PROGRAM_COMMANDS[] = {"begin_report_export", "write_report_piece", "finish_report_export",
                                                 "open_report_export"};

// A command that the fixture grants to local pages of the main window, so that local callers can be told apart.
constexpr std::string_view LOCAL_COMMAND = "local_probe";

// The program's catalogue plus a permission of its own for LOCAL_COMMAND, granted to local pages.
manifest::PermissionTable fixture_table() {
  auto studio = manifest::UrlPattern::parse(STUDIO_PAGE);
  EXPECT_TRUE(studio.has_value());
  std::vector<manifest::Grant> grants = {
      {.identifier = "local",
       .windows = {"main"},
       .webviews = {},
       .local = true,
       .remote_urls = {},
       .permissions = {"allow-local-probe"}},
      {.identifier = "studio",
       .windows = {"main"},
       .webviews = {},
       .local = false,
       .remote_urls = {*studio},
       .permissions = {std::string(manifest::REPORT_EXPORT_PERMISSION)}},
  };
  manifest::PermissionCatalogue catalogue = manifest::program_catalogue({.own = PROGRAM_COMMANDS});
  catalogue.own.push_back({.identifier = "allow-local-probe", .allow = {std::string(LOCAL_COMMAND)}, .deny = {}});
  auto table = manifest::PermissionTable::resolve(catalogue, grants);
  EXPECT_TRUE(table.has_value()) << table.error();
  return table.has_value() ? *table : manifest::PermissionTable{};
}

std::unique_ptr<test_support::FakeApp> fixture_app() {
  auto app = std::make_unique<test_support::FakeApp>();
  app->mutable_manifest().permissions = fixture_table();
  app->add_window("main");
  return app;
}

// The program's commands, each recording its calls and answering with a preset reply.
struct RecordingCommands {
  struct Call {
    std::string command;
    std::string args_json;
    platform::BytesEncoding bytes_encoding;
    std::string window_label;
    platform::App* app;
  };
  std::vector<Call> calls;
  platform::CommandReply reply = platform::CommandReply("true");

  platform::CommandTable table() {
    platform::CommandTable table;
    std::vector<std::string_view> names(std::begin(PROGRAM_COMMANDS), std::end(PROGRAM_COMMANDS));
    names.push_back(LOCAL_COMMAND);
    for (auto name : names) {
      table.push_back({.name = name, .run = [this](platform::App& app, const platform::BridgeCall& call) {
                         calls.push_back({std::string(call.command), std::string(call.args_json), call.bytes_encoding,
                                          std::string(call.window_label), &app});
                         return reply;
                       }});
    }
    return table;
  }
};

// A reply as readable text, so that a failed comparison shows what came back.
std::string describe(const platform::CommandReply& reply) {
  return reply.has_value() ? "result " + *reply : "error " + reply.error();
}

// A call from a top document.
platform::BridgeCall call_from(std::string_view page_url, std::string_view command, std::string_view args_json = "{}",
                               std::string_view window = "main") {
  return {.command = command,
          .args_json = args_json,
          .bytes_encoding = platform::BytesEncoding::JsonArray,
          .window_label = window,
          .page_url = page_url,
          .top_url = page_url};
}

TEST(Bridge, AnUnknownCommandIsNotFound) {
  // The shell offers no standard command groups: their "GROUP:NAME" spellings are as unknown as any other name.
  for (std::string_view command : {"delete_everything", "window:title", "window:set_title", "app:name"}) {
    SCOPED_TRACE(command);
    auto app = fixture_app();
    RecordingCommands recorder;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call_from(STUDIO_PAGE, command));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command " + std::string(command) + " not found");
    EXPECT_TRUE(recorder.calls.empty());
  }
}

struct RefusedCase {
  std::string_view why;
  std::string_view page_url;
  std::string_view command;
  std::string_view window;
};
constexpr RefusedCase REFUSED_CASES[] = {
    {"another path of the studio host", "https://studio.example/other/", "begin_report_export", "main"},
    {"a local page", BOOT_PAGE, "write_report_piece", "main"},
    {"another window", STUDIO_PAGE, "finish_report_export", "settings"},
    {"a local command from a remote page", STUDIO_PAGE, "local_probe", "main"},
    {"a local scheme spelled as a remote page's path", "https://evil.example/orvanto://", "local_probe", "main"},
    {"a local command from another window", BOOT_PAGE, "local_probe", "settings"},
    {"a scheme that only starts like the local one", "orvanto-x://localhost/index.html", "local_probe", "main"},
};

TEST(Bridge, ARefusedCallReachesNoCommand) {
  for (const auto& c : REFUSED_CASES) {
    SCOPED_TRACE(c.why);
    auto app = fixture_app();
    RecordingCommands recorder;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call_from(c.page_url, c.command, "{}", c.window));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command " + std::string(c.command) + " not allowed on window " + std::string(c.window) +
                                 ", webview " + std::string(c.window) + ", URL " + std::string(c.page_url));
    EXPECT_TRUE(recorder.calls.empty());
  }
}

TEST(Bridge, HandsAnAllowedCallToTheHandlerAndPassesItsReply) {
  auto app = fixture_app();
  RecordingCommands recorder;
  std::string page = std::string(STUDIO_PAGE) + "?tab=1";
  platform::BridgeCall call = call_from(page, "write_report_piece", R"({"id":"ab"})");
  call.bytes_encoding = platform::BytesEncoding::Base64;

  EXPECT_EQ(describe(dispatch_bridge_call(*app, recorder.table(), call)), "result true");
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, "write_report_piece");
  EXPECT_EQ(recorder.calls[0].args_json, R"({"id":"ab"})");
  EXPECT_EQ(recorder.calls[0].bytes_encoding, platform::BytesEncoding::Base64);
  EXPECT_EQ(recorder.calls[0].window_label, "main");
  EXPECT_EQ(recorder.calls[0].app, app.get());

  recorder.reply = platform::CommandReply(fail("Сохранение результата ещё не началось"));
  EXPECT_EQ(describe(dispatch_bridge_call(*app, recorder.table(), call)),
            "error Сохранение результата ещё не началось");
}

TEST(Bridge, ACommandOutsideTheTableIsNotFound) {
  auto app = fixture_app();
  // Granted by the permission table, but the program registered no command of that name.
  EXPECT_EQ(describe(dispatch_bridge_call(*app, {}, call_from(STUDIO_PAGE, "open_report_export"))),
            "error command open_report_export not found");
}

TEST(Bridge, ACommandThatThrowsIsAnsweredWithAnError) {
  auto app = fixture_app();
  platform::CommandTable throws_text = {
      {.name = "begin_report_export", .run = [](platform::App&, const platform::BridgeCall&) -> platform::CommandReply {
         throw std::runtime_error("disk on fire");
       }}};
  EXPECT_EQ(describe(dispatch_bridge_call(*app, throws_text, call_from(STUDIO_PAGE, "begin_report_export"))),
            "error command begin_report_export failed: disk on fire");
  platform::CommandTable throws_other = {
      {.name = "begin_report_export",
       .run = [](platform::App&, const platform::BridgeCall&) -> platform::CommandReply { throw 42; }}};
  EXPECT_EQ(describe(dispatch_bridge_call(*app, throws_other, call_from(STUDIO_PAGE, "begin_report_export"))),
            "error command begin_report_export failed");
}

struct FrameCase {
  std::string_view why;
  std::string_view page_url;
  std::string_view top_url;
  std::string_view command;
  std::string_view refusal;  // empty: allowed
};
constexpr FrameCase FRAME_CASES[] = {
    {"a studio frame in the studio page", STUDIO_PAGE, "https://studio.example/my-studio/?tab=2#top",
     "begin_report_export", ""},
    {"a studio frame in a page of another path", STUDIO_PAGE, "https://studio.example/elsewhere/page",
     "begin_report_export", ", top document https://studio.example/elsewhere/page"},
    {"a studio frame whose top document is unknown", STUDIO_PAGE, "", "write_report_piece", ", top document "},
    {"a local frame in a local page", BOOT_PAGE, "orvanto://localhost/other.html", "local_probe", ""},
    {"a local frame in the studio page", BOOT_PAGE, STUDIO_PAGE, "local_probe",
     ", top document https://studio.example/my-studio/"},
};

TEST(Bridge, TheTopDocumentMustBeAllowedToo) {
  for (const auto& c : FRAME_CASES) {
    SCOPED_TRACE(c.why);
    auto app = fixture_app();
    RecordingCommands recorder;
    platform::BridgeCall call = call_from(c.page_url, c.command);
    call.top_url = c.top_url;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call);
    if (c.refusal.empty()) {
      EXPECT_TRUE(reply.has_value()) << reply.error();
      continue;
    }
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command " + std::string(c.command) + " not allowed on window main, webview main, URL " +
                                 std::string(c.page_url) + std::string(c.refusal));
    EXPECT_TRUE(recorder.calls.empty());
  }
}

}  // namespace
}  // namespace orvanto::shell
