/*
 * Builds the platform command table for the four report export commands. Each handler decodes its
 * arguments, runs export steps and answers with JSON text or an error. Every step goes through
 * TRY, so the first failing decode, destination or export step ends the call with that step's
 * error text. The table entries and the page-ended hook keep references to the caller's Exports,
 * which must outlive them.
 */
#include "export/commands.h"

#include <array>
#include <string>

#include "base/log.h"
#include "base/no_throw.h"
#include "export/args.h"
#include "export/destination.h"
#include "export/files.h"
#include "export/texts.h"
#include "platform/app.h"

namespace orvanto::reports {

namespace {

using platform::App;
using platform::BridgeCall;
using platform::CallArguments;
using platform::CommandReply;

// A successful step answers the JSON literal null; a failed one passes its error text on.
CommandReply null_or_error(const Status& status) {
  if (!status) return fail(status.error());
  return "null";
}

CommandReply begin_report_export(Exports& exports, App& app, const BridgeCall& call, const CallArguments& call_args) {
  auto args = TRY(decode_export_target(call.command, call_args.json));
  auto final_dir = TRY(resolve_export_destination(app.desktop_dir(), args.id, args.title));
  bool started = TRY(prepare_export(exports, args.id, final_dir, call.page));
  // prepare_export's boolean goes back as JSON true or false.
  return started ? "true" : "false";
}

CommandReply write_report_piece(Exports& exports, App&, const BridgeCall& call, const CallArguments& call_args) {
  auto args = TRY(decode_piece_args(call.command, call_args));
  // When first is true the file is created; otherwise the bytes are appended.
  return null_or_error(
      write_export_piece(exports, args.id, args.file, args.bytes, args.first ? PieceMode::Create : PieceMode::Append));
}

CommandReply finish_report_export(Exports& exports, App&, const BridgeCall& call, const CallArguments& call_args) {
  auto args = TRY(decode_finish_args(call.command, call_args.json));
  return null_or_error(args.cancel ? cancel_export(exports, args.id) : commit_export(exports, args.id));
}

// Consults no registry: a folder saved in any earlier run can be opened.
CommandReply open_report_export(Exports&, App& app, const BridgeCall& call, const CallArguments& call_args) {
  auto args = TRY(decode_export_target(call.command, call_args.json));
  auto final_dir = TRY(resolve_export_destination(app.desktop_dir(), args.id, args.title));
  return null_or_error(open_export_folder(app, final_dir));
}

struct ExportCommand {
  std::string_view name;
  CommandReply (*run)(Exports&, App&, const BridgeCall&, const CallArguments&);
  std::size_t bytes;  // the most bytes that the command takes as binary
};

// Only write_report_piece takes binary bytes, up to MAX_PIECE_SIZE; the others take none.
constexpr ExportCommand COMMANDS[] = {
    {"begin_report_export", begin_report_export, 0},
    {"write_report_piece", write_report_piece, MAX_PIECE_SIZE},
    {"finish_report_export", finish_report_export, 0},
    {"open_report_export", open_report_export, 0},
};

// Built at compile time, in the same order as COMMANDS.
constexpr auto NAMES = [] {
  std::array<std::string_view, std::size(COMMANDS)> names{};
  for (size_t i = 0; i < names.size(); ++i)
    names[i] = COMMANDS[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> export_command_names() {
  return NAMES;
}

platform::CommandTable export_commands(Exports& exports) {
  platform::CommandTable table;
  for (const auto& command : COMMANDS) {
    // command refers into the static COMMANDS array, so that reference stays valid for the whole
    // program.
    table.push_back(
        {.name = command.name,
         .run = [&command, &exports](App& app, const BridgeCall& call,
                                     const CallArguments& args) { return command.run(exports, app, call, args); },
         .failure_text = texts::INTERNAL_FAILURE,
         .limits = {.args_text = MAX_ARGS_TEXT, .bytes = command.bytes}});
  }
  return table;
}

platform::PageEndedHook exports_page_ended_hook(Exports& exports) {
  return [&exports](std::uint64_t page) {
    // Called from a GLib signal handler: no exception crosses it. When one is thrown the exports stay pending.
    no_throw([&] {
      // A failure is logged rather than returned, as the hook answers nothing.
      auto cancelled = cancel_exports_of_page(exports, page);
      if (!cancelled) log_line(std::string(texts::LOG_CANCEL_FAILED) + cancelled.error());
    });
  };
}

}  // namespace orvanto::reports
