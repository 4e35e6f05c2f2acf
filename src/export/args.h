#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "export/files.h"
#include "platform/command.h"

// Decoding of the export commands' JSON arguments. Keys are checked in each command's reading order, and the
// first one that is missing or mistyped ends the call with
//   invalid args `KEY` for command `NAME`: REASON
// Text that is not JSON at all fails the same way, naming the first key, with the reader's reason. A top-level
// value that is not an object has none of the keys. Keys that no command reads are ignored; when a key occurs
// twice, the last occurrence counts. Reading takes time in proportion to the text's length.
namespace orvanto::reports {

// The longest argument text that is read at all; a longer one fails the same way, naming the first key, before
// any parsing. It is the largest valid piece in its largest encoding, a JSON array of MAX_PIECE_SIZE three-digit
// numbers with their commas (the page script sends the bytes as binary instead), plus 64 KiB for the other keys.
inline constexpr size_t MAX_ARGS_TEXT = MAX_PIECE_SIZE * 4 + 64 * 1024;

// `begin_report_export` and `open_report_export`: `id` string, `title` string.
struct ExportTarget {
  std::string id;
  std::string title;
};
Result<ExportTarget> decode_export_target(std::string_view command, std::string_view args_json);

// `write_report_piece`: `id` string, `file` string, `bytes` array of integers 0 to 255, `first` boolean. Bytes that
// the page sent as binary take the place of the text's `bytes` (which is then only checked as JSON) and are moved
// out of `args`. The number of bytes is not limited here: the piece limit is the write's own first test.
struct PieceArgs {
  std::string id;
  std::string file;
  std::vector<std::uint8_t> bytes;
  bool first = false;
};
Result<PieceArgs> decode_piece_args(std::string_view command, const platform::CallArguments& args);

// `finish_report_export`: `id` string, `cancel` boolean.
struct FinishArgs {
  std::string id;
  bool cancel = false;
};
Result<FinishArgs> decode_finish_args(std::string_view command, std::string_view args_json);

}  // namespace orvanto::reports
