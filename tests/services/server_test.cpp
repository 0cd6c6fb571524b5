// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "links/sample_input.h"
#include "services/mapping_reading.h"
#include "services/raw_http.h"
#include "services/store_contents.h"
#include "services/temp_dir.h"

namespace linkmill::services {
namespace {

using testing::RawGet;
using testing::RawResponse;

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kQvodHash = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
// The name is GBK for 中文.rmvb.
const std::string kLink = "bdhd://161941792|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\xD6\xD0\xCE\xC4.rmvb";

// A store in a fresh folder and a server for it on an ephemeral port.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    store_ = Store::Open(dir_.File("m.db"), &error);
    ASSERT_TRUE(store_) << error;
    ASSERT_TRUE(testing::ImportAll(
        *store_,
        {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}, {MappingKind::kQvod, kQvodHash, kLink}},
        &error))
        << error;
    Start();
  }

  void Start() {
    server_ = std::make_unique<Server>(*store_);
    std::string bind_error;
    port_ = server_->Bind("127.0.0.1", 0, &bind_error).value_or(-1);
    ASSERT_GT(port_, 0) << bind_error;
    thread_ = std::thread([this] {
      std::string ignored;
      server_->Run(&ignored);
    });
  }

  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  testing::TempDir dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = -1;
};

TEST_F(ServerTest, HashLookupAnswersExactlyTheEd2kHash) {
  const std::string lookup = "/f2e?ID=";
  const struct {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {lookup + kBdhdHash, 200, kEd2kHash},
      {lookup + "016e2d91f30162f17d6ae5b19f19f09c", 200, kEd2kHash},
      {lookup + "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 404, "unknown hash\n"},
  };
  for (const auto& c : cases) {
    RawResponse r = RawGet(port_, c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_TRUE(r.content_type.starts_with("text/plain")) << c.target;
  }
}

TEST_F(ServerTest, LinkQueryAnswersTheBdhdLinkWithItsGbkNameIntact) {
  const std::string query = "/queryfid?type=str&url=";
  const std::string hash = kQvodHash;
  const struct {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      // As the client sends it: bars and GBK bytes escaped, the rest as it is.
      {query + "qvod://161941792%7C" + hash + "%7C%D6%D0%CE%C4.rmvb", 200, kLink},
      {query + "qvod://161941792|" + hash + "|\xD6\xD0\xCE\xC4.rmvb", 200, kLink},
      // The same file under another name and size.
      {query + "qvod://5%7C" + hash + "%7Cother+name.avi", 200, kLink},
      {query + "qvod://5%7C" + std::string(40, 'F') + "%7Cx.rmvb", 404, "unknown link\n"},
      // Raw bars are the link's own: a "%7C" beside them is text, so the key
      // is the hash the window's list shows, not another file's.
      {query + "qvod://1%7C" + std::string(40, 'F') + "%7C|" + hash + "|Holiday.rmvb|", 200, kLink},
      {query + "qvod://1%7C" + hash + "%7C|" + std::string(40, 'F') + "|Holiday.rmvb|", 404,
       "unknown link\n"},
  };
  for (const auto& c : cases) {
    RawResponse r = RawGet(port_, c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_TRUE(r.content_type.starts_with("text/plain")) << c.target;
  }
}

// Each malformed request is refused with a 4xx whose body the client would not
// take for an answer: not 32 bytes for the hash lookup, not beginning
// "bdhd://" for the link query. Every reason the hash lookup gives is here.
TEST_F(ServerTest, RefusesMalformedRequests) {
  const std::string hash = kBdhdHash;
  const std::string qvod = kQvodHash;
  // A lookup the services cannot read is 400, never 404: a client must not
  // take a request it got wrong for an unknown hash or link. Only a request
  // line too long for the HTTP layer is refused before it is read (414).
  struct Case {
    std::string target;
    int status;
  };
  const Case lookups[] = {
      {"/f2e", 400},
      {"/f2e?ID=", 400},
      {"/f2e?id=" + hash, 400},
      {"/f2e?ID=" + hash + "&ID=" + hash, 400},
      {"/f2e?ID=" + hash.substr(1), 400},
      {"/f2e?ID=" + hash + "0", 400},
      {"/f2e?ID=" + hash.substr(1) + "G", 400},
      {"/f2e?ID=%27%20OR%201=1;DROP%20TABLE%20bdhd;--", 400},
      {"/f2e?ID=\"" + hash.substr(2) + "\"", 400},
      {"/f2e?ID=' OR '1'='1", 400},  // raw spaces break the request line
      {"/f2e?ID=" + std::string(100 * 1024, 'A'), 414},
      {"/f2e?ID=" + hash.substr(1) + "%", 400},
      {"/f2e?ID=%GG" + hash.substr(2), 400},
      {"/f2e?ID=%00" + hash.substr(1), 400},
  };
  for (const Case& c : lookups) {
    RawResponse r = RawGet(port_, c.target);
    EXPECT_EQ(r.status, c.status) << c.target.substr(0, 80);
    EXPECT_NE(r.body.size(), 32u) << c.target.substr(0, 80);
  }
  const std::string q = "/queryfid?type=str&url=";
  const Case queries[] = {
      {"/queryfid", 400},
      {"/queryfid?type=str", 400},
      {"/queryfid?url=qvod://1%7C" + qvod + "%7Cx.rmvb", 400},
      {q + "qvod://1%7C" + qvod.substr(1) + "%7Cx.rmvb", 400},
      {q + "qvod://1%7C" + qvod + "0%7Cx.rmvb", 400},
      {q + "bdhd://1%7C" + qvod + "%7Cx.rmvb", 400},
      {q + "qvod://1%7C%27%20OR%201=1--%7Cx.rmvb", 400},
      {q + "qvod://1%7C" + std::string(100 * 1024, 'A') + "%7Cx.rmvb", 414},
  };
  for (const Case& c : queries) {
    RawResponse r = RawGet(port_, c.target);
    EXPECT_EQ(r.status, c.status) << c.target.substr(0, 80);
    EXPECT_FALSE(r.body.starts_with("bdhd://")) << c.target.substr(0, 80);
  }
  // The client sends a link's own "%" unescaped: it stays part of the name.
  for (const std::string& target :
       {q + "qvod://1%7C" + qvod + "%7Cx%ZZ.rmvb", q + "qvod://1%7C" + qvod + "%7Cx%"}) {
    RawResponse r = RawGet(port_, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_TRUE(r.body.starts_with("bdhd://")) << target;
  }
}

// A bulk request answers each of its keys on a line of its own, in order: a
// malformed key is a malformed line, not a failed request; CR LF line ends
// and a last line without one are read as any other.
TEST_F(ServerTest, BulkLookupAnswersFoundUnknownAndMalformedKeysInOrder) {
  const std::string hash = kBdhdHash;
  const RawResponse f2e = testing::RawPost(
      port_, "/f2e", std::string(32, 'F') + "\r\n" + hash + "\nnot-a-hash\n\n" + hash);
  EXPECT_EQ(f2e.status, 200);
  EXPECT_EQ(f2e.body, "unknown\t" + std::string(32, 'F') + "\t\n" +            //
                          "found\t" + hash + "\t" + kEd2kHash + "\n" +             //
                          "malformed\tnot-a-hash\tID is not 32 hexadecimal digits\n" +
                          "malformed\t\tID is not 32 hexadecimal digits\n" +       //
                          "found\t" + hash + "\t" + kEd2kHash + "\n");
  // The link's GBK bytes come back as they are; a "%" is escaped in a line.
  const std::string key = "qvod://1%7C" + std::string(kQvodHash) + "%7C100%25.rmvb";
  const RawResponse query = testing::RawPost(port_, "/queryfid", key + "\n");
  EXPECT_EQ(query.status, 200);
  EXPECT_EQ(query.body, "found\tqvod://1%257C" + std::string(kQvodHash) +
                            "%257C100%2525.rmvb\t" + kLink + "\n");
  EXPECT_EQ(testing::RawPost(port_, "/f2e", "").body, "");
  EXPECT_EQ(testing::RawPost(port_, "/other", hash).status, 404);
}

TEST_F(ServerTest, BulkLookupsHaveBounds) {
  std::string most;
  for (int i = 0; i < 1000; ++i) most += std::string(kBdhdHash) + "\n";
  const RawResponse fits = testing::RawPost(port_, "/f2e", most);
  EXPECT_EQ(fits.status, 200);
  EXPECT_EQ(std::count(fits.body.begin(), fits.body.end(), '\n'), 1000);
  EXPECT_EQ(testing::RawPost(port_, "/f2e", most + kBdhdHash).status, 413);
  // 1 MiB of keys, fewer than 1000 lines: the size alone is too much.
  std::string large;
  while (large.size() <= (1u << 20)) large += std::string(2000, 'A') + "\n";
  EXPECT_EQ(testing::RawPost(port_, "/queryfid", large).status, 413);
  // What is left within the bounds is still served.
  EXPECT_EQ(RawGet(port_, std::string("/f2e?ID=") + kBdhdHash).status, 200);
}

// A store that cannot answer fails the whole request with 503, never a line
// that says unknown.
TEST_F(ServerTest, BulkLookupOfAStoreThatCannotAnswerIs503) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.File("m.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE bdhd", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const RawResponse r = testing::RawPost(port_, "/f2e", std::string(kBdhdHash) + "\nbad\n");
  EXPECT_EQ(r.status, 503);
  EXPECT_NE(r.head.find("\r\nRetry-After: 1"), std::string::npos);
}

TEST_F(ServerTest, AnswersManyRequestsOnOneKeptAliveConnection) {
  httplib::Client client("127.0.0.1", port_);
  client.set_keep_alive(true);
  for (int i = 0; i < 200; ++i) {
    auto r =
        client.Get(i % 2 ? std::string("/f2e?ID=") + kBdhdHash
                         : "/queryfid?type=str&url=qvod://1%7C" + std::string(kQvodHash) + "%7Cx");
    ASSERT_TRUE(r) << i;
    ASSERT_EQ(r->status, 200) << i;
    EXPECT_EQ(r->body, i % 2 ? kEd2kHash : kLink);
  }
}

TEST_F(ServerTest, StopsWithAnIdleKeptAliveConnectionOpen) {
  httplib::Client client("127.0.0.1", port_);
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get(std::string("/f2e?ID=") + kBdhdHash));
  server_->Stop();
  thread_.join();
  EXPECT_FALSE(client.Get(std::string("/f2e?ID=") + kBdhdHash));
}

// /health tells a load balancer that the store answers, whatever keys it
// holds: the all-zero hash, which a health check might have asked for, too.
TEST_F(ServerTest, HealthSaysTheStoreAnswersWhateverItHolds) {
  std::string error;
  ASSERT_TRUE(
      testing::ImportAll(*store_, {{MappingKind::kBdhd, std::string(32, '0'), kEd2kHash}}, &error))
      << error;
  for (const char* target : {"/health", "/health?full=1"}) {
    const RawResponse r = RawGet(port_, target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, "ok\n") << target;
  }
}

// /metrics counts what was answered, by path and status, with made-up paths
// under one "other" series, times the lookups, and tells of the store.
TEST_F(ServerTest, MetricsCountWhatWasAnswered) {
  const std::string found = std::string("/f2e?ID=") + kBdhdHash;
  const std::string unknown = "/f2e?ID=" + std::string(32, 'A');
  for (const std::string& target : {found, found, unknown, std::string("/f2e?ID=xyz"),
                                    std::string("/made-up-1"), std::string("/made-up-2")}) {
    RawGet(port_, target);
  }
  const RawResponse r = RawGet(port_, "/metrics");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line : {
           "linkmill_http_requests_total{path=\"/f2e\",status=\"200\"} 2\n",
           "linkmill_http_requests_total{path=\"/f2e\",status=\"404\"} 1\n",
           "linkmill_http_requests_total{path=\"/f2e\",status=\"400\"} 1\n",
           "linkmill_http_requests_total{path=\"other\",status=\"404\"} 2\n",
           "linkmill_lookup_duration_seconds_count{path=\"/f2e\"} 4\n",
           "linkmill_lookup_duration_seconds_count{path=\"/queryfid\"} 0\n",
           "linkmill_store_lookups_total{database=\"primary\"} 3\n",
           "linkmill_store_errors_total{database=\"primary\"} 0\n",
           "linkmill_store_connections_in_use{database=\"primary\"} 0\n",
           "linkmill_store_up{database=\"primary\"} 1\n",
       }) {
    EXPECT_NE(r.body.find(line), std::string::npos) << line << "in\n" << r.body;
  }
  EXPECT_EQ(r.body.find("made-up"), std::string::npos);
}

TEST(ServerLifecycle, StopBeforeRunKeepsRunFromServing) {
  testing::TempDir dir;
  std::string error;
  auto store = Store::Open(dir.File("m.db"), &error);
  ASSERT_TRUE(store) << error;
  Server server(*store);
  ASSERT_TRUE(server.Bind("127.0.0.1", 0, &error)) << error;
  server.Stop();
  EXPECT_TRUE(server.Run(&error)) << error;  // returns at once
}

TEST(ServerLifecycle, ASecondServerCannotTakeAPortInUse) {
  testing::TempDir dir;
  std::string error;
  auto store = Store::Open(dir.File("m.db"), &error);
  ASSERT_TRUE(store) << error;
  Server first(*store);
  std::string bind_error;
  int port = first.Bind("127.0.0.1", 0, &bind_error).value_or(-1);
  ASSERT_GT(port, 0) << bind_error;
  std::thread running([&] {
    std::string ignored;
    first.Run(&ignored);
  });
  Server second(*store);
  std::string second_error;
  EXPECT_FALSE(second.Bind("127.0.0.1", port, &second_error));
  // The reason is the system's, not a guess.
  EXPECT_EQ(second_error, std::strerror(EADDRINUSE));
  first.Stop();
  running.join();
}

// The demo mappings resolve every link of the window's sample input: bdhd to
// ed2k, and qvod to a bdhd link of the same size and name that resolves too.
TEST(DemoMappings, ResolveTheWholeSampleInput) {
  std::ifstream in(LINKMILL_DEMO_MAPPINGS, std::ios::binary);
  const testing::MappingReading demo = testing::ReadMappings(
      std::string(std::istreambuf_iterator<char>(in), {}), FileCodePage::kUtf8);
  ASSERT_TRUE(demo.faults.empty()) << demo.faults[0].line << ": " << demo.faults[0].message;
  testing::TempDir dir;
  std::string error;
  auto store = Store::Open(dir.File("m.db"), &error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(testing::ImportAll(*store, demo.mappings, &error)) << error;
  Server server(*store);
  std::string bind_error;
  int port = server.Bind("127.0.0.1", 0, &bind_error).value_or(-1);
  ASSERT_GT(port, 0) << bind_error;
  std::thread running([&] {
    std::string ignored;
    server.Run(&ignored);
  });

  auto ed2k_of = [&](const std::string& bdhd_link) {
    std::string hash = bdhd_link.substr(bdhd_link.find('|') + 1, 32);
    RawResponse r = RawGet(port, "/f2e?ID=" + hash);
    return r.status == 200 && r.body.size() == 32;
  };
  std::istringstream lines(SampleInput());
  std::string line;
  int resolved = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("bdhd://")) {
      EXPECT_TRUE(ed2k_of(line)) << line;
    } else {
      std::string escaped;
      for (char c : line) escaped += c == '|' ? std::string("%7C") : std::string(1, c);
      RawResponse r = RawGet(port, "/queryfid?type=str&url=" + escaped);
      ASSERT_EQ(r.status, 200) << line;
      // Same size and name: what follows "qvod://" up to the first bar, and
      // everything after the second bar.
      std::string size = line.substr(7, line.find('|') - 7);
      std::string name = line.substr(line.find('|', line.find('|') + 1) + 1);
      EXPECT_EQ(r.body,
                "bdhd://" + size + "|" + r.body.substr(r.body.find('|') + 1, 32) + "|" + name);
      EXPECT_TRUE(ed2k_of(r.body)) << r.body;
    }
    ++resolved;
  }
  EXPECT_EQ(resolved, 40);
  server.Stop();
  running.join();
}

}  // namespace
}  // namespace linkmill::services
