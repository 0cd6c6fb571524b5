// SPDX-License-Identifier: GPL-3.0-or-later
// What one HttpGet costs on loopback: a fresh handle, a fresh connection,
// the request and the body, against a server that answers at once. And what
// a kept handle saves over a thousand requests to one host.
#include <benchmark/benchmark.h>

#include <string>

#include "net/http_get.h"
#include "support/http_test_server.h"
#include "support/raw_test_server.h"

namespace linkmill {
namespace {

void BM_HttpGet(benchmark::State& state) {
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  testing::HttpTestServer server;
  server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/plain");
  });
  server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
  server.Start();
  const std::string url = server.Url(state.range(1) ? "/chunked" : "/announced");

  for (auto _ : state) {
    const ByteBuffer got = HttpGet(url).body;
    if (got.size() != body.size()) state.SkipWithError("short body");
    benchmark::DoNotOptimize(got.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HttpGet)
    ->ArgNames({"bytes", "chunked"})
    ->ArgsProduct({{32, 64 << 10, 4 << 20}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// 1000 small requests to one host: on one HttpClient (one connection, kept)
// or on a fresh handle each (HttpGet: a connection each). The server is the
// raw one, which writes each answer at once and keeps every connection:
// cpp-httplib would close a connection after 5 requests and, writing head
// and body apart without TCP_NODELAY, wait for the client's delayed ACK on a
// kept connection (some 40 ms a request).
void BM_ThousandRequests(benchmark::State& state) {
  constexpr int kRequests = 1000;
  const bool kept = state.range(0) != 0;
  const std::string body(32, 'x');
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  testing::RawTestServer server([&](testing::RawConnection& conn) {
    do {
      if (!conn.Send(answer)) return;
    } while (conn.NextRequest());
  });
  const std::string url = server.Url("/");

  for (auto _ : state) {
    HttpClient client;
    for (int i = 0; i < kRequests; ++i) {
      const FetchResult got = kept ? client.Get(url) : HttpGet(url);
      if (!got.ok() || got.body.size() != body.size()) {
        state.SkipWithError("failed request");
        break;
      }
      benchmark::DoNotOptimize(got.body.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_ThousandRequests)
    ->ArgName("kept_client")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace linkmill

BENCHMARK_MAIN();
