#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanto::shell {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string suggested;
  std::string saved;
};

TEST(DownloadName, KeepsOneVisibleHonestFileName) {
  const NameCase cases[] = {
      {.suggested = "report.pdf", .saved = "report.pdf"},                  // ordinary
      {.suggested = "Отчёт за март.xlsx", .saved = "Отчёт за март.xlsx"},  // Cyrillic and spaces stay
      {.suggested = "../../.bashrc", .saved = "_.._.bashrc"},              // no way out of the folder
      {.suggested = "a/b\\c.txt", .saved = "a_b_c.txt"},                   // both separators
      {.suggested = ".hidden", .saved = "hidden"},                         // no hidden file
      {.suggested = "..", .saved = "download"},                            // nothing left
      {.suggested = "", .saved = "download"},                              // nothing given
      {.suggested = " . report.pdf . ", .saved = "report.pdf"},            // both ends trimmed
      {.suggested = "line\nbreak\t.txt", .saved = "line_break_.txt"},      // C0 controls
      {.suggested = "del\x7f.txt", .saved = "del_.txt"},                   // DEL
      {.suggested = "c1\xc2\x85.txt", .saved = "c1_.txt"},                 // a C1 control (NEL)
      {.suggested = "nul\0.txt"s, .saved = "nul_.txt"},                    // U+0000 inside
      {.suggested = "invoice\xe2\x80\xae"
                    "fdp.exe",
       .saved = "invoice_fdp.exe"},                                 // right-to-left override
      {.suggested = "bad\xff\xfe.bin", .saved = "bad__.bin"},       // bytes that are no UTF-8
      {.suggested = "over\xc0\xaf.bin", .saved = "over__.bin"},     // an overlong "/"
      {.suggested = "sur\xed\xa0\x80.bin", .saved = "sur___.bin"},  // a UTF-16 surrogate
      {.suggested = "cut\xd0", .saved = "cut_"},                    // a sequence cut short
      {.suggested = "emoji 😀.png", .saved = "emoji 😀.png"},       // four-byte characters stay
      // Characters that break the name over lines or are drawn as nothing, hiding where the name really ends.
      {.suggested = "invoice.pdf\u3164\u3164\u3164….exe", .saved = "invoice.pdf___….exe"},  // Hangul fillers
      {.suggested = "a\u115Fb\u1160c\uFFA0.exe", .saved = "a_b_c_.exe"},                    // the other Hangul fillers
      {.suggested = "report.pdf\u2028.exe", .saved = "report.pdf_.exe"},                    // line separator
      {.suggested = "report.pdf\u2029.exe", .saved = "report.pdf_.exe"},                    // paragraph separator
      {.suggested = "in\u200Bvoice\u00ADx\uFEFF.exe", .saved = "in_voice_x_.exe"},  // zero width, soft hyphen, BOM
      {.suggested = "tag\U000E0041.exe", .saved = "tag_.exe"},                      // a tag character
      {.suggested = "한글 ㅎ.txt", .saved = "한글 ㅎ.txt"},                         // visible Hangul stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(sanitize_download_name(c.suggested), c.saved);
  }
}

bool is_valid_utf8(const std::string& text) {
  // A sanitised name round-trips through the sanitiser unchanged only when it is valid UTF-8 already.
  return sanitize_download_name(text) == text;
}

TEST(DownloadName, CutsLongNamesAtACharacterBoundaryAndKeepsTheExtension) {
  struct LongCase {
    std::string suggested;
    std::string extension;  // what the saved name ends with
  };
  const LongCase cases[] = {
      {.suggested = std::string(300, 'a') + ".pdf", .extension = "a.pdf"},        // ASCII
      {.suggested = "ж" + std::string(299, 'a') + ".pdf", .extension = "a.pdf"},  // odd byte count before the cut
      // Two-byte letters all the way: the cut must not split one.
      {.suggested =
           [] {
             std::string s;
             for (int i = 0; i < 150; ++i)
               s += "ю";
             return s + ".tar.gz";
           }(),
       .extension = "ю.tar.gz"},
      {.suggested = std::string(300, 'a') + "." + std::string(40, 'x'), .extension = "aaa"},       // no short extension
      {.suggested = std::string(199, 'a') + ". . .  " + std::string(100, 'b'), .extension = "a"},  // trailing dots go
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    std::string saved = sanitize_download_name(c.suggested);
    EXPECT_LE(saved.size(), MAX_DOWNLOAD_NAME_BYTES);
    EXPECT_GE(saved.size(), MAX_DOWNLOAD_NAME_BYTES - 4);
    EXPECT_TRUE(saved.ends_with(c.extension)) << saved;
    EXPECT_TRUE(is_valid_utf8(saved)) << saved;
  }
  EXPECT_EQ(sanitize_download_name(std::string(200, 'a')), std::string(200, 'a'));  // exactly the bound stays
}

TEST(DownloadName, NumbersGoBeforeTheExtension) {
  struct NumberCase {
    std::string name;
    unsigned number;
    std::string numbered;
  };
  const NumberCase cases[] = {
      {.name = "report.pdf", .number = 0, .numbered = "report.pdf"},              // the first try: the name itself
      {.name = "report.pdf", .number = 1, .numbered = "report (1).pdf"},          // then numbered
      {.name = "report.pdf", .number = 12, .numbered = "report (12).pdf"},        // more digits
      {.name = "README", .number = 2, .numbered = "README (2)"},                  // no extension
      {.name = "archive.tar.gz", .number = 1, .numbered = "archive (1).tar.gz"},  // a compressed tarball
      {.name = "archive.TAR.xz", .number = 1, .numbered = "archive (1).TAR.xz"},  // in capitals
      {.name = "download.", .number = 1, .numbered = "download. (1)"},            // a final dot is no extension
      {.name = "a.b.c", .number = 3, .numbered = "a.b (3).c"},                    // only the last one counts
      {.name = "report (1).pdf", .number = 1, .numbered = "report (1) (1).pdf"},  // a name with a number already
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbered_download_name(c.name, c.number), c.numbered);
  }
}

}  // namespace
}  // namespace orvanto::shell
