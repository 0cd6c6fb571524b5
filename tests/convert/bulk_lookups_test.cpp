// SPDX-License-Identifier: GPL-3.0-or-later
// Lookups in bulk: each conversion ends as its own GET would have ended it,
// and an answer that does not fit the keys asked is never taken for theirs.
#include "convert/bulk_lookups.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "convert/converters.h"
#include "links/bulk_lines.h"
#include "support/http_test_server.h"
#include "text/bytes.h"

namespace linkmill {
namespace {

// kHash and kOtherHash are the keys that get asked. kEd2k is what the service gives for kHash.
// Only kHash is ever found, both in the bulk lines below and by the GET route.
const std::string kHash = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kOtherHash = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
const std::string kEd2k = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";

// Answer builds a FetchResult the way a fetch would end. Any status of 400 or more is marked
// kHttpStatus, so "an error status" (500) carries an error while 200 answers do not.
FetchResult Answer(long status, const std::string& body) {
  FetchResult r;
  r.status = status;
  r.error = status >= 400 ? FetchError::kHttpStatus : FetchError::kNone;
  r.body.assign(body.begin(), body.end());
  return r;
}

// good has one line per key, in the order the keys are asked. A found line gives its key's hash as
// the body, an unknown one ends as a 404 and a malformed one as a 400, just as each key's own GET
// would.
TEST(SplitBulkAnswerTest, GivesEachKeyWhatItsGetWouldHaveGiven) {
  const std::vector<Text> keys = {kHash, kOtherHash, "x"};
  const std::string good = BulkAnswerLine(BulkStatus::kFound, kHash, kEd2k) +
                           BulkAnswerLine(BulkStatus::kUnknown, kOtherHash, "") +
                           BulkAnswerLine(BulkStatus::kMalformed, "x", "why");
  const auto each = SplitBulkAnswer(Answer(200, good), keys);
  ASSERT_TRUE(each);
  ASSERT_EQ(each->size(), 3u);
  EXPECT_TRUE((*each)[0].ok());
  EXPECT_EQ(BytesToText((*each)[0].body), kEd2k);
  EXPECT_EQ((*each)[1].error, FetchError::kHttpStatus);
  EXPECT_EQ((*each)[1].status, 404);
  EXPECT_EQ((*each)[2].error, FetchError::kHttpStatus);
  EXPECT_EQ((*each)[2].status, 400);

  // Answers that do not fit these keys are no answer to any of them.
  const struct {
    const char* what;
    FetchResult answer;
  } wrong[] = {
      {"lines swapped", Answer(200, BulkAnswerLine(BulkStatus::kUnknown, kOtherHash, "") +
                                        BulkAnswerLine(BulkStatus::kFound, kHash, kEd2k) +
                                        BulkAnswerLine(BulkStatus::kMalformed, "x", "why"))},
      {"a line short", Answer(200, good.substr(0, good.rfind("malformed")))},
      {"a line more", Answer(200, good + BulkAnswerLine(BulkStatus::kUnknown, "y", ""))},
      {"cut short", Answer(200, good.substr(0, good.size() - 1))},
      {"another key", Answer(200, BulkAnswerLine(BulkStatus::kFound, kOtherHash, kEd2k) +
                                      good.substr(good.find('\n') + 1))},
      {"no bulk answer", Answer(200, kEd2k)},
      {"an error status", Answer(500, good)},
  };
  // Each answer that does not fit the keys must give nothing at all, not a partial split. w.what
  // names the case that failed.
  for (const auto& w : wrong) EXPECT_FALSE(SplitBulkAnswer(w.answer, keys)) << w.what;
}

// A bulk service that answers every request with what respond makes of its body.
class BulkService {
 public:
  using Respond = std::function<void(const std::string& body, httplib::Response& res)>;
  // The POST route hands the raw request body to respond. The GET route finds only kHash and gives
  // 404 for any other key, so rows asked one by one after a refused bulk request end the way the
  // "answered" case does.
  explicit BulkService(Respond respond) : respond_(std::move(respond)) {
    server_.Post("/f2e", [this](const httplib::Request& req, httplib::Response& res) {
      respond_(req.body, res);
    });
    server_.Get("/f2e", [](const httplib::Request& req, httplib::Response& res) {
      if (req.target.ends_with(kHash)) {
        res.set_content(kEd2k, "text/plain");
      } else {
        res.status = 404;
      }
    });
    server_.Start();
  }
  std::string Host() const { return server_.Host(); }
  std::vector<std::string> Targets() { return server_.Targets(); }

 private:
  Respond respond_;
  // server_ is declared after respond_, so it is destroyed first. The server stops before the
  // callback its handler calls is gone.
  testing::HttpTestServer server_;
};

// What the converter makes of a bulk service's answers, run ahead: the link,
// or the fault, of each of three conversions asked at once.
TEST(BulkLookupsTest, ConversionsEndAsTheirGetsWould) {
  // The first and third links share kHash, so its key appears twice in the one bulk request. The
  // second key is unknown to the service.
  const std::vector<std::string> links = {"bdhd://7|" + kHash + "|a.rmvb",
                                          "bdhd://7|" + kOtherHash + "|b.rmvb",
                                          "bdhd://7|" + kHash + "|c.rmvb"};
  const std::string a = "ed2k://|file|a.rmvb|7|" + kEd2k + "|/";
  const std::string c = "ed2k://|file|c.rmvb|7|" + kEd2k + "|/";
  // The answer to each key, or with swap to the key after it.
  const auto lines = [](const std::string& body, bool swap) {
    // The keys come back in the order the body lists them. With swap, answer line i carries key
    // i+1 modulo 3: keys H, O, H give lines for O, H, H. The first line then names the wrong key,
    // and the whole answer is refused.
    std::vector<std::string_view> keys = BulkKeyLines(body);
    std::string answer;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string_view key = keys[swap ? (i + 1) % keys.size() : i];
      answer += key == kHash ? BulkAnswerLine(BulkStatus::kFound, key, kEd2k)
                             : BulkAnswerLine(BulkStatus::kUnknown, key, "");
    }
    return answer;
  };
  // want_gets counts the GET requests that follow the single bulk POST. It is 3 only where the
  // service refuses bulk lookups with 405 and each row is then asked alone.
  struct Case {
    std::string name;
    BulkService::Respond respond;
    std::vector<std::string> want_links;
    std::vector<ConvertFault> want_faults;  // for the links that are empty
    long want_status;                       // of the failures
    std::size_t want_gets;
  };
  const std::vector<Case> cases = {
      {"answered",
       [&](const std::string& body, httplib::Response& res) {
         res.set_content(lines(body, false), "text/plain");
       },
       {a, "", c}, {ConvertFault::kNotFound}, 404, 0},
      {"lines in another order",
       [&](const std::string& body, httplib::Response& res) {
         res.set_content(lines(body, true), "text/plain");
       },
       {"", "", ""}, {ConvertFault::kBadAnswer}, 200, 0},
      {"store unavailable",
       [](const std::string&, httplib::Response& res) {
         res.status = 503;
         res.set_header("Retry-After", "1");
         res.set_content("store unavailable\n", "text/plain");
       },
       {"", "", ""}, {ConvertFault::kFetch}, 503, 0},
      {"no bulk lookups here",
       [](const std::string&, httplib::Response& res) { res.status = 405; },
       {a, "", c}, {ConvertFault::kNotFound}, 404, 3},
  };
  for (const Case& k : cases) {
    BulkService service(k.respond);
    // A parallelism of 8 lets all three Starts run ahead, so they leave as one bulk request and
    // not as three GETs.
    LinkConverter converter({service.Host(), service.Host()}, {}, 8);
    for (std::uint64_t job = 0; job < links.size(); ++job) {
      converter.Start(job, Conversion::kBdhdToEd2k, links[job]);
    }
    std::vector<std::string> got(links.size());
    std::vector<std::optional<ConvertFailure>> failures(links.size());
    // A Wait may end any number of conversions. f.job indexes the results, so the order in which
    // rows finish does not matter.
    while (converter.Busy()) {
      for (LinkConverter::Finished& f : converter.Wait()) {
        got[f.job] = f.result.link;
        failures[f.job] = f.result.failure;
      }
    }
    EXPECT_EQ(got, k.want_links) << k.name;
    // Only rows without a link must carry a failure. Every failed row in a case shares one fault
    // and one status, and it names the host that was asked.
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (!got[i].empty()) continue;
      ASSERT_TRUE(failures[i]) << k.name << " " << i;
      EXPECT_EQ(failures[i]->fault, k.want_faults.front()) << k.name << " " << i;
      EXPECT_EQ(failures[i]->status, k.want_status) << k.name << " " << i;
      EXPECT_EQ(failures[i]->host, service.Host()) << k.name << " " << i;
    }
    const std::vector<std::string> targets = service.Targets();
    ASSERT_FALSE(targets.empty()) << k.name;
    // The first target must be the bulk path. With no GETs expected, it is the only request made.
    EXPECT_EQ(targets.front(), "/f2e") << k.name;  // one bulk request first
    EXPECT_EQ(targets.size(), 1 + k.want_gets) << k.name;
  }
}

}  // namespace
}  // namespace linkmill
