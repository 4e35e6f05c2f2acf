/*
 * Tests the bridge between page scripts and the program's commands. dispatch_bridge_call checks
 * the caller's window, page and top document against the manifest's permission table and runs the
 * command. answer_bridge_request parses a page script's JSON request, drops one longer than
 * longest_request and frames the reply. never_callable_refusals lists, for a document that no
 * grant can cover, the refusal each known command would get. Each test builds a FakeApp whose
 * table grants report export to one studio address and a probe command to local pages of the main
 * window, while RecordingCommands records what the handlers receive.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "manifest/program_permissions.h"
#include "shell/bridge_wire.h"
#include "support/fake_app.h"

namespace orvanto::shell {
namespace {

// The one remote address the studio grant covers: the tests show that a query or fragment after it
// still matches, while another path does not.
constexpr std::string_view STUDIO_PAGE = "https://studio.example/my-studio/";
// A page of the local scheme, which only the local grant covers.
constexpr std::string_view BOOT_PAGE = "orvanto://localhost/index.html";
// These names are registered both as the program's own permissions and in the recording command
// table. finish_report_export is the longest of them, which sets the longest request.
constexpr std::string_view PROGRAM_COMMANDS[] = {"begin_report_export", "write_report_piece", "finish_report_export",
                                                 "open_report_export"};

// A command that the fixture grants to local pages of the main window, so that local callers can be told apart.
constexpr std::string_view LOCAL_COMMAND = "local_probe";

// The program's catalogue plus a permission of its own for LOCAL_COMMAND, granted to local pages.
manifest::PermissionTable fixture_table() {
  auto studio = manifest::UrlPattern::parse(STUDIO_PAGE);
  EXPECT_TRUE(studio.has_value());
  // Both grants are for the main window only, and neither lists webviews; refusal texts show the
  // webview label equal to the window's.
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
  // On a resolve error the message is printed and an empty table is returned, so the tests then
  // fail on their own expectations.
  auto table = manifest::PermissionTable::resolve(catalogue, grants);
  EXPECT_TRUE(table.has_value()) << table.error();
  return table.has_value() ? *table : manifest::PermissionTable{};
}

// A fresh app with the fixture's permissions and a single window labelled main.
std::unique_ptr<test_support::FakeApp> fixture_app() {
  auto app = std::make_unique<test_support::FakeApp>();
  app->mutable_manifest().permissions = fixture_table();
  app->add_window("main");
  return app;
}

// The program's commands, each recording its calls and answering with a preset reply.
struct RecordingCommands {
  // What a handler saw: bytes is nullopt when the call carried no binary bytes, page is the
  // caller's page id, and app lets tests confirm the handler got the dispatching app.
  struct Call {
    std::string command;
    std::string args_json;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string window_label;
    std::uint64_t page;
    platform::App* app;
  };
  std::vector<Call> calls;
  // Every handler answers with this; the default shows up as "result true" or as the framed body
  // "true".
  platform::CommandReply reply = platform::CommandReply("true");
  // Per-command limits on args text and binary bytes, which longest_request reads to bound a whole
  // request.
  platform::CallLimits limits = {.args_text = 64 * 1024, .bytes = 64 * 1024};

  // Every entry's handler captures this recorder, so the recorder must outlive the tables it
  // builds. All names share one reply and one set of limits.
  platform::CommandTable table() {
    platform::CommandTable table;
    std::vector<std::string_view> names(std::begin(PROGRAM_COMMANDS), std::end(PROGRAM_COMMANDS));
    names.push_back(LOCAL_COMMAND);
    for (auto name : names) {
      table.push_back(
          {.name = name,
           .run =
               [this](platform::App& app, const platform::BridgeCall& call, const platform::CallArguments& args) {
                 // The call's views and the bytes are copied so that each record keeps its
                 // contents after dispatch returns; a null bytes pointer becomes nullopt.
                 calls.push_back({std::string(call.command), std::string(args.json),
                                  args.bytes != nullptr ? std::optional(*args.bytes) : std::nullopt,
                                  std::string(call.window_label), call.page, &app});
                 return reply;
               },
           .limits = limits});
    }
    return table;
  }
};

// A reply as readable text, so that a failed comparison shows what came back.
std::string describe(const platform::CommandReply& reply) {
  return reply.has_value() ? "result " + *reply : "error " + reply.error();
}

// A call from a top document.
platform::BridgeCall call_from(std::string_view page_url, std::string_view command, std::string_view window = "main") {
  // Using the page as its own top URL makes the caller a top-level document.
  return {.command = command, .window_label = window, .page_url = page_url, .top_url = page_url};
}

TEST(Bridge, AnUnknownCommandIsNotFound) {
  // The shell offers no standard command groups: their "GROUP:NAME" spellings are as unknown as any other name.
  for (std::string_view command : {"delete_everything", "window:title", "window:set_title", "app:name"}) {
    SCOPED_TRACE(command);
    auto app = fixture_app();
    RecordingCommands recorder;
    // An unknown name is answered as not found, not refused, and no handler runs.
    auto reply = dispatch_bridge_call(*app, recorder.table(), call_from(STUDIO_PAGE, command), "{}");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command " + std::string(command) + " not found");
    EXPECT_TRUE(recorder.calls.empty());
  }
}

// why labels the case; the others give the caller's address, the command it asks for and its
// window label.
struct RefusedCase {
  std::string_view why;
  std::string_view page_url;
  std::string_view command;
  std::string_view window;
};
// The last three cases show that only an address of the local scheme counts as local. A remote
// address with that scheme in its path, or a scheme that merely starts with the same letters, gets
// no local grant.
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
    auto reply = dispatch_bridge_call(*app, recorder.table(), call_from(c.page_url, c.command, c.window), "{}");
    ASSERT_FALSE(reply.has_value());
    // The refusal names the command, the window, a webview label equal to the window's, and the
    // page address as given.
    EXPECT_EQ(reply.error(), "command " + std::string(c.command) + " not allowed on window " + std::string(c.window) +
                                 ", webview " + std::string(c.window) + ", URL " + std::string(c.page_url));
    EXPECT_TRUE(recorder.calls.empty());
  }
}

TEST(Bridge, HandsAnAllowedCallToTheHandlerAndPassesItsReply) {
  auto app = fixture_app();
  RecordingCommands recorder;
  // The query leaves the address within the studio grant.
  std::string page = std::string(STUDIO_PAGE) + "?tab=1";
  platform::BridgeCall call = call_from(page, "write_report_piece");

  // The fifth argument is the Base64 of the binary bytes: AAH/ decodes to 0, 1 and 255.
  EXPECT_EQ(describe(dispatch_bridge_call(*app, recorder.table(), call, R"({"id":"ab"})", "AAH/")), "result true");
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, "write_report_piece");
  EXPECT_EQ(recorder.calls[0].args_json, R"({"id":"ab"})");
  EXPECT_EQ(recorder.calls[0].bytes, (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(recorder.calls[0].window_label, "main");
  EXPECT_EQ(recorder.calls[0].app, app.get());

  // A handler's error reply is handed back with its text unchanged.
  recorder.reply = platform::CommandReply(fail("Сохранение результата ещё не началось"));
  EXPECT_EQ(describe(dispatch_bridge_call(*app, recorder.table(), call, R"({"id":"ab"})")),
            "error Сохранение результата ещё не началось");
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[1].bytes, std::nullopt);  // no binary bytes: the command reads the JSON's
}

TEST(Bridge, BadBinaryBytesAreAnArgumentErrorOfAnAllowedCallOnly) {
  auto app = fixture_app();
  RecordingCommands recorder;
  // The padding character before the end is rejected at offset 2 and reported as an argument error
  // that names bytes and the command.
  EXPECT_EQ(describe(dispatch_bridge_call(*app, recorder.table(), call_from(STUDIO_PAGE, "write_report_piece"), "{}",
                                          "AA=A")),
            "error invalid args `bytes` for command `write_report_piece`: invalid Base64 character at offset 2");
  // Refused before the bytes are looked at.
  EXPECT_EQ(
      describe(dispatch_bridge_call(*app, recorder.table(), call_from(BOOT_PAGE, "write_report_piece"), "{}", "AA=A")),
      "error command write_report_piece not allowed on window main, webview main, URL " + std::string(BOOT_PAGE));
  EXPECT_TRUE(recorder.calls.empty());
}

TEST(Bridge, ACommandOutsideTheTableIsNotFound) {
  auto app = fixture_app();
  // Granted by the permission table, but the program registered no command of that name.
  EXPECT_EQ(describe(dispatch_bridge_call(*app, {}, call_from(STUDIO_PAGE, "open_report_export"), "{}")),
            "error command open_report_export not found");
}

// A request as the page script writes it.
std::string request(std::string_view id, std::string_view command, std::string_view args = "{}") {
  // Values are pasted in unescaped, so ids, names and args must be text that needs no JSON
  // escaping.
  return R"({"id":")" + std::string(id) + R"(","command":")" + std::string(command) + R"(","args":)" +
         std::string(args) + "}";
}

TEST(BridgeRequest, IsAnsweredWithTheFramedReply) {
  auto app = fixture_app();
  RecordingCommands recorder;
  auto caller = call_from(STUDIO_PAGE, "");
  // A page id set on the caller must reach the handler unchanged.
  caller.page = 5;
  auto answer = [&](std::string_view text) { return answer_bridge_request(*app, recorder.table(), caller, text); };
  // A framed reply is the request id, then 1 for a result or 0 for an error, then the result or
  // error text, each on its own line.
  EXPECT_EQ(answer(request("7", "begin_report_export", R"({"id":"ab","title":"t"})")), "7\n1\ntrue");
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, "begin_report_export");  // taken from the request
  EXPECT_EQ(recorder.calls[0].args_json, R"({"id":"ab","title":"t"})");
  // The caller's facts reach the command unchanged: the page process's life decides which exports it may cancel.
  EXPECT_EQ(recorder.calls[0].window_label, "main");
  EXPECT_EQ(recorder.calls[0].page, 5u);

  EXPECT_EQ(answer(request("8", "delete_everything")), "8\n0\ncommand delete_everything not found");
  // Not the page script's: nobody to answer.
  EXPECT_EQ(answer(R"(["9","begin_report_export","json","{}"])"), std::nullopt);
  // A request without an id has nothing to answer either.
  EXPECT_EQ(answer(R"({"command":"begin_report_export","args":{}})"), std::nullopt);
  // Neither unanswered request reached a handler.
  EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(BridgeRequest, ARequestLongerThanAnyCommandTakesIsDroppedUnread) {
  auto app = fixture_app();
  RecordingCommands recorder;
  // Small limits keep the longest accepted request short: 40 bytes of args and 6 binary bytes,
  // which Base64 writes as 8 characters.
  recorder.limits = {.args_text = 40, .bytes = 6};
  const platform::CommandTable table = recorder.table();
  // The longest that the page script writes: the longest id and command name, the most bytes, the longest args.
  const std::string id(MAX_REQUEST_ID, '7');
  // Six characters of prefix, 32 letters and two closing characters make exactly 40.
  const std::string args = R"({"x":")" + std::string(32, 'a') + R"("})";
  ASSERT_EQ(args.size(), 40u);
  auto longest = [&](std::string_view argument_text) {
    return R"({"id":")" + id + R"(","command":"finish_report_export","bytes":"AAAAAAAA","args":)" +
           std::string(argument_text) + "}";
  };
  // The request built from each maximum is exactly as long as longest_request allows.
  ASSERT_EQ(longest(args).size(), longest_request(table));
  EXPECT_EQ(answer_bridge_request(*app, table, call_from(STUDIO_PAGE, ""), longest(args)), id + "\n1\ntrue");
  ASSERT_EQ(recorder.calls.size(), 1u);
  // AAAAAAAA decodes to six zero bytes, the byte limit.
  EXPECT_EQ(recorder.calls[0].bytes, std::vector<std::uint8_t>(6, 0));
  // One byte more can only fail: nobody hears of it.
  std::string longer = args;
  // Inserting a letter after the opening quote makes the args 41 bytes, so the whole request is
  // one byte over longest_request.
  longer.insert(6, "a");
  // The request is dropped before its id is read, so nothing is framed and the handler count stays
  // at one.
  EXPECT_EQ(answer_bridge_request(*app, table, call_from(STUDIO_PAGE, ""), longest(longer)), std::nullopt);
  EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(BridgeRequest, ACommandThatThrowsIsAnsweredOnce) {
  auto app = fixture_app();
  // Builds a one-command table whose handler throws the given value. A non-empty failure_text
  // replaces the bridge's own "command ... failed" wording in the reply.
  auto throwing = [](auto thrown, std::string_view failure_text) {
    return platform::CommandTable{
        {.name = "begin_report_export",
         .run = [thrown](platform::App&, const platform::BridgeCall&,
                         const platform::CallArguments&) -> platform::CommandReply { throw thrown; },
         .failure_text = failure_text}};
  };
  struct Case {
    std::string_view why;
    platform::CommandTable commands;
    std::string_view reply;
  };
  // A standard exception adds its what text after a colon, any other thrown value gives the bare
  // failure, and bad_alloc reads "out of memory". Each case yields one framed error for id 3.
  const Case cases[] = {
      {"a standard exception, with the bridge's text", throwing(std::runtime_error("disk on fire"), ""),
       "3\n0\ncommand begin_report_export failed: disk on fire"},
      {"anything else, with the bridge's text", throwing(42, ""), "3\n0\ncommand begin_report_export failed"},
      {"the command's own failure text", throwing(std::runtime_error("disk on fire"), "Внутренняя ошибка"),
       "3\n0\nВнутренняя ошибка: disk on fire"},
      {"out of memory", throwing(std::bad_alloc(), "Внутренняя ошибка"), "3\n0\nВнутренняя ошибка: out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(answer_bridge_request(*app, c.commands, call_from(STUDIO_PAGE, ""), request("3", "begin_report_export")),
              c.reply);
  }
}

// A call from a frame: refusal is the text expected after the page address, naming the top
// document; empty means the call is allowed.
struct FrameCase {
  std::string_view why;
  std::string_view page_url;
  std::string_view top_url;
  std::string_view command;
  std::string_view refusal;  // empty: allowed
};
// A frame gains nothing from its top document: both addresses must be granted. An unknown top
// document, given as an empty address, is refused with an empty name.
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

TEST(Bridge, ADocumentThatNoCommandIsGrantedToCanNeverCall) {
  // may_call is true when some grant could ever cover this pair of page and top document.
  const struct {
    std::string_view why;
    std::string_view page_url;
    std::string_view top_url;
    bool may_call;
  } cases[] = {
      {"the studio page", STUDIO_PAGE, STUDIO_PAGE, true},
      {"a studio frame in the studio page", STUDIO_PAGE, "https://studio.example/my-studio/?tab=2", true},
      {"a local page", BOOT_PAGE, BOOT_PAGE, true},  // it is granted its own command
      {"another page of the studio's origin", "https://studio.example/elsewhere/", STUDIO_PAGE, false},
      {"a sandboxed srcdoc frame", "about:srcdoc", STUDIO_PAGE, false},
      {"a data: frame", "data:text/html,<p>", STUDIO_PAGE, false},
      {"a studio frame in a page of another path", STUDIO_PAGE, "https://studio.example/elsewhere/page", false},
      {"a studio frame whose top document is unknown", STUDIO_PAGE, "", false},
  };
  auto app = fixture_app();
  RecordingCommands recorder;
  const auto& table = app->manifest().permissions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    platform::BridgeCall call = call_from(c.page_url, "");
    call.top_url = c.top_url;
    // never_callable_refusals is nullopt when some grant could cover the document; otherwise it
    // holds the refusals that can be given without consulting the shell.
    auto refusals = never_callable_refusals(table, call);
    ASSERT_EQ(refusals.has_value(), !c.may_call);
    if (!refusals) continue;
    // The relay answers in the shell's stead: each known command's refusal is the one that a call would get.
    ASSERT_FALSE(table.known_commands().empty());
    for (const auto& name : table.known_commands()) {
      SCOPED_TRACE(name);
      call.command = name;
      auto reply = dispatch_bridge_call(*app, recorder.table(), call, "{}");
      ASSERT_FALSE(reply.has_value());
      // Each refusal appears as a JSON member, with the command's name as key and its refusal text
      // as value.
      EXPECT_NE(refusals->find(json_string_literal(name) + ":" + json_string_literal(reply.error())), std::string::npos)
          << *refusals;
    }
    EXPECT_TRUE(recorder.calls.empty());
  }
}

TEST(Bridge, TheTopDocumentMustBeAllowedToo) {
  for (const auto& c : FRAME_CASES) {
    SCOPED_TRACE(c.why);
    auto app = fixture_app();
    RecordingCommands recorder;
    platform::BridgeCall call = call_from(c.page_url, c.command);
    // A top URL that differs from the page makes the caller a frame inside that top document.
    call.top_url = c.top_url;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call, "{}");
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

// An address as the relay sends one that is longer than it sends: its start, the mark and the whole length.
std::string cut_address(std::string_view start, std::size_t whole_bytes) {
  return std::string(start) + std::string(CUT_ADDRESS_MARK) + std::to_string(whole_bytes) + " bytes)";
}

TEST(Bridge, ACutAddressIsAllowedNothing) {
  // Each start alone would be allowed: what was cut off is unknown, so the start must not decide.
  const std::string studio = cut_address(std::string(STUDIO_PAGE) + "?scene=" + std::string(8000, 'a'), 900000);
  const std::string local = cut_address(std::string(BOOT_PAGE) + "?" + std::string(8000, 'a'), 20000);
  const struct {
    std::string_view why;
    std::string_view page_url;
    std::string_view top_url;
    std::string_view command;
  } cases[] = {
      {"a cut studio page", studio, studio, "begin_report_export"},
      {"a studio frame in a cut studio page", STUDIO_PAGE, studio, "write_report_piece"},
      {"a cut studio frame in the studio page", studio, STUDIO_PAGE, "finish_report_export"},
      {"a cut local page", local, local, "local_probe"},
  };
  auto app = fixture_app();
  RecordingCommands recorder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // In each case either the page or the top document is cut.
    EXPECT_TRUE(is_cut_address(c.page_url) || is_cut_address(c.top_url));
    platform::BridgeCall call = call_from(c.page_url, c.command);
    call.top_url = c.top_url;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call, "{}");
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("command " + std::string(c.command) + " not allowed")) << reply.error();
    // A cut address also makes the document never callable, so the relay can refuse every command
    // itself.
    EXPECT_TRUE(never_callable_refusals(app->manifest().permissions, call).has_value());
  }
  EXPECT_TRUE(recorder.calls.empty());
  // Whole addresses never hold the mark, whatever they hold.
  for (std::string_view whole : {STUDIO_PAGE, BOOT_PAGE, std::string_view("data:text/html,%E2%80%A6%20(1%20bytes)")})
    EXPECT_FALSE(is_cut_address(whole)) << whole;
}

TEST(Bridge, RefusalsCutLongAddressesAsLogLinesDo) {
  // The data prefix is 15 bytes, so whole is 1,000,015 bytes, and its first 200 bytes are the
  // prefix plus 185 letters.
  const std::string whole = "data:text/html," + std::string(1'000'000, 'w');
  const std::string cut = cut_address("data:text/html," + std::string(8000, 'c'), 1'463'000);
  const std::string other = "https://other.example/" + std::string(3000, 'o');
  const std::string start_of_whole = "data:text/html," + std::string(185, 'w');
  const std::string start_of_cut = "data:text/html," + std::string(185, 'c');
  // The mark sits right after the 22-byte host prefix and is not followed by a byte count at the
  // end, so this address is not a cut one.
  const std::string mark_early = "https://other.example/" + std::string(CUT_ADDRESS_MARK) + std::string(3000, 'o');
  const struct {
    std::string_view why;
    std::string_view page_url;
    std::string_view top_url;
    std::string refusal;
  } cases[] = {
      {"a whole long address", whole, whole, " URL " + start_of_whole + "… (1000015 bytes)"},
      {"an address that the relay cut", cut, cut, " URL " + start_of_cut + "… (1463000 bytes)"},
      {"a long address that holds the mark early on", mark_early, mark_early,
       " URL https://other.example/… (" + std::string(173, 'o') + "… (3027 bytes)"},
      {"a long top document", STUDIO_PAGE, other,
       " URL " + std::string(STUDIO_PAGE) + ", top document https://other.example/" + std::string(178, 'o') +
           "… (3022 bytes)"},
  };
  auto app = fixture_app();
  RecordingCommands recorder;
  const auto& table = app->manifest().permissions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    platform::BridgeCall call = call_from(c.page_url, "begin_report_export");
    call.top_url = c.top_url;
    auto reply = dispatch_bridge_call(*app, recorder.table(), call, "{}");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "command begin_report_export not allowed on window main, webview main," + c.refusal);
    // The answer for a document that can never call holds one such text per command, not the address each time.
    auto refusals = never_callable_refusals(table, call);
    ASSERT_TRUE(refusals.has_value());
    // At most 1 KiB per known command, so a megabyte-long address is not repeated in every
    // refusal.
    EXPECT_LT(refusals->size(), table.known_commands().size() * 1024);
    // The refusal this call got appears in the set as a JSON string.
    EXPECT_NE(refusals->find(json_string_literal(reply.error())), std::string::npos);
  }
}

}  // namespace
}  // namespace orvanto::shell
