// SPDX-License-Identifier: GPL-3.0-or-later
// The filter task over a big paste, on in-memory controls.
#include <benchmark/benchmark.h>

#include "links/filter.h"
#include "links/scan.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

// About 10 MB of forum text holding 100,000 links, half bdhd and half qvod.
const Text& BigPaste() {
  static const Text paste = [] {
    Text t;
    for (int i = 0; i < 50000; ++i) {
      const std::string n = std::to_string(1000000 + i);
      t += "post " + n + " bdhd://2" + n + "|016E2D91F30162F17D6AE5B1" + n + "9|Velmora" + n +
           ".rmvb and more words here\r\n";
      t += "reply qvod://3" + n + "|EB2F5E6BE05074D8D2229C9B778D1CFA6" + n + "|Velmora-" + n +
           ".rmvb thanks a lot\r\n";
    }
    return t;
  }();
  return paste;
}

void BM_ScanLinks(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ScanLinks(BigPaste(), Scheme::kBdhd));
    benchmark::DoNotOptimize(ScanLinks(BigPaste(), Scheme::kQvod));
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(BigPaste().size()));
}
BENCHMARK(BM_ScanLinks)->Unit(benchmark::kMillisecond);

// The pure road: decoding test, scan and rows, without the controls.
void BM_FilterLinks(benchmark::State& state) {
  for (auto _ : state) {
    const FilterResult found = FilterLinks(BigPaste());
    if (found.rows.size() != 100000) state.SkipWithError("expected 100,000 rows");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BigPaste().size()));
}
BENCHMARK(BM_FilterLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The road of linkmill-cli's plain filter: the clean links in chunks, no rows.
void BM_WriteCleanLinks(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t bytes = 0;
    WriteCleanLinks(BigPaste(), 256 << 10, [&bytes](std::string_view chunk) {
      bytes += chunk.size();
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BigPaste().size()));
}
BENCHMARK(BM_WriteCleanLinks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunFilter(benchmark::State& state) {
  for (auto _ : state) {
    MemoryControls controls(BigPaste());
    LatestOnly filters;
    RunFilter(controls, filters.Begin());
    if (controls.RowCount() != 100000) state.SkipWithError("expected 100,000 rows");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BigPaste().size()));
}
BENCHMARK(BM_RunFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace linkmill

BENCHMARK_MAIN();
