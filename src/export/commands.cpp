#include "export/commands.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "export/args.h"
#include "export/destination.h"
#include "export/files.h"
#include "export/registry.h"
#include "export/texts.h"
#include "platform/app.h"

namespace orvanto::reports {

namespace {

using platform::CommandReply;
using platform::Invocation;

constexpr std::string_view BEGIN = "begin_report_export";
constexpr std::string_view WRITE_PIECE = "write_report_piece";
constexpr std::string_view FINISH = "finish_report_export";
constexpr std::string_view OPEN = "open_report_export";

CommandReply internal_failure(std::string_view cause) {
  std::string text(texts::INTERNAL_FAILURE);
  text.append(": ").append(cause);
  return fail(std::move(text));
}

CommandReply answer(const Status& status) {
  if (!status) return fail(status.error());
  return "null";
}

Result<Exports*> registry_of(const Invocation& invocation) {
  auto* exports = invocation.app.state().get<Exports>();
  if (exports == nullptr) return fail(internal_failure("the export registry is not registered").error());
  return exports;
}

CommandReply begin_report_export(const Invocation& invocation) {
  auto args = decode_export_target(invocation.command, invocation.args_json);
  if (!args) return fail(std::move(args.error()));
  auto exports = registry_of(invocation);
  if (!exports) return fail(std::move(exports.error()));
  auto final_dir = resolve_export_destination(invocation.app.desktop_dir(), args->id, args->title);
  if (!final_dir) return fail(std::move(final_dir.error()));
  auto started = prepare_export(**exports, args->id, *final_dir);
  if (!started.has_value()) return fail(std::move(started.error()));
  return *started ? "true" : "false";
}

CommandReply write_report_piece(const Invocation& invocation) {
  auto args = decode_piece_args(invocation.command, invocation.args_json, invocation.bytes_encoding);
  if (!args) return fail(std::move(args.error()));
  auto exports = registry_of(invocation);
  if (!exports) return fail(std::move(exports.error()));
  return answer(write_export_piece(**exports, args->id, args->file, args->bytes,
                                   args->first ? PieceMode::Create : PieceMode::Append));
}

CommandReply finish_report_export(const Invocation& invocation) {
  auto args = decode_finish_args(invocation.command, invocation.args_json);
  if (!args) return fail(std::move(args.error()));
  auto exports = registry_of(invocation);
  if (!exports) return fail(std::move(exports.error()));
  return answer(args->cancel ? cancel_export(**exports, args->id) : commit_export(**exports, args->id));
}

// Needs no registry: a folder saved in any earlier run can be opened.
CommandReply open_report_export(const Invocation& invocation) {
  auto args = decode_export_target(invocation.command, invocation.args_json);
  if (!args) return fail(std::move(args.error()));
  auto final_dir = resolve_export_destination(invocation.app.desktop_dir(), args->id, args->title);
  if (!final_dir) return fail(std::move(final_dir.error()));
  return answer(open_export_folder(*final_dir));
}

}  // namespace

std::optional<CommandReply> handle_command(const Invocation& invocation) {
  CommandReply (*command)(const Invocation&) = nullptr;
  if (invocation.command == BEGIN) {
    command = begin_report_export;
  } else if (invocation.command == WRITE_PIECE) {
    command = write_report_piece;
  } else if (invocation.command == FINISH) {
    command = finish_report_export;
  } else if (invocation.command == OPEN) {
    command = open_report_export;
  } else {
    return std::nullopt;
  }
  // Every call gets exactly one answer, even when a command fails in a way that it does not report itself.
  try {
    return command(invocation);
  } catch (const std::bad_alloc&) {
    return internal_failure("out of memory");
  } catch (const std::exception& error) {
    return internal_failure(error.what());
  } catch (...) {
    return internal_failure("unknown exception");
  }
}

}  // namespace orvanto::reports
