// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_get.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/concurrent_http.h"
#include "net/stop_signal.h"
#include "support/gzip.h"
#include "support/http_test_server.h"
#include "support/raw_test_server.h"
#include "support/test_ca.h"
#include "support/waiting.h"

namespace linkmill {

// Failure messages name the kind, not its number.
void PrintTo(FetchError e, std::ostream* os) {
  switch (e) {
    case FetchError::kNone:
      *os << "kNone";
      return;
    case FetchError::kNoAddress:
      *os << "kNoAddress";
      return;
    case FetchError::kRefused:
      *os << "kRefused";
      return;
    case FetchError::kConnectTimeout:
      *os << "kConnectTimeout";
      return;
    case FetchError::kStalled:
      *os << "kStalled";
      return;
    case FetchError::kTimedOut:
      *os << "kTimedOut";
      return;
    case FetchError::kTooBig:
      *os << "kTooBig";
      return;
    case FetchError::kCutShort:
      *os << "kCutShort";
      return;
    case FetchError::kUnsupportedScheme:
      *os << "kUnsupportedScheme";
      return;
    case FetchError::kHttpStatus:
      *os << "kHttpStatus";
      return;
    case FetchError::kCertificate:
      *os << "kCertificate";
      return;
    case FetchError::kTls:
      *os << "kTls";
      return;
    case FetchError::kCaBundle:
      *os << "kCaBundle";
      return;
    case FetchError::kReset:
      *os << "kReset";
      return;
    case FetchError::kOther:
      *os << "kOther";
      return;
  }
  *os << "FetchError(" << static_cast<int>(e) << ")";
}

namespace {

using testing::HttpTestServer;
using testing::RawConnection;
using testing::RawTestServer;

// Every address these tests fetch is on this machine or never resolves: a
// proxy from the environment must not see any of them, not even the name
// that does not resolve.
class NoProxyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { setenv("no_proxy", "*", 1); }
};
[[maybe_unused]] ::testing::Environment* const no_proxy_environment =
    ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

ByteBuffer Bytes(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

// 5000 bytes that show any reordering or loss.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

// Limits that let a test which waits for a time-out end within seconds.
HttpLimits Quick() {
  HttpLimits limits;
  limits.connect_timeout_ms = 2'000;
  limits.stall_seconds = 1;
  // Long enough that no stall case reaches it: curl averages the speed over
  // a few seconds, so a stall after some bytes trips a few seconds late.
  limits.total_timeout_ms = 15'000;
  return limits;
}

// A port of 127.0.0.1 that nothing listens on: bound, then closed.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// A listener on 127.0.0.1 whose accept queue is full and is never emptied.
// Linux drops a SYN that arrives at a full queue (unless
// net.ipv4.tcp_abort_on_overflow is set, which answers with a reset), so a
// connect to it waits until the client gives up: a connect time-out without
// leaving the machine.
class FullListener {
 public:
  FullListener() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // A backlog of 0 holds one connection.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 0) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    filler_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(filler_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    // The filler waits in the queue once the listener reads as ready to accept.
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 2'000) != 1) return;
    port_ = ntohs(addr.sin_port);
  }
  ~FullListener() {
    if (filler_fd_ >= 0) close(filler_fd_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  // Empty when the queue could not be filled or the system resets instead.
  std::string Url() const {
    std::ifstream abort_on_overflow("/proc/sys/net/ipv4/tcp_abort_on_overflow");
    int value = 0;
    if (port_ < 0 || !(abort_on_overflow >> value) || value != 0) return {};
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  int listen_fd_ = -1;
  int filler_fd_ = -1;
  int port_ = -1;
};

// A name under ".invalid" (RFC 6761: never resolves) whose first label is 64
// bytes, one more than DNS allows: the resolver refuses to build the query, so
// the lookup fails on this machine. A plain "nonexistent.invalid" would be
// asked of the name server.
const std::string kUnresolvable = "http://" + std::string(64, 'a') + ".invalid/";

TEST(HttpGetTest, Answers) {
  const std::string five_k = Pattern(5000);
  HttpTestServer server;
  server.Get("/five", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      // Uneven pieces, so that no piece boundary lines up with a read.
      for (size_t at = 0; at < five_k.size(); at += 777) {
        sink.write(five_k.data() + at, std::min<size_t>(777, five_k.size() - at));
      }
      sink.done();
      return true;
    });
  });
  server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  server.Get("/moved",
             [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/five"); });
  // A redirect that announces a body of its own, to a chunked answer: the
  // redirect's length must not leak into the result.
  server.Get("/moved-long", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/chunked");
    res.set_content(std::string(9000, 'r'), "text/plain");
  });
  server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname");
    res.set_content("moved to a file", "text/plain");
  });
  // Nor into the result of a redirect that leads nowhere.
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  server.Get("/to-refused", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(refused);
    res.set_content("moved away", "text/plain");
  });
  server.Start();

  struct Case {
    std::string name;
    std::string path;
    ByteBuffer want;
    FetchError error;
    long status;  // of the last answer that arrived
  };
  const std::vector<Case> cases = {
      {"announced length", "/five", Bytes("hello"), FetchError::kNone, 200},
      {"chunked, in order", "/chunked", Bytes(five_k), FetchError::kNone, 200},
      {"content length 0", "/empty", {}, FetchError::kNone, 200},
      {"404 body is a body", "/missing", Bytes("no such page"), FetchError::kHttpStatus, 404},
      {"redirect followed", "/moved", Bytes("hello"), FetchError::kNone, 200},
      {"redirect with body, then chunked", "/moved-long", Bytes(five_k), FetchError::kNone, 200},
      {"redirect to file: not followed", "/to-file", {}, FetchError::kUnsupportedScheme, 302},
      {"redirect to a closed port", "/to-refused", {}, FetchError::kRefused, 302},
  };
  // Each case on a handle of its own, then all on one handle, in order and
  // again: a request must not inherit anything from the one before.
  HttpClient client;
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      const FetchResult got =
          round == 0 ? HttpGet(server.Url(c.path)) : client.Get(server.Url(c.path));
      EXPECT_EQ(got.body, c.want) << c.name << ", round " << round;
      EXPECT_EQ(got.error, c.error) << c.name << ", round " << round;
      EXPECT_EQ(got.status, c.status) << c.name << ", round " << round;
    }
  }
}

TEST(HttpGetTest, SendsOnlyTheUserAgent) {
  HttpTestServer server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  server.Start();
  HttpGet(server.Url("/"));
  // The same on a handle's second request.
  HttpClient client;
  client.Get(server.Url("/"));
  client.Get(server.Url("/"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    const httplib::Headers& h = request.headers;
    ASSERT_EQ(h.count("User-Agent"), 1u);
    EXPECT_EQ(h.find("User-Agent")->second, "HTTPREAD");
    for (const char* absent : {"Accept", "Cache-Control", "Pragma", "If-Modified-Since"}) {
      EXPECT_EQ(h.count(absent), 0u) << absent;
    }
  }
}

TEST(HttpGetTest, EscapesUnsafeBytesOnTheWire) {
  HttpTestServer server;
  // Any path, line breaks included once decoded.
  server.Get(R"([\s\S]*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  server.Start();

  struct Case {
    std::string sent;  // after the host
    std::string want;  // the target the server receives
  };
  const std::vector<Case> cases = {
      {"/plain/path?a=1&b=2", "/plain/path?a=1&b=2"},
      {"/q?url=qvod://12|AB|x.rmvb", "/q?url=qvod://12%7CAB%7Cx.rmvb"},
      // 名字 in GBK
      {"/q?url=\xC3\xFB\xD7\xD6.rmvb", "/q?url=%C3%FB%D7%D6.rmvb"},
      {"/kept%7Cescape%41", "/kept%7Cescape%41"},
      {"/a b\"c<d>e\\f^g`h{i}j", "/a%20b%22c%3Cd%3Ee%5Cf%5Eg%60h%7Bi%7Dj"},
      {"/page\r\nsecond line", "/page%0D%0Asecond%20line"},
      {"/ctl\x01\x7F\t", "/ctl%01%7F%09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpGet(server.Url(c.sent)).body, Bytes("ok")) << c.sent;
  }
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.want);
  EXPECT_EQ(server.Targets(), want);
}

TEST(HttpGetTest, NothingToReachGivesEmpty) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";

  struct Case {
    std::string url;
    FetchError error;
  };
  const std::vector<Case> cases = {
      {"", FetchError::kOther},
      {refused, FetchError::kRefused},
      {"not a url", FetchError::kOther},
      {"ftp://127.0.0.1/", FetchError::kUnsupportedScheme},
      {kUnresolvable, FetchError::kNoAddress},
  };
  for (const Case& c : cases) {
    const FetchResult got = HttpGet(c.url);
    EXPECT_TRUE(got.body.empty()) << c.url;
    EXPECT_EQ(got.error, c.error) << c.url;
    EXPECT_EQ(got.status, 0) << c.url;
  }
}

TEST(HttpGetTest, MalformedAnswers) {
  struct Case {
    std::string name;
    std::string answer;  // written raw, then the connection closes
    ByteBuffer want;
    FetchError error;
  };
  const std::vector<Case> cases = {
      {"short body padded with zero bytes", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       Bytes(std::string("abc\0\0\0\0\0\0\0", 10)), FetchError::kCutShort},
      {"announced body never sent", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n",
       ByteBuffer(4, 0), FetchError::kCutShort},
      {"no length: read until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc",
       Bytes("abc"), FetchError::kNone},
      {"chunked body broken off",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", Bytes("hello"),
       FetchError::kCutShort},
      {"announced 4 GiB",
       "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nabc",
       {},
       FetchError::kTooBig},
      {"announced one byte above 64 MiB",
       "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nabc",
       {},
       FetchError::kTooBig},
      {"announced beyond 64 bits",
       "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nabc",
       {},
       FetchError::kTooBig},
      {"not HTTP at all", "hello there\r\n", {}, FetchError::kOther},
  };
  for (const Case& c : cases) {
    RawTestServer server([&](RawConnection& conn) { conn.Send(c.answer); });
    const FetchResult got = HttpGet(server.Url("/"));
    EXPECT_EQ(got.body, c.want) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
  }
}

// A coded body comes decoded, whole: its announced length counts the coded
// bytes, which neither cuts nor pads what it decodes to.
TEST(HttpGetTest, CodedAnswers) {
  const std::string page = Pattern(3000);
  const std::string coded_page = testing::Gzip(page);
  const std::string coded_x = testing::Gzip("x");  // longer coded than decoded
  const auto head = [](const std::string& body, size_t announced,
                       const std::string& coding = "Content-Encoding: gzip\r\n") {
    return "HTTP/1.1 200 OK\r\n" + coding + "Content-Length: " + std::to_string(announced) +
           "\r\n\r\n" + body;
  };
  struct Case {
    std::string name;
    std::string answer;
    ByteBuffer want;
    FetchError error;
  };
  const std::vector<Case> cases = {
      {"a page", head(coded_page, coded_page.size()), Bytes(page), FetchError::kNone},
      {"a body shorter than its coded form", head(coded_x, coded_x.size()), Bytes("x"),
       FetchError::kNone},
      {"no length: read until close",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + coded_page,
       Bytes(page), FetchError::kNone},
      // Codings are a list, read in order; "identity" anywhere in it codes nothing.
      {"identity first in the list", head(coded_page, coded_page.size(),
                                          "Content-Encoding: identity, gzip\r\n"),
       Bytes(page), FetchError::kNone},
      {"identity last, in capitals", head(coded_page, coded_page.size(),
                                          "Content-Encoding: gzip ,IDENTITY\r\n"),
       Bytes(page), FetchError::kNone},
      {"the list over two lines", head(coded_page, coded_page.size(),
                                       "Content-Encoding: gzip\r\nContent-Encoding: identity\r\n"),
       Bytes(page), FetchError::kNone},
      {"identity alone keeps the length", head(page.substr(0, 10), 20,
                                               "Content-Encoding: identity\r\n"),
       Bytes(page.substr(0, 10) + std::string(10, '\0')), FetchError::kCutShort},
      {"cut short",
       head(coded_page.substr(0, coded_page.size() / 2), coded_page.size()),
       {},
       FetchError::kCutShort},
  };
  for (const Case& c : cases) {
    RawTestServer server([&](RawConnection& conn) { conn.Send(c.answer); });
    const FetchResult got = HttpGet(server.Url("/"));
    EXPECT_EQ(got.error, c.error) << c.name;
    if (c.error == FetchError::kNone || !c.want.empty()) {
      EXPECT_EQ(got.body, c.want) << c.name;
    }
    const std::string request = server.Requests().at(0);
    EXPECT_NE(request.find("\r\nAccept-Encoding: "), std::string::npos) << c.name;
  }
}

// The Content-Type of the answer whose body came, as it came.
TEST(HttpGetTest, ContentTypeOfTheFinalAnswer) {
  HttpTestServer server;
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>x</p>", "text/html; charset=UTF-8");
  });
  server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/page");
    res.set_content("moved", "text/plain; charset=gbk");
  });
  server.Start();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/page", "text/html; charset=UTF-8"},
      {"/moved", "text/html; charset=UTF-8"},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(HttpGet(server.Url(path)).content_type, want) << path;
  }
}

// CURL_CA_BUNDLE for the duration of a scope; unset when value is null.
class CaBundle {
 public:
  explicit CaBundle(const char* value) {
    if (value != nullptr) {
      setenv("CURL_CA_BUNDLE", value, 1);
    } else {
      unsetenv("CURL_CA_BUNDLE");
    }
  }
  ~CaBundle() { unsetenv("CURL_CA_BUNDLE"); }
  CaBundle(const CaBundle&) = delete;
  CaBundle& operator=(const CaBundle&) = delete;
};

TEST(HttpGetTest, Https) {
  testing::TestCa ca;
  ASSERT_TRUE(ca.ok()) << "openssl could not make the test certificates";
  const auto serve = [](HttpTestServer& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    server.Start();
  };
  HttpTestServer trusted(ca.Signed());
  serve(trusted);
  HttpTestServer self_signed(ca.SelfSigned());
  serve(self_signed);
  HttpTestServer plain;
  serve(plain);
  const std::string plain_as_https = "https://" + plain.Host() + "/";
  const std::string ca_file = ca.CaFile();
  const std::string missing = ca_file + ".missing";

  struct Case {
    std::string name;
    const char* ca_bundle;
    std::string url;
    FetchError error;
  };
  const std::vector<Case> cases = {
      {"the test CA's certificate, trusted", ca_file.c_str(), trusted.Url("/"), FetchError::kNone},
      {"the test CA is not in the system's store", nullptr, trusted.Url("/"),
       FetchError::kCertificate},
      {"a certificate that signs itself", ca_file.c_str(), self_signed.Url("/"),
       FetchError::kCertificate},
      {"no CA file where the variable points", missing.c_str(), trusted.Url("/"),
       FetchError::kCertificate},
      {"a server that speaks no TLS", ca_file.c_str(), plain_as_https, FetchError::kTls},
  };
  for (const Case& c : cases) {
    const CaBundle bundle(c.ca_bundle);
    const FetchResult got = HttpGet(c.url);
    EXPECT_EQ(got.error, c.error) << c.name;
    EXPECT_EQ(got.body, c.error == FetchError::kNone ? Bytes("secret") : ByteBuffer{}) << c.name;
  }
}

// A CA bundle that is no regular file, or too large to be one, is refused
// before anything is fetched over https, on the one-off and the concurrent
// road; plain http does not read it and goes on. A FIFO there would hold the
// TLS set-up forever, outside every time limit.
TEST(HttpGetTest, CaBundleThatIsNoFileIsRefused) {
  testing::TestCa ca;
  ASSERT_TRUE(ca.ok()) << "openssl could not make the test certificates";
  HttpTestServer secure(ca.Signed());
  HttpTestServer plain;
  for (HttpTestServer* server : {&secure, &plain}) {
    server->Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    server->Start();
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ca-bundle-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (folder / "huge.pem").string();
  {
    std::ofstream out(huge);
    std::ifstream pem(ca.CaFile());
    out << pem.rdbuf();
  }
  std::filesystem::resize_file(huge, kCaBundleCap + 1);

  struct Case {
    std::string name;
    std::string bundle;
  };
  const std::vector<Case> cases = {
      {"a FIFO", fifo},
      {"a folder", folder.string()},
      {"a device", "/dev/null"},
      {"one byte past the cap", huge},
  };
  for (const Case& c : cases) {
    const CaBundle bundle(c.bundle.c_str());
    const size_t asked = secure.Targets().size();
    // Today's fetch must end; should it hang on the FIFO, a writer that
    // comes and goes lets it go, and the case fails.
    auto fetch = std::async(std::launch::async, [&] {
      ConcurrentHttp concurrent(HttpLimits{}, 1);
      concurrent.Start(1, secure.Url("/"));
      std::vector<ConcurrentHttp::Done> done;
      while (done.empty() && concurrent.Running() > 0) done = concurrent.Wait();
      return std::pair{HttpGet(secure.Url("/")),
                       done.empty() ? FetchResult{} : std::move(done.front().result)};
    });
    if (fetch.wait_for(testing::kWaitDeadline) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the fetch hangs";
      while (c.bundle == fifo &&
             fetch.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
    }
    const auto [one, concurrent] = fetch.get();
    EXPECT_EQ(one.error, FetchError::kCaBundle) << c.name;
    EXPECT_EQ(concurrent.error, FetchError::kCaBundle) << c.name << ", concurrent";
    EXPECT_EQ(secure.Targets().size(), asked) << c.name << ": nothing was asked";
    EXPECT_EQ(HttpGet(plain.Url("/")).body, Bytes("secret")) << c.name << ": plain http";
  }
  std::filesystem::remove_all(folder);
}

TEST(HttpGetTest, EndlessBodyStopsAtTheCap) {
  RawTestServer server([](RawConnection& conn) {
    if (!conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'z') + "\r\n";
    while (conn.Send(chunk)) {
    }
  });
  const FetchResult got = HttpGet(server.Url("/"));
  EXPECT_TRUE(got.body.empty());
  EXPECT_EQ(got.error, FetchError::kTooBig);
  EXPECT_EQ(got.status, 200);
}

TEST(HttpGetTest, StalledAnswersEndLikeAFailedRead) {
  HttpLimits limits;
  limits.stall_seconds = 1;
  limits.total_timeout_ms = 1500;

  RawTestServer silent([](RawConnection& conn) { conn.Hold(); });
  const FetchResult nothing = HttpGet(silent.Url("/"), limits);
  EXPECT_TRUE(nothing.body.empty()) << "accepts and never answers";
  EXPECT_EQ(nothing.error, FetchError::kStalled);
  EXPECT_EQ(nothing.status, 0);

  // A trickle that never ends is cut at the total time-out; what arrived stays.
  RawTestServer trickle([](RawConnection& conn) {
    if (!conn.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    while (conn.Send("2\r\nab\r\n")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  const FetchResult got = HttpGet(trickle.Url("/"), limits);
  EXPECT_EQ(got.error, FetchError::kTimedOut);
  EXPECT_EQ(got.status, 200);
  ASSERT_FALSE(got.body.empty());
  EXPECT_EQ(got.body.size() % 2, 0u);
  for (size_t i = 0; i < got.body.size(); ++i) {
    EXPECT_EQ(got.body[i], i % 2 ? 'b' : 'a') << i;
  }
}

// One case for each kind of failure the caller is told about (the total
// time-out is in StalledAnswersEndLikeAFailedRead, the connect time-out in
// ConnectTimeout, kOther in MalformedAnswers and NothingToReachGivesEmpty).
TEST(HttpGetTest, ErrorKinds) {
  HttpTestServer server;
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/html");
  });
  server.Get("/bad-request", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content("bad request", "text/html");
  });
  // Bodies of exactly the small cap, announced and chunked: the cap is the
  // largest body taken, not the first refused.
  server.Get("/four", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("four", "text/plain");
  });
  server.Get("/four-chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("fo", 2);
      sink.write("ur", 2);
      sink.done();
      return true;
    });
  });
  server.Start();
  // The head, then nothing: the stall ends the transfer before any byte of
  // the body, so the announced length gives no body of zero bytes.
  RawTestServer head_only([](RawConnection& conn) {
    if (conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n")) conn.Hold();
  });
  RawTestServer stops_in_body([](RawConnection& conn) {
    if (conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\na")) conn.Hold();
  });
  RawTestServer cut(
      [](RawConnection& conn) { conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"); });
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";

  const HttpLimits quick = Quick();
  HttpLimits small_cap = quick;
  small_cap.body_cap = 4;
  const ByteBuffer abc_padded = Bytes(std::string("abc\0\0\0\0\0\0\0", 10));

  struct Case {
    std::string name;
    std::string url;
    bool small_cap;  // else quick
    FetchError error;
    long status;
    ByteBuffer body;
  };
  const std::vector<Case> cases = {
      {"clean 200", server.Url("/hello"), false, FetchError::kNone, 200, Bytes("hello")},
      {"refused port", refused, false, FetchError::kRefused, 0, {}},
      {"name that never resolves", kUnresolvable, false, FetchError::kNoAddress, 0, {}},
      {"head, then silence", head_only.Url("/"), false, FetchError::kStalled, 200, {}},
      {"silence within the body", stops_in_body.Url("/"), false, FetchError::kStalled, 200,
       Bytes(std::string("a\0\0\0\0\0\0\0\0\0", 10))},
      {"body cut short", cut.Url("/"), false, FetchError::kCutShort, 200, abc_padded},
      {"above the cap", server.Url("/hello"), true, FetchError::kTooBig, 200, {}},
      {"announced at the cap", server.Url("/four"), true, FetchError::kNone, 200, Bytes("four")},
      {"chunked to the cap", server.Url("/four-chunked"), true, FetchError::kNone, 200,
       Bytes("four")},
      {"404", server.Url("/missing"), false, FetchError::kHttpStatus, 404, Bytes("no such page")},
      {"400, the first error status", server.Url("/bad-request"), false, FetchError::kHttpStatus,
       400, Bytes("bad request")},
      {"ftp", "ftp://127.0.0.1/", false, FetchError::kUnsupportedScheme, 0, {}},
      {"file", "file:///etc/hostname", false, FetchError::kUnsupportedScheme, 0, {}},
      {"a link's own scheme", "qvod://12|AB|x.rmvb|", false, FetchError::kUnsupportedScheme, 0, {}},
      {"clean 200 after all that", server.Url("/hello"), false, FetchError::kNone, 200,
       Bytes("hello")},
  };
  // Each case on a handle of its own, then in order on one handle for each
  // limits: no status, message or body of a request may reach the next.
  HttpClient quick_client(quick);
  HttpClient small_cap_client(small_cap);
  for (const bool kept : {false, true}) {
    for (const Case& c : cases) {
      const FetchResult got = !kept ? HttpGet(c.url, c.small_cap ? small_cap : quick)
                                    : (c.small_cap ? small_cap_client : quick_client).Get(c.url);
      const std::string name = c.name + (kept ? ", kept handle" : "");
      EXPECT_EQ(got.error, c.error) << name;
      EXPECT_EQ(got.status, c.status) << name;
      EXPECT_EQ(got.body, c.body) << name;
      EXPECT_EQ(got.ok(), c.error == FetchError::kNone) << name;
      EXPECT_EQ(got.ConnectFailed(),
                c.error == FetchError::kRefused || c.error == FetchError::kNoAddress)
          << name;
    }
  }
}

TEST(HttpGetTest, ConnectTimeout) {
  FullListener full;
  const std::string url = full.Url();
  if (url.empty()) GTEST_SKIP() << "no listener with a full accept queue on this system";
  HttpLimits limits = Quick();
  limits.connect_timeout_ms = 300;
  // The same after a redirect: the first connection was made, the one that
  // counts was not. The status is the redirect's, the last answer that came.
  HttpTestServer server;
  server.Get("/to-full", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(url);
    res.set_content("moved away", "text/plain");
  });
  server.Start();

  struct Case {
    std::string url;
    long status;
  };
  for (const Case& c : {Case{url, 0}, Case{server.Url("/to-full"), 302}}) {
    const auto start = std::chrono::steady_clock::now();
    const FetchResult got = HttpGet(c.url, limits);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.error, FetchError::kConnectTimeout) << c.url;
    EXPECT_TRUE(got.ConnectFailed()) << c.url;
    EXPECT_EQ(got.status, c.status) << c.url;
    EXPECT_TRUE(got.body.empty()) << c.url;
    EXPECT_LT(elapsed, std::chrono::milliseconds(limits.total_timeout_ms)) << c.url;
  }
}

// A kept handle starts each request afresh: a stall right after a good answer
// is seen as soon as on a fresh handle. (Were the speed measured at the end of
// the good answer carried over, the stall would be seen a second late, after
// the total time-out.)
TEST(HttpGetTest, KeptHandleSeesAStallInTime) {
  RawTestServer good([](RawConnection& conn) {
    conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'x'));
  });
  RawTestServer silent([](RawConnection& conn) { conn.Hold(); });
  HttpLimits limits;
  limits.stall_seconds = 1;
  limits.total_timeout_ms = 2000;
  HttpClient client(limits);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(client.Get(good.Url("/")).error, FetchError::kNone) << i;
    EXPECT_EQ(client.Get(silent.Url("/")).error, FetchError::kStalled) << i;
  }
}

// A fetch given a stop: unstopped it answers as any fetch, keeping its
// connection for the next; a stop raised while the server holds the answer
// ends it as a failed transfer, long before the server's time-outs would.
TEST(HttpGetTest, AStopEndsAFetchInFlight) {
  RawTestServer good([](RawConnection& conn) {
    do {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) return;
    } while (conn.NextRequest());
  });
  testing::Signal asked;
  RawTestServer silent([&asked](RawConnection& conn) {
    asked.Set();
    conn.Hold();
  });
  HttpClient client;  // a minute of stall and five of total time
  StopSignal stop;
  for (int i = 0; i < 2; ++i) {
    const FetchResult got = client.Get(good.Url("/"), {}, &stop);
    EXPECT_EQ(got.error, FetchError::kNone) << i;
    EXPECT_EQ(got.body, Bytes("ok")) << i;
  }
  EXPECT_EQ(good.Requests().size(), 1u) << "the connection was not kept";
  auto held = std::async(std::launch::async, [&] { return client.Get(silent.Url("/"), {}, &stop); });
  ASSERT_TRUE(asked.Wait());
  stop.Raise();
  ASSERT_EQ(held.wait_for(testing::kWaitDeadline), std::future_status::ready);
  EXPECT_EQ(held.get().error, FetchError::kOther);
  // Raised before the fetch: nothing is asked.
  EXPECT_EQ(client.Get(good.Url("/"), {}, &stop).error, FetchError::kOther);
}

// A server that answers every request of a connection with "ok" and keeps
// the connection open; its Requests() has one entry for each connection.
RawTestServer::Handler KeepAliveOk() {
  return [](RawConnection& conn) {
    do {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")) return;
    } while (conn.NextRequest());
  };
}

TEST(HttpGetTest, ClientReusesItsConnection) {
  constexpr int kRequests = 20;
  // The server takes one connection at a time: a second connection opened
  // while the first is kept would not be answered and would stall.
  RawTestServer server(KeepAliveOk());
  HttpClient client(Quick());
  for (int i = 0; i < kRequests; ++i) {
    const FetchResult got = client.Get(server.Url("/" + std::to_string(i)));
    EXPECT_EQ(got.error, FetchError::kNone) << i;
    EXPECT_EQ(got.body, Bytes("ok")) << i;
  }
  EXPECT_EQ(server.Requests().size(), 1u);

  // A handle for each request opens a connection for each: the count counts.
  RawTestServer fresh(KeepAliveOk());
  for (int i = 0; i < kRequests; ++i) {
    EXPECT_EQ(HttpGet(fresh.Url("/" + std::to_string(i)), Quick()).body, Bytes("ok")) << i;
  }
  EXPECT_EQ(fresh.Requests().size(), static_cast<size_t>(kRequests));
}

// Requests through Unix domain sockets: each goes to the socket it names,
// including on a kept handle that has a connection to another socket or to
// a TCP host open, and a socket with nothing behind it is refused.
TEST(HttpGetTest, UnixSockets) {
  char folder[] = "/tmp/linkmill-net-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string first = std::string(folder) + "/first.sock";
  const std::string second = std::string(folder) + "/second.sock";
  const auto answer = [](std::string body) {
    return [body](RawConnection& conn) {
      do {
        if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body)) {
          return;
        }
      } while (conn.NextRequest());
    };
  };
  {
    RawTestServer one(answer("one"), first);
    RawTestServer two(answer("two"), second);
    RawTestServer tcp(answer("tcp"));
    HttpClient client(Quick());
    const struct {
      std::string url, socket;
      FetchError want_error;
      std::string want_body;
    } cases[] = {
        {"http://localhost/f2e?ID=1", first, FetchError::kNone, "one"},
        {"http://localhost/f2e?ID=2", second, FetchError::kNone, "two"},
        {"http://localhost/f2e?ID=3", first, FetchError::kNone, "one"},
        {tcp.Url("/x"), "", FetchError::kNone, "tcp"},
        {"http://localhost/f2e?ID=4", second, FetchError::kNone, "two"},
        {"http://localhost/f2e?ID=5", std::string(folder) + "/none.sock", FetchError::kRefused, ""},
    };
    for (const auto& c : cases) {
      const FetchResult got = client.Get(c.url, c.socket);
      EXPECT_EQ(got.error, c.want_error) << c.url << " on " << c.socket;
      EXPECT_EQ(got.body, Bytes(c.want_body)) << c.url << " on " << c.socket;
    }
    // Each socket kept its one connection, and the request names no port.
    ASSERT_EQ(one.Requests().size(), 1u);
    EXPECT_EQ(one.Requests()[0].substr(0, one.Requests()[0].find('\r')), "GET /f2e?ID=1 HTTP/1.1");
    EXPECT_NE(one.Requests()[0].find("\r\nHost: localhost\r\n"), std::string::npos)
        << one.Requests()[0];
    EXPECT_EQ(two.Requests().size(), 1u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace linkmill
