// Cost of materialising the application manifest from the program's constants, the asset table and the window
// icon: the work that start-up does on its worker thread while the main thread waits.

#include <benchmark/benchmark.h>

#include "assets/asset_set.h"
#include "export/commands.h"
#include "manifest/manifest.h"
#include "shell/bridge.h"

namespace orvanto::manifest {
namespace {

void BM_BuildApplicationManifest(benchmark::State& state) {
  for (auto _ : state) {
    auto manifest = build_application_manifest(assets::embedded_assets(), assets::default_window_icon(),
                                               {.own = reports::export_command_names()});
    if (!manifest.has_value()) {
      state.SkipWithError(manifest.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(manifest);
  }
}
BENCHMARK(BM_BuildApplicationManifest)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvanto::manifest

BENCHMARK_MAIN();
