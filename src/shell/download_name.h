#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names under which downloads from the studio land in the user's Downloads folder. The suggested name comes
// from the server (its Content-Disposition header) or from the page (a link's download attribute), so it is
// treated as hostile: it must name one visible file in that folder, and read honestly in the file manager.
namespace orvanto::shell {

// The longest name that `sanitize_download_name` returns, in bytes. It leaves room below the file systems'
// 255-byte limit for the number that `numbered_download_name` adds.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES = 200;

// The name used when nothing of the suggested name is left.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";

// Turns a suggested name into one file name: a slash, a backslash, a control character (C0, DEL and C1), a
// character that reorders text (the bidirectional controls, which can make "exe.pdf" of "fdp.exe"), a line or
// paragraph separator, a character that is drawn as nothing (Unicode's default-ignorable characters: zero-width
// spaces and joiners, the Hangul fillers, variation selectors) and every byte that is not part of valid UTF-8
// each become "_"; leading full stops and spaces go (no hidden file, no "." or
// ".."), as do trailing spaces and full stops; a name longer than MAX_DOWNLOAD_NAME_BYTES loses the end of its
// stem, at a character boundary, and keeps a short extension. Never empty.
std::string sanitize_download_name(std::string_view suggested);

// The name of the `number`th try to place `name` beside files that already hold the earlier ones: the name itself
// for 0, then "report (1).pdf", "report (2).pdf"; the number goes before the extension ("archive (1).tar.gz"), or
// at the end of a name without one.
std::string numbered_download_name(std::string_view name, unsigned number);

}  // namespace orvanto::shell
