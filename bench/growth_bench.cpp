// SPDX-License-Identifier: GPL-3.0-or-later
// How the filter's time grows with its input, on the shapes of text that
// would make a careless implementation quadratic: each shape at 128 KiB,
// 256 KiB, 512 KiB and 1 MiB (bench/growth.sh fits the exponent). And the
// "\u" decoder alone on 1 MiB of each shape made to defeat it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "links/filter.h"
#include "text/codepage.h"

namespace linkmill {
namespace {

const Text kHash32 = "016E2D91F30162F17D6AE5B19F19F09C";
// Texts holding both escapes are decoded before the scan.
const Text kEscaped = "%3A%7C";

// Four letters g..z, different for every i below 20^4.
Text Letters(int i) {
  Text out;
  for (int k = 0; k < 4; ++k, i /= 20) out += static_cast<char>('g' + i % 20);
  return out;
}

// Three hexadecimal digits, different for every i below 16^3.
Text Digits(int i) {
  Text out;
  for (int k = 0; k < 3; ++k, i /= 16) out += "0123456789abcdef"[i % 16];
  return out;
}

// A text of about n bytes made of the pieces piece(0), piece(1), ...
Text Fill(std::size_t n, const std::function<Text(int)>& piece, const Text& head = "") {
  Text t = head;
  for (int i = 0; t.size() < n; ++i) t += piece(i);
  return t;
}

// A forum line with a link, bdhd and qvod in turn.
Text ForumLine(int i) {
  const std::string n = std::to_string(1000000 + i);
  if (i % 2 == 0) {
    return "\xD7\xEE\xD0\xC2 bdhd://2" + n + "|016E2D91F30162F17D6AE5B1" + n + "9|\xD3\xB0" + n +
           ".rmvb ok\r\n";
  }
  return "\xD7\xEE\xD0\xC2 qvod://3" + n + "|EB2F5E6BE05074D8D2229C9B778D1CFA6" + n + "|\xD3\xB0-" +
         n + ".rmvb ok\r\n";
}

using Shape = std::function<Text(std::size_t)>;

// Escapes that decode to nothing, each after a backslash: "\\u" and four
// letters, all different.
Text BackslashBeforeEmptyEscapes(std::size_t n) {
  return Fill(
      n, [](int i) { return "\\\\u" + Letters(i); }, kEscaped);
}

// "\u", three digits and a percent-escaped Chinese character, whose first
// GBK byte the escape ends with once the percent escapes are decoded.
Text EscapesEndingInsideACharacter(std::size_t n) {
  return Fill(
      n, [](int i) { return "\\u" + Digits(i) + "%E4%B8%AD"; }, kEscaped);
}

// "\u\u" and two printable bytes, all different.
Text TwoEscapeStarts(std::size_t n) {
  return Fill(
      n,
      [](int i) {
        return "\\u\\u" + Text(1, static_cast<char>('!' + i % 94)) +
               Text(1, static_cast<char>('!' + i / 94 % 94));
      },
      kEscaped);
}

const std::pair<const char*, Shape> kShapes[] = {
    {"backslash_before_empty_escapes", BackslashBeforeEmptyEscapes},
    {"escapes_ending_inside_a_character", EscapesEndingInsideACharacter},
    {"two_escape_starts", TwoEscapeStarts},
    {"escape_starts_without_digits",
     [](std::size_t n) {
       return Fill(
           n, [](int) { return Text("\\u"); }, kEscaped);
     }},
    {"slashes_without_a_bar",
     [](std::size_t n) {
       return Fill(
           n, [](int) { return Text("//"); }, "bdhd:");
     }},
    {"bars", [](std::size_t n) { return Fill(n, [](int) { return Text("|"); }); }},
    {"lead_bytes", [](std::size_t n) { return Fill(n, [](int) { return Text("\x81"); }); }},
    {"one_line_of_links",
     [](std::size_t n) {
       return Fill(n, [](int i) {
         Text line = ForumLine(i);
         return line.substr(0, line.size() - 2) + " ";
       });
     }},
    {"zero_bytes_between_links",
     [](std::size_t n) { return Fill(n, [](int i) { return ForumLine(i) + Text(64, '\0'); }); }},
    {"dense_percent_escapes",
     [](std::size_t n) { return Fill(n, [](int) { return Text("%3A%7C"); }); }},
    {"links_with_60_KiB_names",
     [](std::size_t n) {
       return Fill(
           n, [](int) { return "bdhd://1|" + kHash32 + "|" + Text(60 << 10, 'n') + ".rmvb\r\n"; });
     }},
    {"many_links", [](std::size_t n) { return Fill(n, ForumLine); }},
};

// The filter road: decoding, scan, rows and clean text, without the controls
// (whose copies of the text are the same at every size).
void BM_Filter(benchmark::State& state, const Shape& shape) {
  const Text input = shape(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FilterLinks(input));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// The text as the percent decoding hands it to the "\u" decoder, at least
// 1 MiB of it.
Text DecoderInput(const Shape& shape) {
  constexpr std::size_t kMiB = 1 << 20;
  Text decoded = PercentDecode(shape(kMiB));
  if (decoded.size() < kMiB) {
    decoded = PercentDecode(shape(kMiB + (kMiB - decoded.size()) * kMiB / decoded.size() + 64));
  }
  return decoded;
}

void BM_UnescapeUnicodeMiB(benchmark::State& state, const Shape& shape) {
  const Text input = DecoderInput(shape);
  for (auto _ : state) benchmark::DoNotOptimize(UnescapeUnicode(input));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& [name, shape] : kShapes) {
    benchmark::RegisterBenchmark((std::string("BM_Filter/") + name).c_str(), BM_Filter, shape)
        ->RangeMultiplier(2)
        ->Range(128 << 10, 1 << 20)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const auto& [name, shape] : {kShapes[0], kShapes[1], kShapes[2]}) {
    benchmark::RegisterBenchmark((std::string("BM_UnescapeUnicodeMiB/") + name).c_str(),
                                 BM_UnescapeUnicodeMiB, shape)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

// Writes the shape called name, n bytes of it, to standard output: the input
// on which bench/growth.sh measures linkmill-cli's memory. 2 for an unknown name.
int WriteShape(std::string_view name, std::size_t n) {
  for (const auto& [shape_name, shape] : kShapes) {
    if (name != shape_name) continue;
    const Text text = shape(n);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
  }
  return 2;
}

}  // namespace
}  // namespace linkmill

// bench_growth_bench --shapes lists the shapes' names; --write-shape NAME BYTES
// writes one; else the benchmarks run.
int main(int argc, char** argv) {
  using linkmill::kShapes;
  if (argc == 2 && std::string_view(argv[1]) == "--shapes") {
    for (const auto& [name, shape] : kShapes) std::printf("%s\n", name);
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--write-shape") {
    return linkmill::WriteShape(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
