// Argument reading time per megabyte of request text, from 100 KB up to the longest text that is read at all:
// flat figures show that the time grows in proportion to the text, also when a key repeats many times.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/args.h"

namespace orvanto::reports {
namespace {

// A piece's arguments of about `size` bytes whose `bytes` key repeats, each time with a short byte array (the
// last one counts).
std::string repeated_bytes_keys(size_t size) {
  const std::string member = R"(,"bytes":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,200,201,202,203,254,255])";
  std::string json = R"({"id":"0123456789ab","file":"piece.bin","first":true)";
  while (json.size() + member.size() + 1 <= size)
    json += member;
  return json + "}";
}

// Reads `json`, with binary bytes beside it when `binary` is given.
void run(benchmark::State& state, const std::string& json, const std::vector<std::uint8_t>* binary = nullptr) {
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = binary != nullptr ? *binary : std::vector<std::uint8_t>{};
    auto args = decode_piece_args("write_report_piece", {.json = json, .bytes = binary != nullptr ? &bytes : nullptr});
    if (!args.has_value()) {
      state.SkipWithError(args.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
}

void BM_RepeatedArrayKeys(benchmark::State& state) {
  run(state, repeated_bytes_keys(static_cast<size_t>(state.range(0))));
}

// The same text beside binary bytes, as a forged request could send it: the text's `bytes` are only checked.
void BM_RepeatedKeysBesideBinary(benchmark::State& state) {
  static const std::vector<std::uint8_t> binary(32, 7);
  run(state, repeated_bytes_keys(static_cast<size_t>(state.range(0))), &binary);
}

// One array of small numbers that fills the text, the form of a forged piece.
void BM_OneLongArray(benchmark::State& state) {
  std::string json = R"({"id":"0123456789ab","file":"piece.bin","first":true,"bytes":[0)";
  while (json.size() + 4 <= static_cast<size_t>(state.range(0)))
    json += ",7";
  run(state, json + "]}");
}

void text_sizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t size : std::initializer_list<int64_t>{100'000, 200'000, 400'000, 800'000, MAX_ARGS_TEXT})
    benchmark->Arg(size);
  benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RepeatedArrayKeys)->Apply(text_sizes);
BENCHMARK(BM_RepeatedKeysBesideBinary)->Apply(text_sizes);
BENCHMARK(BM_OneLongArray)->Apply(text_sizes);

}  // namespace
}  // namespace orvanto::reports

BENCHMARK_MAIN();
