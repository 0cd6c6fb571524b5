// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP layer on its own, with a handler that echoes the target: what it
// does with requests that break HTTP, and with clients that are slow, idle or
// too many.
#include "services/http/http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <vector>

#include "services/raw_http.h"
#include "support/waiting.h"

namespace linkmill::services {
namespace {

using testing::ClosedByServer;
using testing::ConnectFrom;
using testing::Exchange;
using testing::ExchangeOn;
using testing::RawGetOn;
using testing::RawResponse;
using testing::RawExchange;
using testing::SendAndSeeDelivered;

class HttpServerTest : public ::testing::Test {
 protected:
  void Start(const HttpLimits& limits = {}, std::chrono::seconds idle_exit = {}) {
    Make(limits);
    Serve(idle_exit);
  }

  // A server that echoes the target, bound to a free port; between Make and
  // Serve a test may have it answer posts too.
  void Make(const HttpLimits& limits) {
    server_ = std::make_unique<HttpServer>(
        [](std::string_view target) {
          return HttpAnswer{200, std::string(target)};
        },
        limits);
    std::string bind_error;
    port_ = server_->Bind("127.0.0.1", 0, &bind_error).value_or(-1);
    ASSERT_GT(port_, 0) << bind_error;
  }

  void Serve(std::chrono::seconds idle_exit = {}) {
    server_->StopWhenIdleFor(idle_exit);
    thread_ = std::thread([this] {
      served_ = server_->Run(&run_error_);
      ended_ = true;
    });
  }

  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::atomic<bool> served_{false};
  std::string run_error_;  // why Run failed, when it did
  std::atomic<bool> ended_{false};
  int port_ = -1;
};

const std::string kGet = "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\n\r\n";

// Each request that breaks HTTP, or asks for what the services do not do, is
// answered once with a 4xx and "Connection: close", and the connection is
// closed: the lookup sent right behind it is never answered, so nothing that
// follows a broken request is read as a request of its own. A line that is no
// request line at all (status 0 below) the HTTP library answers by closing.
TEST_F(HttpServerTest, RefusesBrokenRequestsAndClosesTheirConnection) {
  Start();
  std::string filler;
  for (int i = 0; i < 100; ++i)
    filler += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'x') + "\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"no request line", "GARBAGE\r\n\r\n", 0},
      {"no version", "GET /f2e?ID=1\r\nHost: x\r\n\r\n", 400},
      {"header without colon", "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nbroken\r\n\r\n", 400},
      {"GET with a body",
       "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kGet.size()) +
           "\r\n\r\n" + kGet,
       400},
      {"GET with a chunked body",
       "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string("0\r\n\r\n"),
       400},
      {"POST", "POST /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405},
      {"DELETE", "DELETE /f2e?ID=1 HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"request line too long",
       "GET /f2e?ID=" + std::string(100 * 1024, 'A') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"headers too large", "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\n" + filler + "\r\n", 431},
  };
  for (const auto& c : cases) {
    const RawExchange got = Exchange(port_, c.request + kGet);
    EXPECT_TRUE(got.closed) << c.what;
    if (c.status == 0) {
      EXPECT_TRUE(got.answers.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(got.answers.size(), 1u) << c.what;
    EXPECT_EQ(got.answers[0].status, c.status) << c.what;
    EXPECT_NE(got.answers[0].head.find("\r\nConnection: close"), std::string::npos) << c.what;
    if (c.status == 405) {
      EXPECT_NE(got.answers[0].head.find("\r\nAllow: GET, HEAD"), std::string::npos) << c.what;
    }
  }
}

// With a handler for them, POST requests are answered once their body is in,
// whether it comes with a length or in chunks, on a connection that stays
// open; a body announced or sent past the bound is answered 413 and its
// connection closed, so the rest of it is never read as a request.
// A server with nothing to serve says so rather than only failing.
TEST(HttpServerRun, SaysWhyItCannotServe) {
  HttpServer server([](std::string_view) { return HttpAnswer{}; }, HttpLimits{});
  std::string error;
  EXPECT_FALSE(server.Run(&error));
  EXPECT_EQ(error, "no listening socket to serve");
}

TEST_F(HttpServerTest, ReadsBodiesOfPostsWithinTheirBound) {
  constexpr std::size_t kMax = 64;
  Make(HttpLimits{});
  server_->AnswerPostsWith(
      [](std::string_view target, std::string_view body) {
        return HttpAnswer{200, std::string(target) + " " + std::string(body)};
      },
      kMax);
  Serve();

  const std::string fits(kMax, 'k');
  const std::string over(kMax + 1, 'k');
  const auto chunked = [](const std::string& body) {
    std::string out = "POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t i = 0; i < body.size(); i += 10) {
      const std::string piece = body.substr(i, 10);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  const struct {
    const char* what;
    std::string request;
    int status;
    std::string body;  // of the answer, when 200
  } cases[] = {
      {"with a length",
       "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kMax) + "\r\n\r\n" +
           fits,
       200, "/b " + fits},
      {"in chunks", chunked(fits), 200, "/b " + fits},
      {"empty", "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 200, "/b "},
      {"announced too long",
       "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kMax + 1) +
           "\r\n\r\n" + over,
       413, ""},
      {"chunks too long", chunked(over), 413, ""},
      {"announced far too long",
       "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n" + over, 413, ""},
  };
  const std::string last = "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  for (const auto& c : cases) {
    const RawExchange got = Exchange(port_, c.request + last);
    ASSERT_FALSE(got.answers.empty()) << c.what;
    EXPECT_EQ(got.answers[0].status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(got.answers[0].body, c.body) << c.what;
      // The lookup behind it is answered on the same connection.
      ASSERT_EQ(got.answers.size(), 2u) << c.what;
      EXPECT_EQ(got.answers[1].body, "/f2e?ID=1") << c.what;
    } else {
      EXPECT_EQ(got.answers.size(), 1u) << c.what;
      EXPECT_TRUE(got.closed) << c.what;
    }
  }
  const RawExchange other = Exchange(port_, "PUT /b HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(other.answers.size(), 1u);
  EXPECT_EQ(other.answers[0].status, 405);
  EXPECT_NE(other.answers[0].head.find("\r\nAllow: GET, HEAD, POST"), std::string::npos);
}

// A body falls under the request's deadline as its headers do: one sent a
// byte at a time, slower than the deadline allows, is cut before it is in.
TEST_F(HttpServerTest, CutsABodyThatDrips) {
  HttpLimits limits;
  limits.request_seconds = 1;
  limits.idle_seconds = 30;
  Make(limits);
  server_->AnswerPostsWith(
      [](std::string_view, std::string_view) { return HttpAnswer{200, "whole"}; }, 1 << 20);
  Serve();

  const std::string body(400, 'k');
  const std::string head =
      "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const int sock = ConnectFrom("127.0.0.1", port_);
  ASSERT_GE(sock, 0);
  ASSERT_EQ(send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  // 60 ms a byte: the whole body would take 24 s.
  std::size_t sent = 0;
  for (; sent < body.size(); ++sent) {
    if (send(sock, &body[sent], 1, MSG_NOSIGNAL) != 1 || ClosedByServer(sock, 60)) break;
  }
  EXPECT_LT(sent, body.size());
  close(sock);
}

// Kept-alive requests are answered in turn; "Connection: close" is honoured
// and said back; HEAD gets the head alone; a Range header changes nothing, so
// a thousand ranges cannot make a small request into a large answer.
TEST_F(HttpServerTest, AnswersWellFormedRequestsAsTheyAsk) {
  Start();
  const RawExchange kept = Exchange(port_, kGet + kGet, 300);
  ASSERT_EQ(kept.answers.size(), 2u);
  EXPECT_FALSE(kept.closed);

  const RawExchange closed =
      Exchange(port_, "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" + kGet);
  ASSERT_EQ(closed.answers.size(), 1u);
  EXPECT_EQ(closed.answers[0].body, "/a");
  EXPECT_NE(closed.answers[0].head.find("\r\nConnection: close"), std::string::npos);
  EXPECT_TRUE(closed.closed);

  const RawExchange head =
      Exchange(port_, "HEAD /abc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(head.answers.size(), 1u);
  EXPECT_EQ(head.answers[0].status, 200);
  EXPECT_NE(head.answers[0].head.find("\r\nContent-Length: 4"), std::string::npos);
  EXPECT_EQ(head.answers[0].body, "");

  std::string ranges = "bytes=0-0";
  for (int i = 1; i < 1000; ++i)
    ranges += "," + std::to_string(i % 7) + "-" + std::to_string(i % 7);
  const RawExchange ranged =
      Exchange(port_, "GET /abcdefg HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                          "\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(ranged.answers.size(), 1u);
  EXPECT_EQ(ranged.answers[0].status, 200);
  EXPECT_EQ(ranged.answers[0].body, "/abcdefg");
  EXPECT_LT(ranged.received, 1000u);
}

// Drippers send a request a byte at a time, slower than the deadline allows,
// and idle clients send nothing. Meanwhile every lookup of a client that
// behaves is answered, and the server closes each dripper's connection before
// its request is complete, and each idle one.
TEST_F(HttpServerTest, CutsSlowAndIdleClientsAndAnswersOthersMeanwhile) {
  HttpLimits limits;
  limits.request_seconds = 1;
  limits.idle_seconds = 1;
  Start(limits);
  constexpr int kDrippers = 30;
  constexpr int kIdle = 30;
  const std::string slow = "GET /slow?" + std::string(200, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  std::atomic<int> completed{0};
  std::atomic<int> cut{0};
  std::vector<std::thread> drippers;
  for (int d = 0; d < kDrippers; ++d) {
    drippers.emplace_back([&] {
      int sock = ConnectFrom("127.0.0.1", port_);
      if (sock < 0) return;
      // 60 ms a byte: the whole request would take 14 s.
      std::size_t sent = 0;
      for (; sent < slow.size(); ++sent) {
        if (send(sock, &slow[sent], 1, MSG_NOSIGNAL) != 1 || ClosedByServer(sock, 60)) break;
      }
      ++(sent < slow.size() ? cut : completed);
      close(sock);
    });
  }
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) idle.push_back(ConnectFrom("127.0.0.1", port_));

  for (int i = 0; i < 20; ++i) {
    const RawExchange probe =
        Exchange(port_, "GET /probe HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(probe.answers.size(), 1u) << i;
    EXPECT_EQ(probe.answers[0].body, "/probe");
  }
  for (std::thread& t : drippers) t.join();
  EXPECT_EQ(cut, kDrippers);
  EXPECT_EQ(completed, 0);
  for (int sock : idle) {
    EXPECT_TRUE(ClosedByServer(sock, 10000));
    close(sock);
  }
}

// One address may hold only so many connections; others are still served.
TEST_F(HttpServerTest, CapsTheConnectionsOfOneAddress) {
  HttpLimits limits;
  limits.per_address = 4;
  Start(limits);
  std::vector<int> held;
  for (int i = 0; i < 4; ++i) held.push_back(ConnectFrom("127.0.0.2", port_));
  // Let the server take in the held ones before the one over the cap comes.
  const RawExchange warm =
      Exchange(port_, "GET /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(warm.answers.size(), 1u);
  int over = ConnectFrom("127.0.0.2", port_);
  ASSERT_GE(over, 0);
  send(over, kGet.data(), kGet.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(ClosedByServer(over, 10000));
  close(over);
  const RawExchange other =
      Exchange(port_, "GET /y HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(other.answers.size(), 1u);
  EXPECT_EQ(other.answers[0].body, "/y");
  for (int sock : held) close(sock);
}

// Every client on one machine is one address: three converts at the most
// requests in flight a setting allows (64 each) fit under the default cap,
// and the last connection of the last of them is answered, not closed.
TEST_F(HttpServerTest, ThreeBusyClientsOfOneMachineFitTheDefaultCap) {
  Start();
  constexpr int kClients = 3;
  constexpr int kMostInFlight = 64;
  std::vector<int> held;
  for (int i = 0; i + 1 < kClients * kMostInFlight; ++i) {
    held.push_back(ConnectFrom("127.0.0.3", port_));
    ASSERT_GE(held.back(), 0);
  }
  // The server has taken them all in before the last comes.
  ASSERT_TRUE(linkmill::testing::PollUntil(
      [&] { return server_->OpenConnections() == static_cast<int>(held.size()); }));
  const int last = ConnectFrom("127.0.0.3", port_);
  ASSERT_GE(last, 0);
  const RawResponse answer = RawGetOn(last, "/f2e?ID=1");
  EXPECT_EQ(answer.status, 200);
  for (int sock : held) close(sock);
}

// Stop ends Run whatever the clients do: one drips, one idles.
TEST_F(HttpServerTest, StopsWhileAClientDrips) {
  Start();
  int idle = ConnectFrom("127.0.0.1", port_);
  int dripper = ConnectFrom("127.0.0.1", port_);
  ASSERT_GE(dripper, 0);
  std::atomic<bool> done{false};
  linkmill::testing::Signal dripping;
  std::thread drip([&] {
    // The server has the request's first byte before it is told to stop.
    if (SendAndSeeDelivered(dripper, kGet[0])) dripping.Set();
    for (std::size_t i = 1; i + 3 < kGet.size() && !done; ++i) {
      send(dripper, &kGet[i], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_TRUE(dripping.Wait()) << "the client never began its request";
  // Both connections are the server's, so the stop has them to close.
  EXPECT_TRUE(linkmill::testing::PollUntil([&] { return server_->OpenConnections() == 2; }))
      << "the server never took both connections";
  server_->Stop();
  thread_.join();
  EXPECT_TRUE(served_) << run_error_;
  EXPECT_TRUE(ClosedByServer(dripper, 30000));
  done = true;
  drip.join();
  close(dripper);
  close(idle);
}

// Sends bytes on a connection of its own and hangs up: at once when wait_ms
// is 0, else after the server answered or waited_ms passed. With reset, the
// hang-up is a reset rather than an orderly close.
void SendAndHangUp(int port, std::string_view bytes, int wait_ms, bool reset = false) {
  const int sock = ConnectFrom("127.0.0.1", port);
  ASSERT_GE(sock, 0);
  send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  pollfd p{sock, POLLIN, 0};
  if (wait_ms > 0) poll(&p, 1, wait_ms);
  if (reset) {
    const linger abort{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  close(sock);
}

// Every request ends, however it breaks off, so a server with an idle exit
// ends once the traffic has stopped: a request that never reached the handler
// (a bad or oversized header, a client gone half-way) once kept it up for good.
TEST_F(HttpServerTest, EndsWhenIdleAfterMalformedTraffic) {
  HttpLimits limits;
  limits.request_seconds = 1;
  limits.idle_seconds = 1;
  Start(limits, std::chrono::seconds(1));
  const std::string big_header = "X-Big: " + std::string(20 * 1024, 'x') + "\r\n";
  const std::string traffic[] = {
      // Targets as the request fuzzer makes them: raw and escaped control
      // bytes, zero bytes, bad escapes, raw GBK bytes, bars.
      "GET /f2e?ID=%00%zz%7 HTTP/1.1\r\nHost: x\r\n\r\n",
      std::string("GET /queryfid?type=str&url=qvod://1|\xd3\xb0\x01\x7f|a.rmvb| HTTP/1.1\r\n\r\n"),
      std::string("GET /f2e?ID=\0\0 HTTP/1.1\r\nHost: x\r\n\r\n", 36),
      // Half requests: cut in the request line, after it, inside a header,
      // before a body that was announced.
      "GET /f2e?I",
      "GET /f2e?ID=1 HTTP/1.1\r\n",
      "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nX-Half: ab",
      "POST /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc",
      // Bad headers and oversized lines.
      "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\nbroken\r\n\r\n",
      "GET /f2e?ID=1 HTTP/1.1\r\n Folded: x\r\n\r\n",
      "GET /f2e?ID=1 HTTP/1.1\r\nHost: x\r\n" + big_header + "\r\n",
      "GET /f2e?ID=1 HTTP/1.1\r\n" + big_header,
      "GET /" + std::string(20 * 1024, 'A') + " HTTP/1.1\r\n\r\n",
      "GET /f2e?ID=1 HTTP/9.9\r\n\r\n",
      "\r\n\r\nGET\r\n\r\n",
  };
  for (const std::string& bytes : traffic) {
    for (const int wait_ms : {0, 100}) {
      for (const bool reset : {false, true}) SendAndHangUp(port_, bytes, wait_ms, reset);
    }
  }
  // A whole request behind all that is still answered.
  EXPECT_EQ(testing::RawGet(port_, "/fine").status, 200);

  // Every connection above is gone within the request time-out; the idle exit
  // follows a second later. The bound only keeps a failure from hanging.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended_ && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended_) << "the server did not end when idle";
  if (!ended_) server_->Stop();
  thread_.join();
  EXPECT_TRUE(served_) << run_error_;
  EXPECT_TRUE(server_->StoppedIdle());
}

// The idle exit waits for what is open, a request that has not yet reached
// its end of line included: a client sending slowly is answered, not cut off.
TEST_F(HttpServerTest, IdleExitWaitsForAClientInTheMiddleOfARequest) {
  Start({}, std::chrono::seconds(1));
  const int sock = ConnectFrom("127.0.0.1", port_);
  ASSERT_GE(sock, 0);
  // Its request line takes twice the idle time to arrive.
  const std::string line = "GET /slow HTTP/1.1\r\n";
  const std::size_t pieces = 8;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t from = line.size() * i / pieces;
    const std::size_t to = line.size() * (i + 1) / pieces;
    ASSERT_EQ(send(sock, line.data() + from, to - from, MSG_NOSIGNAL),
              static_cast<ssize_t>(to - from))
        << "the server went away mid-request";
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const RawExchange answer = ExchangeOn(sock, "Host: x\r\nConnection: close\r\n\r\n", 5000);
  ASSERT_EQ(answer.answers.size(), 1u);
  EXPECT_EQ(answer.answers[0].body, "/slow");
  thread_.join();
  EXPECT_TRUE(server_->StoppedIdle());
}

}  // namespace
}  // namespace linkmill::services
