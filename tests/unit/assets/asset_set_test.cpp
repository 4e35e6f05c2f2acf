#include "assets/asset_set.h"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/csp_hash.h"
#include "support/temp_home.h"

namespace orvanto::assets {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> brotli(std::span<const std::uint8_t> bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    bytes.data(), &size, out.data()));
  out.resize(size);
  return out;
}

using test_support::csp_sha256;

TEST(EmbeddedAssets, HoldsTheBootPageFilesByteForByte) {
  const fs::path folder = ORVANTO_LOADING_DIR;
  std::vector<std::string_view> keys;
  for (const auto& entry : embedded_assets().entries())
    keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector{"/index.html"sv, "/loading.css"sv, "/loading.js"sv}));

  for (std::string_view key : keys) {
    SCOPED_TRACE(key);
    auto content = embedded_assets().get(key);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, read_bytes(folder / key.substr(1)));
  }
}

struct KeyCase {
  std::string_view key;
};
constexpr KeyCase NEAR_MISS_KEYS[] = {
    {"/Index.html"},      // keys are case-sensitive
    {"index.html"},       // no leading slash
    {"/index.html/"},     // trailing slash
    {"/index.html?v=1"},  // the query is the local scheme's business, not part of the key
    {"/index.htm"},       // shortened extension
    {"/loading.j"},       // prefix of a key
    {"/index.html\0"sv},  // one byte more, even a NUL
    {"/"},                // the root is mapped to "/index.html" by the local scheme, not here
    {""},                 // empty key sorts before every entry
    {"/zzz"},             // sorts after every entry
    {"/j"},               // sorts between two entries
    {"/%6Coading.js"},    // no percent-decoding
};

TEST(EmbeddedAssets, KeysThatDifferInAnyByteYieldNothing) {
  for (const auto& c : NEAR_MISS_KEYS) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(embedded_assets().get(c.key).has_value());
  }
}

TEST(EmbeddedAssets, ScriptHashIsTheSha256OfLoadingJs) {
  auto script = embedded_assets().get("/loading.js");
  ASSERT_TRUE(script.has_value());
  auto hashes = embedded_assets().script_hashes();
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, HashKind::Script);
  EXPECT_EQ(hashes[0].source, csp_sha256(*script));
  EXPECT_EQ(hashes[0].source.size(), 53u);
}

TEST(AssetSet, DecodesStreamsThatOutgrowTheCompressedLength) {
  // About 2000 times smaller compressed: the output buffer must grow many times over.
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i % 7) + "\n";
  const auto stream = brotli(bytes_of(text));
  const AssetEntry entries[] = {{"/big.txt", stream}};
  const AssetSet set{entries, {}};
  auto content = set.get("/big.txt");
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(*content, bytes_of(text));
}

TEST(AssetSet, DamagedStreamsYieldNothing) {
  const auto good = brotli(bytes_of("body { margin: 0; }\n"));
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

  // Sorted by key, as the generated table is.
  const AssetEntry entries[] = {
      {"/empty", {}},             // no stream at all
      {"/garbage", garbage},      // not a Brotli stream
      {"/good", good},            // the same table still serves its sound entries
      {"/trailing", trailing},    // a complete stream followed by a stray byte
      {"/truncated", truncated},  // the stream stops before its last block
  };
  const AssetSet set{entries, {}};
  EXPECT_EQ(set.get("/good"), bytes_of("body { margin: 0; }\n"));
  for (std::string_view key : {"/empty"sv, "/garbage"sv, "/trailing"sv, "/truncated"sv}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(set.get(key).has_value());
  }
}

// Runs the embedder over a folder in a fresh temporary HOME.
class EmbedAssetsTool : public test_support::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    fs::create_directories(m_root / "loading" / "fonts");
  }
  void write(const fs::path& relative, std::string_view text) {
    std::ofstream(m_root / "loading" / relative, std::ios::binary) << text;
  }
  // The tool's exit status and the generated source (empty when it wrote none).
  std::pair<int, std::string> run(const fs::path& folder) {
    const fs::path output = m_root / "out.cpp";
    fs::remove(output);
    std::string tool = ORVANTO_EMBED_ASSETS;
    std::string folder_arg = folder.string();
    std::string output_arg = output.string();
    char* argv[] = {tool.data(), folder_arg.data(), output_arg.data(), nullptr};
    int wait_status = 0;
    g_autoptr(GError) error = nullptr;
    EXPECT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, nullptr, nullptr,
                             &wait_status, &error))
        << (error ? error->message : "");
    std::ifstream in(output);
    return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1,
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
  }
  static std::string hash_in(const std::string& source) {
    auto at = source.find("'sha256-");
    return at == std::string::npos ? "" : source.substr(at, 53);
  }
};

TEST_F(EmbedAssetsTool, ChangedScriptChangesTheHash) {
  write("index.html", "<!doctype html><script src=\"app.js\"></script>\n");
  write("app.js", "window.a = 1;\n");
  auto [first_status, first] = run(m_root / "loading");
  ASSERT_EQ(first_status, 0);
  EXPECT_EQ(hash_in(first), csp_sha256(bytes_of("window.a = 1;\n")));

  write("app.js", "window.a = 2;\n");
  auto [second_status, second] = run(m_root / "loading");
  ASSERT_EQ(second_status, 0);
  EXPECT_EQ(hash_in(second), csp_sha256(bytes_of("window.a = 2;\n")));
  EXPECT_NE(hash_in(first), hash_in(second));
}

TEST_F(EmbedAssetsTool, KeysAreSlashPathsInByteOrder) {
  write("index.html", "x");
  write("fonts/Bold.woff2", "x");
  write("a.css", "x");
  write("Z.css", "x");
  auto [status, source] = run(m_root / "loading");
  ASSERT_EQ(status, 0);
  auto at = [&](std::string_view key) { return source.find("{\"" + std::string(key) + "\", ASSET_"); };
  // Byte order puts upper-case letters before lower-case ones; a nested file keeps its folder in the key.
  const std::string_view expected_order[] = {"/Z.css", "/a.css", "/fonts/Bold.woff2", "/index.html"};
  for (std::size_t i = 0; i < std::size(expected_order); ++i) {
    SCOPED_TRACE(expected_order[i]);
    ASSERT_NE(at(expected_order[i]), std::string::npos);
    if (i > 0) {
      EXPECT_LT(at(expected_order[i - 1]), at(expected_order[i]));
    }
  }
  // Without a script there is no hash.
  EXPECT_EQ(hash_in(source), "");
}

TEST_F(EmbedAssetsTool, MissingFolderFailsWithoutOutput) {
  auto [status, source] = run(m_root / "nowhere");
  EXPECT_NE(status, 0);
  EXPECT_EQ(source, "");
}

TEST(DefaultWindowIcon, IsThe32PixelIconAsStraightRgba) {
  const Icon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto alpha = [&](int x, int y) { return icon.rgba[static_cast<std::size_t>(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(16, 16), 255);

  // The square's anti-aliased rim keeps its navy colour at partial alpha; premultiplied pixels would be at most
  // half as bright there. Very faint pixels are left out: their colour is rounded away.
  int rim_pixels = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    const std::uint8_t* pixel = &icon.rgba[static_cast<std::size_t>(i) * 4];
    if (pixel[3] < 32 || pixel[3] >= 128) continue;
    ++rim_pixels;
    EXPECT_GE(pixel[2], 80) << "pixel " << i % 32 << "," << i / 32;
  }
  EXPECT_GT(rim_pixels, 0);
}

}  // namespace
}  // namespace orvanto::assets
