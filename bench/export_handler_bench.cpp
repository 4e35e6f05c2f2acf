// Cost of one full piece (262144 bytes) through the command handler, from the call's text to the bytes in a file,
// in both forms the bridge delivers: a JSON array of integers in the arguments, and a Base64 text beside them,
// which the bridge decodes. A plain write() of the same bytes is the floor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "export/args.h"
#include "export/files.h"
#include "export_run.h"

namespace orvanto::reports {
namespace {

constexpr std::string_view ID = "0123456789ab";

std::vector<std::uint8_t> random_piece() {
  std::mt19937 random(2024);
  std::vector<std::uint8_t> bytes(MAX_PIECE_SIZE);
  for (auto& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  g_autofree char* text = g_base64_encode(bytes.data(), bytes.size());
  return text;
}

std::string array_args(const std::vector<std::uint8_t>& bytes) {
  std::string json = R"({"id":"0123456789ab","file":"piece.bin","first":true,"bytes":[)";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) json += ',';
    json += std::to_string(bytes[i]);
  }
  return json + "]}";
}

constexpr std::string_view ARGS_BESIDE_BYTES = R"({"id":"0123456789ab","file":"piece.bin","first":true})";

// A started export in a temporary HOME; each iteration creates the piece file anew.
class PieceFixture {
 public:
  PieceFixture() {
    char pattern[] = "/tmp/orvanto-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    m_root = pattern;
    ::setenv("HOME", m_root.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    auto started = m_run.call("begin_report_export", R"({"id":"0123456789ab","title":"bench"})");
    if (!started.has_value() || *started != "true") std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "Desktop" / "Orvanto Studio"))
      m_temp_dir = entry.path();
  }
  ~PieceFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ExportRun& run() { return m_run; }
  std::filesystem::path piece_path() const { return m_temp_dir / "piece.bin"; }

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_temp_dir;
  ExportRun m_run;
};

// With `base64`, the bytes come as that text beside `args`, decoded as the bridge does.
void run_handler(benchmark::State& state, std::string_view args, const std::string* base64 = nullptr) {
  PieceFixture fixture;
  for (auto _ : state) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (base64 != nullptr && !decode_base64(*base64, bytes.emplace()).has_value()) {
      state.SkipWithError("bad Base64");
      break;
    }
    auto reply = fixture.run().call("write_report_piece", args, std::move(bytes));
    if (!reply.has_value()) {
      state.SkipWithError(reply.error().c_str());
      break;
    }
    state.PauseTiming();
    ::unlink(fixture.piece_path().c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MAX_PIECE_SIZE));
  state.counters["text_bytes"] = static_cast<double>(args.size() + (base64 != nullptr ? base64->size() : 0));
}

void BM_HandlerJsonArray(benchmark::State& state) {
  static const std::string args = array_args(random_piece());
  run_handler(state, args);
}
BENCHMARK(BM_HandlerJsonArray)->Unit(benchmark::kMillisecond);

void BM_HandlerBase64(benchmark::State& state) {
  static const std::string text = base64(random_piece());
  run_handler(state, ARGS_BESIDE_BYTES, &text);
}
BENCHMARK(BM_HandlerBase64)->Unit(benchmark::kMillisecond);

// The decoding alone, to split the handler's time between reading the text and writing the file.
void BM_DecodeJsonArray(benchmark::State& state) {
  static const std::string args = array_args(random_piece());
  for (auto _ : state) {
    auto decoded = decode_piece_args("write_report_piece", {.json = args});
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MAX_PIECE_SIZE));
}
BENCHMARK(BM_DecodeJsonArray)->Unit(benchmark::kMillisecond);

// The floor: create, write and close a file of the same bytes.
void BM_PlainWrite(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = random_piece();
  char pattern[] = "/tmp/orvanto-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  std::filesystem::path file = std::filesystem::path(pattern) / "piece.bin";
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("write failed");
      break;
    }
    ::close(fd);
    state.PauseTiming();
    ::unlink(file.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MAX_PIECE_SIZE));
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvanto::reports

BENCHMARK_MAIN();
