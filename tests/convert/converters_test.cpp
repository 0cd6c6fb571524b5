// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "links/bulk_lines.h"
#include "support/ed2k_format.h"
#include "support/http_test_server.h"
#include "support/raw_test_server.h"
#include "text/gbk_unicode.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;
using testing::PercentDecodeTarget;

const std::string kHash = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kEd2k = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";
const std::string kQvodHash = "5C9F2E6A0B1D4C3E8F7A6B5C4D3E2F1A0B9C8D7E";
const std::string kName = "\xC3\xFB\xD7\xD6.rmvb";  // 名字.rmvb

// A service whose every answer is the one set last.
class FakeService {
 public:
  explicit FakeService(const std::string& path) {
    server_.Get(path, [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(answer_, "text/plain");
    });
    server_.Start();
  }
  void Answer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::string Host() const { return server_.Host(); }
  std::vector<std::string> Targets() { return server_.Targets(); }

 private:
  std::mutex mutex_;
  std::string answer_;
  // Last, so that it stops before the answer its handler reads is gone.
  HttpTestServer server_;
};

TEST(BdhdToEd2kTest, Cases) {
  FakeService service("/f2e");
  const std::string lower = "9a8b7c6d5e4f30211203f4e5d6c7b8a9";
  struct Case {
    std::string name;
    std::string link;
    std::string answer;
    std::string want;
    std::string want_target;  // empty: no request at all
  };
  const std::string ask = "/f2e?ID=" + kHash;
  const std::vector<Case> cases = {
      {"converted", "bdhd://238002442|" + kHash + "|Velmora01.rmvb", kEd2k,
       "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2k + "|/", ask},
      {"GBK name kept", "bdhd://1|" + kHash + "|" + kName, kEd2k,
       "ed2k://|file|" + kName + "|1|" + kEd2k + "|/", ask},
      {"lower-case answer kept", "bdhd://7|" + kHash + "|a.rmvb", lower,
       "ed2k://|file|a.rmvb|7|" + lower + "|/", ask},
      {"the name ends before a bar", "bdhd://7|" + kHash + "|a|b.rmvb", kEd2k,
       "ed2k://|file|a|7|" + kEd2k + "|/", ask},
      {"name ends at #", "bdhd://7|" + kHash + "|a.rmvb#tail", kEd2k,
       "ed2k://|file|a.rmvb|7|" + kEd2k + "|/", ask},
      {"empty name: nothing asked", "bdhd://7|" + kHash + "|", kEd2k, "", ""},
      {"answer cut at a zero byte", "bdhd://7|" + kHash + "|a.rmvb",
       kEd2k + std::string("\0junk", 5), "ed2k://|file|a.rmvb|7|" + kEd2k + "|/", ask},
      {"answer of 31 bytes", "bdhd://7|" + kHash + "|a.rmvb", kEd2k.substr(1), "", ask},
      {"answer of 33 bytes", "bdhd://7|" + kHash + "|a.rmvb", kEd2k + "\n", "", ask},
      {"32 bytes that are no hash", "bdhd://7|" + kHash + "|a.rmvb",
       "Service Temporarily Unavailable\n", "", ask},
      {"empty answer", "bdhd://7|" + kHash + "|a.rmvb", "", "", ask},
      {"hash of 31 bytes", "bdhd://7|" + kHash.substr(1) + "|a.rmvb", kEd2k, "", ""},
      {"hash of 33 bytes", "bdhd://7|" + kHash + "F|a.rmvb", kEd2k, "", ""},
      {"one bar only", "bdhd://7|" + kHash, kEd2k, "", ""},
      {"empty link", "", kEd2k, "", ""},
  };
  for (const Case& c : cases) {
    service.Answer(c.answer);
    const size_t before = service.Targets().size();
    EXPECT_EQ(LinkConverter({service.Host(), ""}).BdhdToEd2k(c.link).link, c.want) << c.name;

    const std::vector<std::string> targets = service.Targets();
    const std::vector<std::string> sent(targets.begin() + static_cast<long>(before), targets.end());
    const std::vector<std::string> want =
        c.want_target.empty() ? std::vector<std::string>{} : std::vector{c.want_target};
    EXPECT_EQ(sent, want) << c.name;
  }
}

TEST(QvodToBdhdTest, Cases) {
  FakeService service("/queryfid");
  const std::string bdhd = "bdhd://238002442|" + kHash + "|" + kName;
  struct Case {
    std::string name;
    std::string answer;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"bdhd link", bdhd, bdhd},
      // One link and nothing else, or no answer at all.
      {"a line break behind it", bdhd + "\r\n", ""},
      {"a second link behind it", bdhd + "\r\nbdhd://1|" + kHash + "|evil.exe", ""},
      {"prefix only", "bdhd://", ""},
      {"no name", "bdhd://238002442|" + kHash + "|", ""},
      {"a size that is no number", "bdhd://2a|" + kHash + "|a.rmvb", ""},
      {"prefix in capitals", "BDHD://1|" + kHash + "|a", ""},
      {"prefix in mixed case", "Bdhd://1|" + kHash + "|a", ""},
      {"shorter than the prefix", "bdhd:/", ""},
      {"leading space", " " + bdhd, ""},
      {"another scheme", "qvod://1|" + kQvodHash + "|a", ""},
      {"empty answer", "", ""},
  };
  const std::string link = "qvod://238002442|" + kQvodHash + "|" + kName + "|";
  for (const Case& c : cases) {
    service.Answer(c.answer);
    EXPECT_EQ(LinkConverter({"", service.Host()}).QvodToBdhd(link).link, c.want) << c.name;
  }

  // Every request carries the whole link after "url=": its bars, colon,
  // slashes and GBK letters arrive intact once the escapes are decoded.
  const std::vector<std::string> targets = service.Targets();
  ASSERT_EQ(targets.size(), cases.size());
  for (const std::string& target : targets) {
    EXPECT_EQ(PercentDecodeTarget(target), "/queryfid?type=str&url=" + link);
  }

  // So does a link that holds escapes of its own: the service decodes once
  // and must read the bars the list read, not the escaped ones.
  const std::string escaped =
      "qvod://1%7C" + kQvodHash + "%7C|1111111111111111111111111111111111111111|Holiday.rmvb|";
  LinkConverter({"", service.Host()}).QvodToBdhd(escaped);
  EXPECT_EQ(PercentDecodeTarget(service.Targets().back()), "/queryfid?type=str&url=" + escaped);
}

// Pastes give bdhd links whose fields do not fit an ed2k link as they stand:
// each becomes a link an ed2k client accepts, or a failed row with its reason
// and no request.
TEST(BdhdToEd2kTest, EveryLinkFitsTheEd2kFormat) {
  FakeService service("/f2e");
  service.Answer(kEd2k);
  const std::string h = "|" + kHash + "|";
  const std::string wild_name = "\xD2\xB0\xC8\xCB\xC0\xB4\xCF\xAE_02.rmvb";  // 野人来袭_02.rmvb
  const std::string episode =
      "\xB5\xDA"
      "18\xBC\xAF.rmvb";                           // 第18集.rmvb
  const std::string bar_byte = "x\x81\x7Cy.rmvb";  // 亅: its second byte is 0x7C, no bar
  const std::string korean =
      "\x83\x35\x8F\x31\x83\x32\xE8\x30\x83\x33\x97\x35\x83\x36\xA8\x33\x83\x32\xF3\x39"
      "01.rmvb";
  struct Case {
    std::string name;
    std::string link;
    std::string want;  // empty: the row fails with the fault
    ConvertFault fault = ConvertFault::kNoHash;
  };
  const auto ed2k = [](const std::string& name, const std::string& size) {
    return "ed2k://|file|" + name + "|" + size + "|" + kEd2k + "|/";
  };
  const std::vector<Case> cases = {
      {"an ordinary link is unchanged", "bdhd://238002442" + h + "a.rmvb",
       ed2k("a.rmvb", "238002442")},
      {"leading zeros are digits too", "bdhd://0238" + h + "a.rmvb", ed2k("a.rmvb", "0238")},
      {"markup behind a closing bar", "bdhd://218787599" + h + wild_name + "|]]></dd>",
       ed2k(wild_name, "218787599")},
      {"words behind a closing bar",
       "bdhd://161941810" + h + episode + "|\xA3\xAC\xCF\xC2\xD2\xBB\xBC\xAF",  // ，下一集
       ed2k(episode, "161941810")},
      {"slashes behind a closing bar", "bdhd://161941792" + h + "a.rmvb|//",
       ed2k("a.rmvb", "161941792")},
      {"an escaped bar ends the name", "bdhd://7" + h + "a%7cb.rmvb", ed2k("a", "7")},
      {"a lead byte that forms no character hides no escape", "bdhd://7" + h + "a\xA1%7cb",
       ed2k("a\xA1", "7")},
      {"lone lead bytes would join the bar behind the name", "bdhd://7" + h + "a\xA8\x96%7Cb",
       ed2k("a", "7")},
      {"a lead byte and a bar that form a character stay", "bdhd://7" + h + "a\x86|x",
       ed2k("a\x86|x", "7")},
      {"a lone lead byte at the end hides the name's end", "bdhd://7" + h + "a\x86", "",
       ConvertFault::kNoName},
      {"a line break ends the name", "bdhd://7" + h + "a.rmvb\r\nbdhd://8" + h + "b.rmvb",
       ed2k("a.rmvb", "7")},
      {"a TAB ends the name", "bdhd://7" + h + "a.rmvb\tsize", ed2k("a.rmvb", "7")},
      {"DEL ends the name", "bdhd://7" + h + "a\x7F.rmvb", ed2k("a", "7")},
      {"a lone lead byte before a line break", "bdhd://7" + h + "a\xA8\x96\n|x", ed2k("a", "7")},
      {"a control character first leaves no name", "bdhd://7" + h + "\x01a.rmvb", "",
       ConvertFault::kNoName},
      {"a GBK second byte 0x7C is no bar", "bdhd://7" + h + bar_byte, ed2k(bar_byte, "7")},
      // Characters GBK lacks, in their GB18030 forms: 태양의후예01.rmvb, 😀, €.
      {"a name of characters GBK lacks", "bdhd://7" + h + korean, ed2k(korean, "7")},
      {"an emoji and a euro sign before the bar", "bdhd://7" + h + "\x94\x39\xFC\x36\xA2\xE3|x",
       ed2k("\x94\x39\xFC\x36\xA2\xE3", "7")},
      {"# % spaces and Chinese stay", "bdhd://7" + h + "100% " + episode + "#x",
       ed2k("100% " + episode, "7")},
      {"a plus sign", "bdhd://+238002442" + h + "a.rmvb", ed2k("a.rmvb", "238002442")},
      {"a blank", "bdhd:// 238002442" + h + "a.rmvb", ed2k("a.rmvb", "238002442")},
      {"trailing letters", "bdhd://238002442abc" + h + "a.rmvb", ed2k("a.rmvb", "238002442")},
      {"full-width digits",
       "bdhd://\xA3\xB2\xA3\xB3\xA3\xB8\xA3\xB0\xA3\xB0\xA3\xB2\xA3\xB4\xA3\xB4\xA3\xB2" + h +
           "a.rmvb",
       ed2k("a.rmvb", "238002442")},
      {"a negative size", "bdhd://-1" + h + "a.rmvb", "", ConvertFault::kBadSize},
      {"a full-width negative size", "bdhd://\xA3\xAD\xA3\xB1" + h + "a.rmvb", "",
       ConvertFault::kBadSize},
      {"no size", "bdhd://" + h + "a.rmvb", "", ConvertFault::kBadSize},
      {"a zero size", "bdhd://0" + h + "a.rmvb", "", ConvertFault::kBadSize},
      {"no name", "bdhd://7" + h, "", ConvertFault::kNoName},
      {"only a bar for a name", "bdhd://7" + h + "|x", "", ConvertFault::kNoName},
  };
  for (const Case& c : cases) {
    const size_t before = service.Targets().size();
    const Converted got = LinkConverter({service.Host(), ""}).BdhdToEd2k(c.link);
    EXPECT_EQ(got.link, c.want) << c.name;
    if (c.want.empty()) {
      ASSERT_TRUE(got.failure.has_value()) << c.name;
      EXPECT_EQ(got.failure->fault, c.fault) << c.name;
      EXPECT_EQ(service.Targets().size(), before) << c.name << ": nothing is asked";
    } else {
      EXPECT_TRUE(testing::IsWellFormedEd2k(GbkToUtf8(got.link))) << c.name;
    }
  }
}

// Whatever text a paste gives, a converted link is one an ed2k client accepts.
TEST(BdhdToEd2kTest, RandomLinksGiveWellFormedLinksOrFail) {
  FakeService service("/f2e");
  service.Answer(kEd2k);
  // Pieces that real pastes and broken pages give, around a hash that passes.
  const std::vector<std::string> pieces = {
      "|", "%7C", "%7c", "#", "//", " ", "+", "-", "0", "7", "abc", "\xA3\xB1", "\xA3\xAD",
      "\xB5\xDA", "\x81\x7C", "\xA1", ".rmvb", "%", "\r", "\n", "]]></dd>", "",
      // Characters GBK lacks: 태, 😀, € and a private use character.
      "\x83\x35\x8F\x31", "\x94\x39\xFC\x36", "\xA2\xE3", "\xAA\xA1"};
  const std::vector<std::string> sizes = {"7", "+7", " 7", "7abc", "", "-1", "\xA3\xB1", "0"};
  std::mt19937 random(20261212);
  const auto some = [&](int most) {
    std::string out;
    for (int n = static_cast<int>(random() % (most + 1)); n > 0; --n)
      out += pieces[random() % pieces.size()];
    return out;
  };
  int converted = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string size = sizes[random() % sizes.size()] + (random() % 3 == 0 ? some(1) : "");
    const std::string link = "bdhd://" + size + "|" + kHash + "|" + some(6);
    // A converter of its own each: the test server answers a kept connection slowly.
    const Converted got = LinkConverter({service.Host(), ""}).BdhdToEd2k(link);
    if (got.link.empty()) continue;
    ++converted;
    EXPECT_TRUE(testing::IsWellFormedEd2k(GbkToUtf8(got.link))) << link << " gave " << got.link;
  }
  EXPECT_GT(converted, 50);  // the property was tried on links that convert
}

// A service or a proxy in front of it may answer anything: only a hash or one
// bdhd link is taken, and an answer of more than 4 KiB is none.
TEST(ConvertersTest, AnswersThatAreNoHashOrLinkFail) {
  FakeService hashes("/f2e");
  FakeService links("/queryfid");
  const std::string bdhd = "bdhd://7|" + kHash + "|a.rmvb";
  const std::string qvod = "qvod://7|" + kQvodHash + "|a.rmvb";
  const std::string injected = "\r\ned2k://|file|evil.exe|99|A|/\r\n";
  struct Case {
    std::string name;
    bool qvod;
    std::string answer;
    ConvertFault fault;
    FetchError fetch;
  };
  const std::vector<Case> cases = {
      {"a proxy's page of 32 bytes", false, "Service Temporarily Unavailable\n",
       ConvertFault::kBadAnswer, FetchError::kNone},
      {"an injected link", false, injected, ConvertFault::kBadAnswer, FetchError::kNone},
      {"a hash behind a line break", false, "\r\n" + kEd2k, ConvertFault::kBadAnswer,
       FetchError::kNone},
      {"a link and an injected one", true, bdhd + injected, ConvertFault::kBadAnswer,
       FetchError::kNone},
      {"a link of 60 KB", true, bdhd + std::string(60000, 'x'), ConvertFault::kFetch,
       FetchError::kTooBig},
  };
  for (const Case& c : cases) {
    (c.qvod ? links : hashes).Answer(c.answer);
    LinkConverter converter({hashes.Host(), links.Host()});
    const Converted got = c.qvod ? converter.QvodToBdhd(qvod) : converter.BdhdToEd2k(bdhd);
    EXPECT_EQ(got.link, "") << c.name;
    ASSERT_TRUE(got.failure.has_value()) << c.name;
    EXPECT_EQ(got.failure->fault, c.fault) << c.name;
    EXPECT_EQ(got.failure->fetch, c.fetch) << c.name;
  }
}

// A port nothing listens on: taken from a server that has stopped.
std::string ClosedHost() {
  testing::RawTestServer gone([](testing::RawConnection&) {});
  const std::string host = gone.Host();
  gone.Stop();
  return host;
}

TEST(ConvertersTest, FailuresSayWhatWentWrong) {
  const std::string bdhd = "bdhd://7|" + kHash + "|a.rmvb";
  const std::string qvod = "qvod://7|" + kQvodHash + "|a.rmvb";
  HttpTestServer service;
  service.Get("/f2e", [](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("ID");
    if (id == kHash) {
      res.status = 404;
      res.set_content("unknown hash\n", "text/plain");
    } else {
      res.status = 500;
      res.set_content("store unavailable\n", "text/plain");
    }
  });
  service.Get("/queryfid", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>not a link</html>", "text/html");
  });
  service.Start();
  // A link that arrives cut mid-name must not pass for a link.
  testing::RawTestServer cut([](testing::RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\nbdhd://7|" + kHash + "|a.r");
  });
  const std::string closed = ClosedHost();
  const std::string other_hash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

  struct Case {
    std::string name;
    std::string host;
    bool qvod;
    std::string link;
    ConvertFault fault;
    FetchError fetch;
    long status;
  };
  const std::vector<Case> cases = {
      {"no hash: nothing asked", service.Host(), false, "bdhd://7|short|a", ConvertFault::kNoHash,
       FetchError::kNone, 0},
      {"unknown hash", service.Host(), false, bdhd, ConvertFault::kNotFound,
       FetchError::kHttpStatus, 404},
      {"service error", service.Host(), false, "bdhd://7|" + other_hash + "|a",
       ConvertFault::kFetch, FetchError::kHttpStatus, 500},
      {"answer is no link", service.Host(), true, qvod, ConvertFault::kBadAnswer, FetchError::kNone,
       200},
      {"answer cut short", cut.Host(), true, qvod, ConvertFault::kFetch, FetchError::kCutShort,
       200},
      {"nothing listens", closed, false, bdhd, ConvertFault::kFetch, FetchError::kRefused, 0},
  };
  for (const Case& c : cases) {
    LinkConverter converter({c.host, c.host});
    const Converted got = c.qvod ? converter.QvodToBdhd(c.link) : converter.BdhdToEd2k(c.link);
    EXPECT_EQ(got.link, "") << c.name;
    ASSERT_TRUE(got.failure.has_value()) << c.name;
    EXPECT_EQ(got.failure->fault, c.fault) << c.name;
    EXPECT_EQ(got.failure->fetch, c.fetch) << c.name;
    EXPECT_EQ(got.failure->status, c.status) << c.name;
    EXPECT_EQ(got.failure->host, c.fault == ConvertFault::kNoHash ? "" : c.host) << c.name;
  }
}

// A host that could not be reached is not tried again by the same converter:
// a thousand rows do not wait a thousand connect time-outs.
TEST(ConvertersTest, AnUnreachableHostIsNotTriedAgain) {
  const std::string bdhd = "bdhd://7|" + kHash + "|a.rmvb";
  const std::string host = ClosedHost();
  HttpLimits quick;
  quick.stall_seconds = 1;
  quick.total_timeout_ms = 1000;
  LinkConverter converter({host, host}, quick);
  ASSERT_EQ(converter.BdhdToEd2k(bdhd).failure->fetch, FetchError::kRefused);

  // Something listens there now (and never answers): a new converter reaches
  // it, the one that found the host dead does not try.
  const int port = std::stoi(host.substr(host.rfind(':') + 1));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the port was taken meanwhile";
  }
  ::listen(fd, 8);
  EXPECT_EQ(converter.BdhdToEd2k(bdhd).failure->fetch, FetchError::kRefused);
  EXPECT_EQ(converter.QvodToBdhd("qvod://x").failure->fetch, FetchError::kRefused);
  EXPECT_NE(LinkConverter({host, host}, quick).BdhdToEd2k(bdhd).failure->fetch,
            FetchError::kRefused);
  ::close(fd);
}

// The requests of one converter share their connection.
TEST(ConvertersTest, RequestsReuseTheirConnection) {
  testing::RawTestServer service([](testing::RawConnection& c) {
    do {
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: 32\r\n\r\n" + kEd2k);
    } while (c.NextRequest());
  });
  LinkConverter converter({service.Host(), service.Host()});
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(converter.BdhdToEd2k("bdhd://7|" + kHash + "|a").link,
              "ed2k://|file|a|7|" + kEd2k + "|/");
  }
  EXPECT_EQ(service.Requests().size(), 1u);
}

// Conversions run ahead, but a host gets one request until it has answered
// one: where nothing listens, eight queued rows cost one connect, and the
// rest fail at once with its reason. One at a time, that request is the first
// row's GET; run ahead, it is one bulk request for all eight, which a service
// that speaks GET only refuses, and then each row is asked with a GET.
TEST(ConvertersTest, OneRequestToAHostUntilItAnswers) {
  const std::string bdhd = "bdhd://7|" + kHash + "|a.rmvb";
  struct Case {
    std::string name;
    bool listens;
    int parallel;
    std::string want_link;
    FetchError want_fetch;
    std::size_t want_first;  // conversions the first Wait ends
  };
  const std::vector<Case> cases = {
      {"answering, one at a time", true, 1, "ed2k://|file|a.rmvb|7|" + kEd2k + "|/",
       FetchError::kNone, 1},
      {"nothing listens, one at a time", false, 1, "", FetchError::kRefused, 1},
      {"answering GETs, run ahead", true, 8, "ed2k://|file|a.rmvb|7|" + kEd2k + "|/",
       FetchError::kNone, 0},
      {"nothing listens, run ahead", false, 8, "", FetchError::kRefused, 8},
  };
  for (const Case& c : cases) {
    FakeService service("/f2e");
    service.Answer(kEd2k);
    const std::string host = c.listens ? service.Host() : ClosedHost();
    LinkConverter converter({host, host}, {}, c.parallel);
    EXPECT_TRUE(converter.HasRoom()) << c.name;
    for (std::uint64_t job = 0; job < 8; ++job) converter.Start(job, Conversion::kBdhdToEd2k, bdhd);
    if (c.parallel == 1) {
      EXPECT_FALSE(converter.HasRoom()) << c.name;
    }

    const std::vector<LinkConverter::Finished> first = converter.Wait();
    if (c.want_first > 0) {
      ASSERT_EQ(first.size(), c.want_first) << c.name;
      EXPECT_EQ(first[0].job, 0u) << c.name;
    }
    std::vector<LinkConverter::Finished> all = first;
    while (converter.Busy()) {
      for (auto& finished : converter.Wait()) all.push_back(std::move(finished));
    }
    ASSERT_EQ(all.size(), 8u) << c.name;
    for (const auto& finished : all) {
      EXPECT_EQ(finished.result.link, c.want_link) << c.name;
      if (c.want_fetch != FetchError::kNone) {
        EXPECT_EQ(finished.result.failure->fetch, c.want_fetch) << c.name;
      }
    }
    EXPECT_TRUE(converter.HasRoom()) << c.name;
    if (!c.listens) continue;
    std::vector<std::string> want(8, "/f2e?ID=" + kHash);
    if (c.parallel > 1) want.insert(want.begin(), "/f2e");  // the bulk request
    EXPECT_EQ(service.Targets(), want) << c.name;
  }
}

}  // namespace
}  // namespace linkmill

namespace linkmill {
namespace {

// Runs conversions of rows bdhd links on converter and returns each row's result.
std::vector<Converted> ConvertAll(LinkConverter& converter, int rows) {
  for (int job = 0; job < rows; ++job) {
    converter.Start(static_cast<std::uint64_t>(job), Conversion::kBdhdToEd2k,
                    "bdhd://7|" + kHash + "|a.rmvb");
  }
  std::vector<Converted> results(static_cast<size_t>(rows));
  while (converter.Busy()) {
    for (auto& finished : converter.Wait()) results.at(finished.job) = std::move(finished.result);
  }
  return results;
}

// A connection lost before its answer (closed unanswered, as a server at
// its per-address limit does) is asked again on a new one, a bulk request as
// a GET is: rows are lost only when the host is gone, and then the host is
// given up rather than asked once for every row.
TEST(ConvertersTest, LostConnectionsAreAskedAgain) {
  struct Case {
    std::string name;
    int lost;  // connections closed unanswered before the server answers
    bool bulk;  // the server answers bulk requests; else it refuses them with 405
    bool all_converted;
  };
  const std::vector<Case> cases = {
      {"the first connection lost", 1, false, true},
      {"the first bulk request lost", 1, true, true},
      {"every new connection lost a few times", 3, false, true},
      {"every new bulk request lost a few times", 3, true, true},
      {"every connection lost", 1 << 30, true, false},
  };
  const std::string ed2k = "ed2k://|file|a.rmvb|7|" + kEd2k + "|/";
  for (const Case& c : cases) {
    std::atomic<int> accepted{0};
    std::atomic<int> bulk_answered{0};
    testing::RawTestServer service([&](testing::RawConnection& conn) {
      if (accepted++ < c.lost) return;  // closed with nothing said
      // The server takes one connection at a time: each answers once.
      if (!conn.Request().starts_with("POST ")) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 32\r\nConnection: close\r\n\r\n" + kEd2k);
        return;
      }
      const std::string body = conn.Body();
      std::string answer;
      for (const std::string_view key : BulkKeyLines(body)) {
        answer += BulkAnswerLine(BulkStatus::kFound, key, kEd2k);
      }
      if (!c.bulk) {
        conn.Send("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n"
                  "Connection: close\r\n\r\n");
        return;
      }
      ++bulk_answered;
      conn.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                "\r\nConnection: close\r\n\r\n" + answer);
    });
    const int rows = 24;
    LinkConverter converter({service.Host(), service.Host()}, {}, 8);
    const std::vector<Converted> results = ConvertAll(converter, rows);
    for (int row = 0; row < rows; ++row) {
      const Converted& got = results[static_cast<size_t>(row)];
      if (c.all_converted) {
        EXPECT_EQ(got.link, ed2k) << c.name << ", row " << row;
      } else {
        EXPECT_EQ(got.link, "") << c.name << ", row " << row;
        ASSERT_TRUE(got.failure.has_value()) << c.name << ", row " << row;
        EXPECT_EQ(got.failure->fetch, FetchError::kReset) << c.name << ", row " << row;
        EXPECT_EQ(got.failure->host, service.Host()) << c.name << ", row " << row;
      }
    }
    if (c.all_converted && c.bulk) {
      EXPECT_EQ(accepted.load(), c.lost + 1) << c.name << ": one bulk request for all rows";
      EXPECT_EQ(bulk_answered.load(), 1) << c.name;
    }
    if (!c.all_converted) {
      EXPECT_LT(accepted.load(), rows) << c.name << ": the host was given up";
    }
  }
}

// A host that takes connections and never answers: each lookup ends at its
// deadline with a reason that says it timed out and names the host, and the
// host is then given up, so that the rows behind do not each wait their own
// deadline. While it waits, the converter says which host keeps it waiting.
TEST(ConvertersTest, ASilentHostTimesOutOnceAndIsGivenUp) {
  // One GET at a time, or all rows in one bulk request: the same verdicts.
  for (const int parallel : {1, 8}) {
    std::atomic<int> accepted{0};
    testing::RawTestServer silent([&](testing::RawConnection& conn) {
      ++accepted;
      conn.Hold();
    });
    HttpLimits limits;
    limits.total_timeout_ms = 1500;
    FailurePolicy policy;
    policy.slow_notice = std::chrono::milliseconds(300);
    LinkConverter converter({silent.Host(), silent.Host()}, limits, parallel, policy);
    const int rows = 20;
    for (int job = 0; job < rows; ++job) {
      converter.Start(static_cast<std::uint64_t>(job), Conversion::kBdhdToEd2k,
                      "bdhd://7|" + kHash + "|a.rmvb");
    }
    std::vector<Text> slow;
    int ended = 0;
    while (converter.Busy()) {
      for (auto& finished : converter.Wait()) {
        ++ended;
        ASSERT_TRUE(finished.result.failure.has_value()) << parallel << ", " << finished.job;
        EXPECT_EQ(finished.result.failure->fetch, FetchError::kTimedOut)
            << parallel << ", " << finished.job;
        EXPECT_EQ(finished.result.failure->host, silent.Host()) << parallel << ", " << finished.job;
      }
      for (Text& host : converter.TakeSlowHosts()) slow.push_back(std::move(host));
    }
    EXPECT_EQ(ended, rows) << parallel;
    EXPECT_EQ(accepted.load(), 1) << parallel << ": one lookup's deadline, not one for each row";
    EXPECT_EQ(slow, std::vector<Text>{silent.Host()}) << parallel << ": said once";
    const std::vector<std::string> requests = silent.Requests();
    ASSERT_EQ(requests.size(), 1u) << parallel;
    EXPECT_TRUE(requests[0].starts_with(parallel > 1 ? "POST /f2e " : "GET /f2e?"))
        << parallel << ": " << requests[0];
  }
}

// A Unix socket whose folder someone else owns or may write to is never
// asked, whoever named it; the row's reason names the folder and its owner.
TEST(ConvertersTest, SocketsInFoldersOthersMayWriteAreNotAsked) {
  const std::string top = ::testing::TempDir() + "socket-folders-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
  struct Case {
    std::string name;
    mode_t mode;
    bool other_owner;  // needs root, to give the folder to another user
    bool asked;
  };
  const std::vector<Case> cases = {
      {"this user's alone", 0700, false, true},
      {"others may enter but not write", 0755, false, true},
      {"others may write", 0777, false, false},
      {"the group may write", 0770, false, false},
      {"another user's", 0700, true, false},
  };
  const std::string ed2k = "ed2k://|file|a.rmvb|7|" + kEd2k + "|/";
  for (const Case& c : cases) {
    if (c.other_owner && geteuid() != 0) {
      std::cout << "skipped \"" << c.name << "\": giving a folder away needs root\n";
      continue;
    }
    const std::string folder = top + "/" + std::to_string(&c - cases.data());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << c.name;
    testing::RawTestServer service(
        [](testing::RawConnection& conn) {
          conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 32\r\n\r\n" + kEd2k);
        },
        folder + "/services.sock");
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0) << c.name;
    // nobody's uid, for the folder another user made first.
    if (c.other_owner) {
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0) << c.name;
    }

    const std::string host = "unix:" + folder + "/services.sock";
    const Converted got = LinkConverter({host, host}).BdhdToEd2k("bdhd://7|" + kHash + "|a.rmvb");
    if (c.asked) {
      EXPECT_EQ(got.link, ed2k) << c.name;
      continue;
    }
    EXPECT_EQ(got.link, "") << c.name;
    EXPECT_TRUE(service.Requests().empty()) << c.name << ": the socket was asked";
    ASSERT_TRUE(got.failure.has_value()) << c.name;
    EXPECT_EQ(got.failure->fault, ConvertFault::kUntrustedSocket) << c.name;
    EXPECT_EQ(got.failure->host, host) << c.name;
    EXPECT_TRUE(got.failure->detail.starts_with(folder + ": owned by user ")) << got.failure->detail;
    if (c.other_owner) {
      EXPECT_NE(got.failure->detail.find("user 65534"), std::string::npos) << got.failure->detail;
    }
  }
  std::filesystem::remove_all(top);
}

}  // namespace
}  // namespace linkmill
