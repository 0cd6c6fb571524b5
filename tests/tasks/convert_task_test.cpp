// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/convert_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "links/bulk_lines.h"
#include "support/http_test_server.h"
#include "support/raw_test_server.h"
#include "support/waiting.h"
#include "tasks/memory_controls.h"
#include "tasks/row_writes.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;
using testing::PercentDecodeTarget;

const std::string kConverted = "\xD7\xAA\xBB\xBB\xCD\xEA\xB1\xCF!!......";  // 转换完毕!!......
const std::string kFailed = "\xD7\xAA\xBB\xBB\xCA\xA7\xB0\xDC";             // 转换失败
const std::string kRows = "\xCC\xF5\xA3\xBA";                               // 条：
const std::string kNotFound = "\xB7\xFE\xCE\xF1\xCE\xDE\xB4\xCB\xBC\xC7\xC2\xBC";  // 服务无此记录
const std::string kNothingToConvert =  // 没有需要转换的地址：...
    "\xC3\xBB\xD3\xD0\xD0\xE8\xD2\xAA\xD7\xAA\xBB\xBB\xB5\xC4\xB5\xD8\xD6\xB7\xA3\xBA\xC1\xD0\xB1\xED"
    "\xD6\xD0\xB5\xC4\xD0\xD0\xB6\xBC\xD2\xD1\xD7\xAA\xBB\xBB\xA3\xBB\xD0\xC2\xB5\xC4\xB5\xD8\xD6\xB7"
    "\xC7\xEB\xCF\xC8\xB0\xB4\xA1\xB0\xC9\xB8\xD1\xA1\xA1\xB1......";
const std::string kEmptyList =  // 列表中没有地址：先粘贴含有地址的文本，再按“筛选”......
    "\xC1\xD0\xB1\xED\xD6\xD0\xC3\xBB\xD3\xD0\xB5\xD8\xD6\xB7\xA3\xBA\xCF\xC8\xD5\xB3\xCC\xF9\xBA\xAC"
    "\xD3\xD0\xB5\xD8\xD6\xB7\xB5\xC4\xCE\xC4\xB1\xBE\xA3\xAC\xD4\xD9\xB0\xB4\xA1\xB0\xC9\xB8\xD1\xA1"
    "\xA1\xB1......";

// The line that ends a run that went through its rows: "转换成功N条，失败M条......".
Text CountLine(int converted, int failed) {
  return "\xD7\xAA\xBB\xBB\xB3\xC9\xB9\xA6" + std::to_string(converted) + "\xCC\xF5\xA3\xAC\xCA\xA7\xB0\xDC" +
         std::to_string(failed) + "\xCC\xF5......";
}

const std::string kNoHash =
    "\xC1\xB4\xBD\xD3\xD6\xD0\xC3\xBB\xD3\xD0\xB9\xFE\xCF\xA3";  // 链接中没有哈希

// Both services on one host, so that their requests share one order. They
// answer lookups in bulk too, as linkmill-services does, unless made to speak
// GET only.
enum class Speaks { kBulk, kGetOnly };

class FakeServices {
 public:
  // With a delay, each answer waits a random time up to it, so that answers
  // to requests sent together come back in shuffled order.
  FakeServices(std::map<std::string, std::string> ed2k_by_hash,
               std::map<std::string, std::string> bdhd_by_link, int max_delay_ms = 0,
               Speaks speaks = Speaks::kBulk)
      : ed2k_by_hash_(std::move(ed2k_by_hash)),
        bdhd_by_link_(std::move(bdhd_by_link)),
        max_delay_ms_(max_delay_ms) {
    server_.Get("/f2e", [this](const httplib::Request& req, httplib::Response& res) {
      Answer(res, Lookup(ed2k_by_hash_, PercentDecodeTarget(req.target).substr(8)));
    });
    server_.Get("/queryfid", [this](const httplib::Request& req, httplib::Response& res) {
      Answer(res, Lookup(bdhd_by_link_, PercentDecodeTarget(req.target).substr(23)));
    });
    if (speaks == Speaks::kBulk) {
      server_.Post("/f2e", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerBulk(res, ed2k_by_hash_, "/f2e?ID=", req.body);
      });
      server_.Post("/queryfid", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerBulk(res, bdhd_by_link_, "/queryfid?type=str&url=", req.body);
      });
    }
    server_.Start();
  }

  // Runs on the server's thread at the first request, before it is answered.
  void OnFirstRequest(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    on_first_ = std::move(action);
  }

  ServiceHosts Hosts() const { return {server_.Host(), server_.Host()}; }
  // The lookups asked, each as the GET target that asks it alone: a bulk
  // request counts once for each of its keys.
  std::vector<std::string> Requests() {
    std::vector<std::string> decoded;
    for (const testing::RecordedRequest& r : server_.Requests()) {
      if (r.method == "POST") continue;
      decoded.push_back(PercentDecodeTarget(r.target));
    }
    std::lock_guard lock(mutex_);
    decoded.insert(decoded.end(), bulk_asked_.begin(), bulk_asked_.end());
    return decoded;
  }
  // The bulk requests that came, answered or not.
  int BulkRequests() {
    int posts = 0;
    for (const testing::RecordedRequest& r : server_.Requests()) posts += r.method == "POST";
    return posts;
  }

 private:
  // What the real services answer for a key they do not know.
  static void Answer(httplib::Response& res, const std::optional<std::string>& found) {
    if (!found) res.status = 404;
    res.set_content(found.value_or("not found"), "text/plain");
  }

  // A line per key; the keys here are all well formed.
  void AnswerBulk(httplib::Response& res, const std::map<std::string, std::string>& table,
                  const std::string& prefix, const std::string& body) {
    Pause();
    std::string answer;
    for (const std::string_view line : BulkKeyLines(body)) {
      const std::string key = PercentDecodeTarget(line);
      {
        std::lock_guard lock(mutex_);
        bulk_asked_.push_back(prefix + key);
      }
      const auto it = table.find(key);
      const std::optional<std::string> found =
          it == table.end() ? std::nullopt : std::optional(it->second);
      answer += found ? BulkAnswerLine(BulkStatus::kFound, line, *found)
                      : BulkAnswerLine(BulkStatus::kUnknown, line, {});
    }
    res.set_content(answer, "text/plain");
  }

  std::optional<std::string> Lookup(const std::map<std::string, std::string>& table,
                                    const std::string& key) {
    Pause();
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
  }

  // Runs the first request's action, then waits the random delay.
  void Pause() {
    int delay_ms = 0;
    {
      std::lock_guard lock(mutex_);
      if (on_first_) std::exchange(on_first_, nullptr)();
      if (max_delay_ms_ > 0) delay_ms = std::uniform_int_distribution(0, max_delay_ms_)(random_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  }

  const std::map<std::string, std::string> ed2k_by_hash_;
  const std::map<std::string, std::string> bdhd_by_link_;
  const int max_delay_ms_;
  std::mutex mutex_;
  std::function<void()> on_first_;
  std::vector<std::string> bulk_asked_;
  std::mt19937 random_{std::random_device{}()};
  // Last, so that it stops before the tables its handlers read are gone.
  HttpTestServer server_;
};

const std::string kHashA = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kHashB = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
const std::string kHashUnknown = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
const std::string kEd2kA = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";
const std::string kEd2kB = "0123456789ABCDEF0123456789ABCDEF";
const std::string kQvodHash = "5C9F2E6A0B1D4C3E8F7A6B5C4D3E2F1A0B9C8D7E";
const std::string kQvodHash2 = "0000000000111111111122222222223333333333";

const std::string kBdhdA = "bdhd://238002442|" + kHashA + "|Velmora01.rmvb";
const std::string kQvod = "qvod://1024|" + kQvodHash + "|\xC3\xFB\xD7\xD6.rmvb|";  // 名字.rmvb
const std::string kQvodAsBdhd = "bdhd://1024|" + kHashB + "|\xC3\xFB\xD7\xD6.rmvb";
const std::string kQvodUnknown = "qvod://5|" + kQvodHash2 + "|x.avi|";
const std::string kBdhdUnknown = "bdhd://9|" + kHashUnknown + "|y.rmvb";
const std::string kBdhdShortHash = "bdhd://9|" + kHashA.substr(1) + "|z.rmvb";
const std::string kEd2kLink = "ed2k://|file|w.avi|1|" + kEd2kA + "|/";

LinkRow Row(std::string type, std::string hash, std::string link) {
  return {"", std::move(type), "name", "rmvb", "1 KB", std::move(hash), std::move(link)};
}

LinkRow Numbered(LinkRow row, int serial) {
  row[0] = std::to_string(serial);
  return row;
}

FakeServices Services(int max_delay_ms = 0) {
  return FakeServices({{kHashA, kEd2kA}, {kHashB, kEd2kB}}, {{kQvod, kQvodAsBdhd}}, max_delay_ms);
}

ConvertOptions OneAtATime() {
  ConvertOptions options;
  options.parallel = 1;
  return options;
}

// Memory controls that record every cell write and every progress shown, in order.
class RecordingControls : public MemoryControls {
 public:
  struct Write {
    int row;
    int column;
    Text text;
    bool operator==(const Write&) const = default;
  };

  void SetCell(int row, int column, const Text& text) override {
    MemoryControls::SetCell(row, column, text);
    std::function<void(int, int)> hook;
    {
      std::lock_guard lock(mutex_);
      writes_.push_back({row, column, text});
      hook = on_write_;
    }
    if (hook) hook(row, column);
  }
  // A row's outcome is recorded among the cell writes, as column -1.
  void SetRowFailure(int row, const FailedRow& failure) override {
    MemoryControls::SetRowFailure(row, failure);
    std::lock_guard lock(mutex_);
    writes_.push_back({row, -1, failure.reason});
  }
  void ShowProgress(const std::optional<ConvertProgress>& progress) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(progress);
  }
  // Runs after each cell write, on the task's thread.
  void OnWrite(std::function<void(int row, int column)> hook) {
    std::lock_guard lock(mutex_);
    on_write_ = std::move(hook);
  }
  std::vector<Write> Writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::vector<std::optional<ConvertProgress>> Progress() {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  std::mutex mutex_;
  std::vector<Write> writes_;
  std::vector<std::optional<ConvertProgress>> progress_;
  std::function<void(int, int)> on_write_;
};

// A list of every kind of row, many times over: converted, unknown to the
// service, refused without a request, and passed over.
std::vector<LinkRow> MixedRows(int rounds) {
  const std::vector<LinkRow> kinds = {
      Row("BDHD", kHashA, kBdhdA),
      Row("QVOD", kQvodHash, kQvod),
      Row("ED2K", kHashA, kEd2kLink),
      Row("BDHD", kHashUnknown, kBdhdUnknown),
      Row("QVOD", kQvodHash2, kQvodUnknown),
      Row("bdhd", kHashA, kBdhdA),
      Row("BDHD", kHashA.substr(1), kBdhdShortHash),
      Row("BDHD", kHashB, kQvodAsBdhd),
  };
  std::vector<LinkRow> rows;
  for (int i = 0; i < rounds; ++i) rows.insert(rows.end(), kinds.begin(), kinds.end());
  return rows;
}

TEST(RunConvertTest, ConvertsEveryRowInOrder) {
  FakeServices services = Services();
  MemoryControls controls;
  const std::vector<LinkRow> given = {
      Row("BDHD", kHashA, kBdhdA),
      Row("QVOD", kQvodHash, kQvod),
      Row("ED2K", kHashA, kEd2kLink),
      Row("bdhd", kHashA, kBdhdA),  // not a type the task knows
      Row("BDHD", kHashUnknown, kBdhdUnknown),
      Row("QVOD", kQvodHash2, kQvodUnknown),
      Row("BDHD", kHashA.substr(1), kBdhdShortHash),
  };
  for (const LinkRow& row : given) controls.AppendRows({row});

  RunConvert(controls, services.Hosts(), OneAtATime());

  const std::vector<LinkRow> want = {
      Numbered(Row("ED2K", kHashA, "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2kA + "|/"), 1),
      Numbered(Row("ED2K", kQvodHash,
                   "ed2k://|file|\xC3\xFB\xD7\xD6.rmvb|1024|" + kEd2kB + "|/"),  // 名字.rmvb
               2),
      Numbered(Row("ED2K", kHashA, kEd2kLink), 3),
      Numbered(Row("bdhd", kHashA, kBdhdA), 4),
      Numbered(Row("ED2K", kHashUnknown, ""), 5),
      Numbered(Row("ED2K", kQvodHash2, ""), 6),
      Numbered(Row("ED2K", kHashA.substr(1), ""), 7),
  };
  EXPECT_EQ(controls.Rows(), want);
  const std::vector<std::string> requests = {
      "/f2e?ID=" + kHashA,       "/queryfid?type=str&url=" + kQvod,        "/f2e?ID=" + kHashB,
      "/f2e?ID=" + kHashUnknown, "/queryfid?type=str&url=" + kQvodUnknown,
  };
  EXPECT_EQ(services.Requests(), requests);
  // The three rows that failed are counted, and the first one's reason given.
  const Text failed = kFailed + "3" + kRows + kNotFound + "......";
  EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{kConverted, failed, CountLine(2, 3)}));
  // Each failed row carries its own reason and the link it had; converted
  // and untouched rows none.
  const std::vector<FailedRow> failures = {
      {}, {}, {}, {}, {kBdhdUnknown, kNotFound}, {kQvodUnknown, kNotFound},
      {kBdhdShortHash, kNoHash}};
  for (std::size_t row = 0; row < failures.size(); ++row) {
    EXPECT_EQ(controls.GetRowFailure(static_cast<int>(row)), failures[row]) << "row " << row;
  }

  // A second run asks again for the failed rows only (the short hash needs
  // no request); they fail as before and keep their links.
  RunConvert(controls, services.Hosts(), OneAtATime());
  EXPECT_EQ(controls.Rows(), want);
  std::vector<std::string> again = requests;
  again.push_back("/f2e?ID=" + kHashUnknown);
  again.push_back("/queryfid?type=str&url=" + kQvodUnknown);
  EXPECT_EQ(services.Requests(), again);
  EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{kConverted, failed, CountLine(2, 3),
                                                       kConverted, failed, CountLine(0, 3)}));
  for (std::size_t row = 0; row < failures.size(); ++row) {
    EXPECT_EQ(controls.GetRowFailure(static_cast<int>(row)), failures[row]) << "row " << row;
  }
}

// A row that failed keeps the link it had, so that a later run, once the
// services answer, converts it; rows converted are not asked again, and a
// run with nothing left to ask says so.
TEST(RunConvertTest, FailedRowsAreTriedAgainFromTheLinkTheyKept) {
  testing::RawTestServer gone([](testing::RawConnection&) {});
  const std::string closed = gone.Host();
  gone.Stop();
  MemoryControls controls;
  controls.AppendRows({Row("BDHD", kHashA, kBdhdA), Row("QVOD", kQvodHash, kQvod)});

  RunConvert(controls, {closed, closed}, OneAtATime());
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(controls.GetCell(row, kTypeColumn), "ED2K") << row;
    EXPECT_EQ(controls.GetCell(row, kLinkColumn), "") << row;
  }
  EXPECT_EQ(controls.GetRowFailure(0).original_link, kBdhdA);
  EXPECT_EQ(controls.GetRowFailure(1).original_link, kQvod);

  FakeServices services = Services();
  RunConvert(controls, services.Hosts(), OneAtATime());
  EXPECT_EQ(services.Requests(), (std::vector<std::string>{"/f2e?ID=" + kHashA,
                                                           "/queryfid?type=str&url=" + kQvod,
                                                           "/f2e?ID=" + kHashB}));
  EXPECT_EQ(controls.GetCell(0, kLinkColumn),
            "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2kA + "|/");
  EXPECT_EQ(controls.GetCell(1, kLinkColumn),
            "ed2k://|file|\xC3\xFB\xD7\xD6.rmvb|1024|" + kEd2kB + "|/");
  EXPECT_EQ(controls.GetRowFailure(0), FailedRow());
  EXPECT_EQ(controls.GetRowFailure(1), FailedRow());
  EXPECT_EQ(controls.LogMessages().back(), CountLine(2, 0));

  RunConvert(controls, services.Hosts(), OneAtATime());
  EXPECT_EQ(services.Requests().size(), 3u);
  const std::vector<Text> log = controls.LogMessages();
  EXPECT_EQ((std::vector<Text>(log.end() - 2, log.end())),
            (std::vector<Text>{kConverted, kNothingToConvert}));
}

// When the services are down or silent, the failed rows are counted and the
// reason names the host; a qvod row whose query fails counts once.
TEST(RunConvertTest, ServicesDownOrSilentAreSaid) {
  testing::RawTestServer gone([](testing::RawConnection&) {});
  const std::string closed = gone.Host();
  gone.Stop();
  testing::RawTestServer silent([](testing::RawConnection& c) { c.Hold(); });
  HttpLimits quick;
  quick.stall_seconds = 1;
  struct Case {
    std::string name;
    std::string host;
    std::vector<LinkRow> rows;
    Text reason;
  };
  const std::vector<Case> cases = {
      {"nothing listens",
       closed,
       {Row("BDHD", kHashA, kBdhdA), Row("QVOD", kQvodHash, kQvod),
        Row("BDHD", kHashB, kQvodAsBdhd)},
       "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3 " + closed},  // 无法连接
      {"no answer comes",
       silent.Host(),
       {Row("QVOD", kQvodHash, kQvod)},
       "\xD3\xA6\xB4\xF0\xD6\xD0\xB6\xCF " + silent.Host()},  // 应答中断
  };
  for (const Case& c : cases) {
    MemoryControls controls;
    controls.AppendRows(c.rows);

    ConvertOptions options;
    options.limits = quick;
    // Only the verdict is asked here: a bulk request's stall shows a few
    // seconds later than a GET's (curl averages its speed over several
    // seconds, the sent body included), late enough for a slow-host notice.
    options.policy.slow_notice = std::chrono::minutes(10);
    const ConvertReport report = RunConvert(controls, {c.host, c.host}, options);

    const Text count = std::to_string(c.rows.size());
    EXPECT_EQ(report.failed, static_cast<int>(c.rows.size())) << c.name;
    EXPECT_EQ(controls.LogMessages(),
              (std::vector<Text>{kConverted, kFailed + count + kRows + c.reason + "......",
                                 CountLine(0, static_cast<int>(c.rows.size()))}))
        << c.name;
    for (int row = 0; row < controls.RowCount(); ++row) {
      EXPECT_EQ(controls.GetCell(row, 1), "ED2K") << c.name;
      EXPECT_EQ(controls.GetCell(row, 6), "") << c.name;
      EXPECT_EQ(controls.RowFailure(row), c.reason) << c.name << " row " << row;
    }
  }
}

// A host that never answers: the log says which host it waits for while it
// waits, then every row fails once its lookup's deadline has passed, with a
// reason that says it timed out and names the host. The CLI is told the
// waiting line as it is logged.
TEST(RunConvertTest, ASilentHostIsSaidWhileItWaits) {
  testing::RawTestServer silent([](testing::RawConnection& c) { c.Hold(); });
  MemoryControls controls;
  std::vector<LinkRow> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(Row("BDHD", kHashA, kBdhdA));
  controls.AppendRows(rows);
  ConvertOptions options;
  options.limits = LookupLimits(2);
  options.policy.slow_notice = std::chrono::milliseconds(200);
  std::vector<Text> told;
  options.notice = [&told](const Text& line) { told.push_back(line); };

  const ConvertReport report = RunConvert(controls, {silent.Host(), silent.Host()}, options);

  const Text waiting = "\xD5\xFD\xD4\xDA\xB5\xC8\xB4\xFD\xB7\xFE\xCE\xF1\xD3\xA6\xB4\xF0 " +  // 正在等待服务应答
                       silent.Host() + "......";
  const Text reason = "\xD3\xA6\xB4\xF0\xB3\xAC\xCA\xB1 " + silent.Host();  // 应答超时
  EXPECT_EQ(report.failed, 20);
  EXPECT_EQ(controls.LogMessages(),
            (std::vector<Text>{waiting, kConverted, kFailed + "20" + kRows + reason + "......",
                               CountLine(0, 20)}));
  EXPECT_EQ(told, std::vector<Text>{waiting});
  for (int row = 0; row < controls.RowCount(); ++row) {
    EXPECT_EQ(controls.RowFailure(row), reason) << "row " << row;
  }
}

TEST(RunConvertTest, EmptyListWritesTheEndLine) {
  FakeServices services = Services();
  MemoryControls controls;
  RunConvert(controls, services.Hosts());
  EXPECT_TRUE(services.Requests().empty());
  EXPECT_TRUE(controls.Rows().empty());
  // Nothing to convert, and where rows come from.
  EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{kConverted, kEmptyList}));
}

TEST(RunConvertTest, ListChangesWhileRunning) {
  const LinkRow added = Row("BDHD", kHashA, kBdhdA);
  struct Case {
    std::string name;
    std::function<void(MemoryControls&)> change;  // at the first request
    std::vector<LinkRow> want_rows;
    size_t want_requests;
  };
  const std::vector<Case> cases = {
      {"cleared", [](MemoryControls& c) { c.ClearRows(); }, {}, 1},
      {"row appended is not visited",
       [&](MemoryControls& c) { c.AppendRows({added}); },
       {Numbered(Row("ED2K", kHashA, "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2kA + "|/"), 1),
        Numbered(Row("ED2K", kHashA, "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2kA + "|/"), 2),
        Numbered(added, 3)},
       2},
  };
  for (const Case& c : cases) {
    FakeServices services = Services();
    MemoryControls controls;
    controls.AppendRows({Row("BDHD", kHashA, kBdhdA), Row("BDHD", kHashA, kBdhdA)});
    services.OnFirstRequest([&] { c.change(controls); });

    RunConvert(controls, services.Hosts(), OneAtATime());

    EXPECT_EQ(controls.Rows(), c.want_rows) << c.name;
    EXPECT_EQ(services.Requests().size(), c.want_requests) << c.name;
    EXPECT_EQ(controls.LogMessages(),
              (std::vector<Text>{kConverted, CountLine(static_cast<int>(c.want_requests), 0)}))
        << c.name;
    // Every row left converted, or not visited: none is marked failed.
    for (int row = 0; row < controls.RowCount(); ++row) {
      EXPECT_EQ(controls.RowFailure(row), "") << c.name << " row " << row;
    }
  }
}

// Requests run ahead and their answers come back in any order, yet the list
// changes as if the rows were converted one by one: the same cell writes in
// the same order, the same rows and the same log, with each row written only
// after every row above it. That holds for lookups in bulk, whose batches come
// back shuffled, and for services that speak GET only, which are asked one
// bulk request and then one key a GET.
TEST(RunConvertTest, RunningAheadChangesTheListAsOneAtATimeDoes) {
  const std::vector<LinkRow> given = MixedRows(12);
  const int total = static_cast<int>(given.size());
  struct Run {
    std::vector<LinkRow> rows;
    std::vector<RecordingControls::Write> writes;
    std::vector<Text> log;
    std::multiset<std::string> requests;
    int bulk_requests = 0;
  };
  const auto run = [&](FakeServices& services, int parallel) {
    RecordingControls controls;
    controls.AppendRows(given);
    const size_t asked_before = services.Requests().size();
    const int bulk_before = services.BulkRequests();
    ConvertOptions options;
    options.parallel = parallel;
    RunConvert(controls, services.Hosts(), options);
    const std::vector<std::string> all = services.Requests();
    // Every run shows its progress from none to all, rows done never going
    // back, and clears it at the end.
    const auto progress = controls.Progress();
    EXPECT_EQ(progress.front(), (ConvertProgress{0, total, 0})) << parallel;
    EXPECT_EQ(progress.back(), std::nullopt) << parallel;
    EXPECT_EQ(progress[progress.size() - 2], (ConvertProgress{total, total, 12 * 3})) << parallel;
    for (size_t i = 1; i + 1 < progress.size(); ++i) {
      EXPECT_LE(progress[i - 1]->done, progress[i]->done) << parallel;
    }
    return Run{controls.Rows(), controls.Writes(), controls.LogMessages(),
               std::multiset<std::string>(all.begin() + static_cast<long>(asked_before), all.end()),
               services.BulkRequests() - bulk_before};
  };
  Run one;
  for (const Speaks speaks : {Speaks::kBulk, Speaks::kGetOnly}) {
    const char* name = speaks == Speaks::kBulk ? "bulk" : "GET only";
    FakeServices services({{kHashA, kEd2kA}, {kHashB, kEd2kB}}, {{kQvod, kQvodAsBdhd}}, 8, speaks);
    one = run(services, 1);
    EXPECT_EQ(one.bulk_requests, 0) << name;
    for (const int parallel : {8, 3}) {
      const Run ahead = run(services, parallel);
      EXPECT_EQ(ahead.rows, one.rows) << name << " " << parallel;
      EXPECT_EQ(ahead.writes, one.writes) << name << " " << parallel;
      EXPECT_EQ(ahead.log, one.log) << name << " " << parallel;
      EXPECT_EQ(ahead.requests, one.requests) << name << " " << parallel;
      if (speaks == Speaks::kBulk) {
        EXPECT_GT(ahead.bulk_requests, 1) << name << " " << parallel;
      } else {
        EXPECT_EQ(ahead.bulk_requests, 1) << name << " " << parallel;
      }
    }
  }
  // Rows top to bottom, a qvod row's two stages in turn: type, link, type,
  // link, then the row's outcome.
  ASSERT_EQ(one.writes.size(), 12u * (2 * (1 + 2 + 1 + 2 + 1 + 1) + 6));
  EXPECT_EQ(one.writes[2], (RecordingControls::Write{0, -1, ""}));
  EXPECT_EQ(one.writes[3], (RecordingControls::Write{1, 1, "BDHD"}));
  EXPECT_EQ(one.writes[4], (RecordingControls::Write{1, 6, kQvodAsBdhd}));
  EXPECT_EQ(one.writes[5], (RecordingControls::Write{1, 1, "ED2K"}));
  for (size_t i = 1; i < one.writes.size(); ++i) {
    EXPECT_LE(one.writes[i - 1].row, one.writes[i].row) << i;
  }
}

// A stop drops the requests in flight: the rows written are those above the
// stop, each whole, and the rows below keep their type and link for a later
// run. A stop that comes while an answer has stalled midway ends the wait for
// that answer, which is held far longer than any run takes.
TEST(RunConvertTest, StopLeavesTheRowsNotWrittenAsTheyWere) {
  linkmill::testing::Signal release;
  // Raised by the held answer once it has begun, in the case that stops there.
  std::atomic<StopSignal*> stop_in_answer{nullptr};
  // Each case's stop, kept until the server has ended: its held answer raises
  // one from the server's thread, which may still be inside Raise when the
  // run it stopped has returned.
  std::deque<StopSignal> stops;
  HttpTestServer service;
  // Row 2 and below get the head of their answer and a part of its body, then
  // nothing more while the task runs.
  service.Get("/f2e", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("ID") != kHashB) {
      res.set_content(kEd2kA, "text/plain");
      return;
    }
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write(kEd2kA.data(), 8);
      if (StopSignal* stop = stop_in_answer.exchange(nullptr)) stop->Raise();
      EXPECT_TRUE(release.Wait()) << "a run waited for the held answer past its stop";
      sink.write(kEd2kA.data() + 8, kEd2kA.size() - 8);
      sink.done();
      return true;
    });
  });
  service.Start();
  const LinkRow held = Row("BDHD", kHashB, kQvodAsBdhd);
  const std::vector<LinkRow> given = {Row("BDHD", kHashA, kBdhdA), Row("BDHD", kHashA, kBdhdA),
                                      held, held, held};
  struct Case {
    std::string name;
    int parallel;
    bool in_answer;  // stopped by the held answer, else as row 1 is written
  };
  // The stop in an answer comes first: a held request of an earlier case that
  // reached the server late would raise it before row 1 is written.
  const std::vector<Case> cases = {
      {"stopped while row 2's answer stalls midway", 1, true},
      {"stopped as row 1 is written, one at a time", 1, false},
      {"stopped as row 1 is written, eight at a time", 8, false},
  };
  for (const Case& c : cases) {
    RecordingControls controls;
    controls.AppendRows(given);
    StopSignal& stop = stops.emplace_back();
    if (c.in_answer) {
      stop_in_answer = &stop;
    } else {
      controls.OnWrite([&](int row, int column) {
        if (row == 1 && column == kLinkColumn) stop.Raise();
      });
    }
    ConvertOptions options;
    options.parallel = c.parallel;
    options.stop = &stop;

    const ConvertReport report = RunConvert(controls, {service.Host(), service.Host()}, options);
    stop_in_answer = nullptr;

    EXPECT_TRUE(report.stopped) << c.name;
    EXPECT_EQ(report.done, 2) << c.name;
    const std::vector<LinkRow> rows = controls.Rows();
    const Text converted = "ed2k://|file|Velmora01.rmvb|238002442|" + kEd2kA + "|/";
    EXPECT_EQ(rows[0][6], converted) << c.name;
    EXPECT_EQ(rows[1][6], converted) << c.name;
    for (int row = 2; row < 5; ++row) {
      EXPECT_EQ(rows[row], Numbered(given[row], row + 1)) << c.name << ", row " << row;
    }
    const Text stopped = "\xD7\xAA\xBB\xBB\xD2\xD1\xCD\xA3\xD6\xB9......";  // 转换已停止......
    // How far it got, and no end line: the run did not go through the list.
    const Text done_and_left =  // 已完成2条，剩余3条未转换......
        "\xD2\xD1\xCD\xEA\xB3\xC9" "2" "\xCC\xF5\xA3\xAC\xCA\xA3\xD3\xE0" "3"
        "\xCC\xF5\xCE\xB4\xD7\xAA\xBB\xBB......";
    EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{stopped, done_and_left})) << c.name;
  }
  release.Set();
}

// After a stop, rows the run passed over (converted by an earlier run) count
// neither as done nor as remaining; rows below the stop that still want a
// link count as remaining, whether the run had asked for them or not.
TEST(RunConvertTest, StopCountsOnlyTheRowsItConvertedOrFailed) {
  linkmill::testing::Signal release;
  HttpTestServer service;
  service.Get("/f2e", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("ID") == kHashB) {
      EXPECT_TRUE(release.Wait()) << "the test never released the held answer";
    }
    res.set_content(kEd2kA, "text/plain");
  });
  service.Start();
  const LinkRow converted = Row("ED2K", kHashA, kEd2kLink);
  const LinkRow held = Row("BDHD", kHashB, kQvodAsBdhd);
  const std::vector<LinkRow> given = {converted, Row("BDHD", kHashA, kBdhdA), converted, held,
                                      held};
  // 已完成1条，剩余2条未转换......
  const Text done_and_left =
      "\xD2\xD1\xCD\xEA\xB3\xC9" "1" "\xCC\xF5\xA3\xAC\xCA\xA3\xD3\xE0" "2"
      "\xCC\xF5\xCE\xB4\xD7\xAA\xBB\xBB......";
  // One at a time, the rows below the stop are not read before it; eight at
  // a time, the held rows are in flight when it comes.
  for (const int parallel : {1, 8}) {
    RecordingControls controls;
    controls.AppendRows(given);
    StopSignal stop;
    controls.OnWrite([&](int row, int column) {
      if (row == 1 && column == kLinkColumn) stop.Raise();
    });
    ConvertOptions options;
    options.parallel = parallel;
    options.stop = &stop;
    const ConvertReport report = RunConvert(controls, {service.Host(), service.Host()}, options);
    EXPECT_TRUE(report.stopped) << parallel;
    const std::vector<Text> log = controls.LogMessages();
    ASSERT_EQ(log.size(), 2u) << parallel;
    EXPECT_EQ(log[1], done_and_left) << parallel;
  }
  release.Set();
}

// A stop raised before the task starts (a conversion queued behind a stopped
// one) touches no row and makes no request.
TEST(RunConvertTest, StoppedBeforeItStarts) {
  FakeServices services = Services();
  MemoryControls controls;
  controls.AppendRows({Row("BDHD", kHashA, kBdhdA)});
  StopSignal stop;
  stop.Raise();
  ConvertOptions options;
  options.stop = &stop;
  const ConvertReport report = RunConvert(controls, services.Hosts(), options);
  EXPECT_TRUE(report.stopped);
  EXPECT_TRUE(services.Requests().empty());
  EXPECT_EQ(controls.Rows(), (std::vector<LinkRow>{Numbered(Row("BDHD", kHashA, kBdhdA), 1)}));
  EXPECT_EQ(controls.LogMessages().size(), 2u);
}

// Results come in any order; the writes go out top to bottom, each row's
// stages in turn, and a row's first stage may be written before its second
// is known.
TEST(RowWritesTest, HandsOutTopToBottom) {
  RowWrites writes;
  writes.Add(2);  // a qvod row
  writes.Add(0);  // passed over
  writes.Add(1);  // a bdhd row
  writes.Add(1);
  const auto rows_of = [](const std::vector<StageWrite>& out) {
    std::vector<std::pair<int, std::string>> got;
    for (const StageWrite& w : out) got.emplace_back(w.row, std::string(w.type));
    return got;
  };
  using Got = std::vector<std::pair<int, std::string>>;
  writes.Put({3, "ED2K", "d", {}});
  writes.Put({2, "ED2K", "c", {}});
  EXPECT_EQ(rows_of(writes.Take()), Got{});
  EXPECT_EQ(writes.done(), 0);
  writes.Put({0, "BDHD", "a", {}});
  EXPECT_EQ(rows_of(writes.Take()), (Got{{0, "BDHD"}}));
  EXPECT_EQ(writes.done(), 0);
  writes.Put({0, "ED2K", "b", {}});
  EXPECT_EQ(rows_of(writes.Take()), (Got{{0, "ED2K"}, {2, "ED2K"}, {3, "ED2K"}}));
  EXPECT_EQ(writes.done(), 4);
  EXPECT_EQ(rows_of(writes.Take()), Got{});
}

}  // namespace
}  // namespace linkmill
