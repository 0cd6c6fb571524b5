// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/page_analysis_task.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/gzip.h"
#include "support/http_test_server.h"
#include "support/test_ca.h"
#include "tasks/filter_task.h"
#include "tasks/memory_controls.h"

namespace linkmill {
namespace {

using testing::HttpTestServer;

// Logged once for each text handed to the starter: once when the page itself passes, and once per
// passing script during deep analysis.
const Text kAnalysed = "\xB7\xD6\xCE\xF6\xCD\xEA\xB1\xCF!!......";  // 分析完毕!!......
// The tests expect this line first whenever the page itself yields no text for a filter task,
// including when the page cannot be fetched or the input is not a web address.
const Text kDeepAnalysis = "\xC9\xEE\xB6\xC8\xB7\xD6\xCE\xF6\xD6\xD0......";  // 深度分析中......
// Closes the log when no script passes either; the input box then keeps the address.
const Text kFoundNothing =
    "\xC9\xEE\xB6\xC8\xB7\xD6\xCE\xF6\xCD\xEA\xB1\xCF\xA3\xAC\xCE\xB4\xD5\xD2\xB5\xBD\xB5\xD8\xD6"
    "\xB7"
    "......";  // 深度分析完毕，未找到地址......
// The logged line is this prefix, then the reason, then "......", while RunPageAnalysis returns
// the reason alone.
const Text kUnreachable =
    "\xCE\xDE\xB7\xA8\xBB\xF1\xC8\xA1\xD2\xB3\xC3\xE6\xA3\xBA";  // 无法获取页面：

// The trailing space separates it from the address, which follows exactly as typed, capitals
// included.
const Text kNotWebAddress = "\xB2\xBB\xCA\xC7\xCD\xF8\xD2\xB3\xB5\xD8\xD6\xB7 ";  // 不是网页地址
// 32 hex digits for bdhd links and 40 for qvod links; the deep-analysis cases drop one digit to
// get a 31-digit hash that must not pass.
const std::string kHash32 = "016E2D91F30162F17D6AE5B19F19F09C";
const std::string kHash40 = "5C9F2E6A0B1D4C3E8F7A6B5C4D3E2F1A0B9C8D7E";

// A web site of fixed pages; any other path answers 404 with an empty body.
class Site {
 public:
  // The handler captures this and reads pages_ from the server's side, so pages_ is filled in the
  // initializer before the handler is registered and the server started.
  explicit Site(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    // [\s\S]* matches every path, even one holding line breaks, which "." would not; a single
    // route therefore serves every request.
    server_.Get(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) {
      // req.path is the decoded path, so the key "/page\r\nsecond line" answers a request whose
      // target is "/page%0D%0Asecond%20line".
      const auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/html");
    });
    server_.Start();
  }
  std::string Url(std::string_view path) const { return server_.Url(path); }
  // Request targets as the server received them, escapes kept, in arrival order; the tests compare
  // whole lists, so every extra fetch shows.
  std::vector<std::string> Targets() { return server_.Targets(); }

 private:
  // Const, so nothing writes the map after construction while the handler reads it.
  const std::map<std::string, std::string> pages_;
  // Declared after pages_ and so destroyed before it, while the map the handler reads still
  // exists.
  HttpTestServer server_;
};

// Keeps the texts the analysis hands to filter tasks, to count and filter them later.
struct RecordingStarter {
  std::vector<Text> texts;
  // The starter holds this, so the RecordingStarter must outlive the analysis call; texts are only
  // stored, and no filter runs until a test calls RunFilter itself.
  TextFilterStarter Starter() {
    return [this](Text t) { texts.push_back(std::move(t)); };
  }
};

// A page whose own text passes needs no deep analysis: only "/page" is fetched, one text is handed
// on, and the box receives the page text.
TEST(RunPageAnalysisTest, PageItselfCarriesHashes) {
  struct Case {
    std::string name;
    std::string page;
    std::string want_input;  // the page as text
  };
  // The last case builds its tail with an explicit length of 5 so the zero byte stays in the
  // std::string; the expected box text stops just before it.
  const std::vector<Case> cases = {
      {"bdhd hash between bars", "<p>bdhd://238002442|" + kHash32 + "|a.rmvb</p>", ""},
      {"qvod hash between bars", "qvod://1|" + kHash40 + "|b.rmvb|", ""},
      {"bdhd hash between escaped bars", "bdhd%3A//1%7C" + kHash32 + "%7Ca.rmvb", ""},
      {"qvod hash between lower-case escaped bars", "qvod%3a//1%7c" + kHash40 + "%7cb.rmvb", ""},
      {"text ends at a zero byte", "x|" + kHash32 + "|y" + std::string("\0tail", 5),
       "x|" + kHash32 + "|y"},
  };
  for (const Case& c : cases) {
    // A fresh Site per case keeps Targets to that case's own requests.
    Site site({{"/page", c.page}});
    MemoryControls controls(site.Url("/page"));
    RecordingStarter starter;

    RunPageAnalysis(controls, starter.Starter());

    EXPECT_EQ(controls.LogMessages(), std::vector<Text>{kAnalysed}) << c.name;
    EXPECT_EQ(controls.ReadInput(), c.want_input.empty() ? c.page : c.want_input) << c.name;
    EXPECT_EQ(starter.texts.size(), 1u) << c.name;
    EXPECT_EQ(site.Targets(), std::vector<std::string>{"/page"}) << c.name;
  }
}

TEST(RunPageAnalysisTest, StartedTaskFiltersTheText) {
  const std::string link = "bdhd://238002442|" + kHash32 + "|Velmora01.rmvb";
  Site site({{"/page", "<a>\r\n" + link + "\r\n</a>"}});
  MemoryControls controls(site.Url("/page"));
  RecordingStarter starter;

  RunPageAnalysis(controls, starter.Starter());
  ASSERT_EQ(starter.texts.size(), 1u);
  LatestOnly filters;
  // The third argument is a text that is not the box's own, so the filter works on it directly, as
  // a filter started by the analysis would.
  RunFilter(controls, filters.Begin(), starter.texts[0]);

  const std::vector<LinkRow> rows = controls.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "BDHD");
  // Column 6 holds the whole link as it stood in the page, without the CRLF around it.
  EXPECT_EQ(rows[0][6], link);
}

// In the first case the page's first bar pair encloses "word", not a hash, so the page fails even
// though a good link follows; no scripts are listed, so nothing is found.
TEST(RunPageAnalysisTest, DeepAnalysis) {
  const std::string passing_one = "var a = 'bdhd://1|" + kHash32 + "|one.rmvb';";
  const std::string passing_two = "var b = 'qvod://2|" + kHash40 + "|two.rmvb|';";
  struct Case {
    std::string name;
    std::string page;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> want_targets;  // after "/page"
    std::vector<Text> want_log;
    std::string want_input;  // empty: the address stays
    size_t want_tasks;
  };
  // In the script-list case, SRC in capitals is still read, "/d.json" is fetched while "/f.JS" is
  // not, and "c.js", the absolute address and "/e.png" are skipped.
  const std::vector<Case> cases = {
      {"first bars enclose a word",
       "a |word| b bdhd://1|" + kHash32 + "|n.rmvb",
       {},
       {},
       {kDeepAnalysis, kFoundNothing},
       "",
       0},
      {"hash one byte short",
       "bdhd://1|" + kHash32.substr(1) + "|n.rmvb",
       {},
       {},
       {kDeepAnalysis, kFoundNothing},
       "",
       0},
      {"only slash-led .js values are fetched, in order",
       R"(<script SRC="/a.js"></script><script src="http://other.invalid/b.js"></script>)"
       R"(<script src="c.js"></script><img src="/e.png"><script src="/d.json"></script>)"
       R"(<script src="/f.JS"></script>)",
       {{"/a.js", "var a = 1;"}, {"/d.json", "{}"}},
       {"/a.js", "/d.json"},
       {kDeepAnalysis, kFoundNothing},
       "",
       0},
      {"every passing script is filtered",
       R"(src="/one.js" src="/none.js" src="/two.js")",
       {{"/one.js", passing_one}, {"/none.js", "var n;"}, {"/two.js", passing_two}},
       {"/one.js", "/none.js", "/two.js"},
       {kDeepAnalysis, kAnalysed, kAnalysed},
       passing_two,
       2},
      {"same script twice is fetched twice",
       R"(src="/a.js" src="/a.js")",
       {{"/a.js", "var a = 1;"}},
       {"/a.js", "/a.js"},
       {kDeepAnalysis, kFoundNothing},
       "",
       0},
      {"scripts are not searched for scripts",
       R"(src="/a.js")",
       {{"/a.js", R"(src="/b.js")"}, {"/b.js", passing_one}},
       {"/a.js"},
       {kDeepAnalysis, kFoundNothing},
       "",
       0},
  };
  for (const Case& c : cases) {
    // "/page" is added after the scripts, so a script keyed "/page" would be replaced by the page.
    std::map<std::string, std::string> pages = c.scripts;
    pages["/page"] = c.page;
    Site site(pages);
    const std::string address = site.Url("/page");
    MemoryControls controls(address);
    RecordingStarter starter;

    RunPageAnalysis(controls, starter.Starter());

    // The page is always the first target, so each case lists only the script fetches after it.
    std::vector<std::string> want_targets = {"/page"};
    want_targets.insert(want_targets.end(), c.want_targets.begin(), c.want_targets.end());
    EXPECT_EQ(site.Targets(), want_targets) << c.name;
    EXPECT_EQ(controls.LogMessages(), c.want_log) << c.name;
    // With two passing scripts the box ends with the last one handed on, passing_two.
    EXPECT_EQ(controls.ReadInput(), c.want_input.empty() ? address : c.want_input) << c.name;
    EXPECT_EQ(starter.texts.size(), c.want_tasks) << c.name;
  }
}

// A single Site serves every case, so targets accumulate; before marks where this case's requests
// begin.
TEST(RunPageAnalysisTest, AddressEdges) {
  const std::string passing = "bdhd://1|" + kHash32 + "|n.rmvb";
  Site site({{"/", R"(<script src="/a.js"></script>)"},
             {"/a.js", passing},
             {"/page\r\nsecond line", passing}});
  struct Case {
    std::string name;
    std::string input_after_host;
    std::vector<std::string> want_targets;
    std::vector<Text> want_log;
  };
  const std::vector<Case> cases = {
      // No "/" after the host: no host to build script addresses on.
      {"no slash after the host", "", {"/"}, {kDeepAnalysis, kFoundNothing}},
      {"second line is part of the address",
       "/page\r\nsecond line",
       {"/page%0D%0Asecond%20line"},
       {kAnalysed}},
  };
  const std::string root = site.Url("");
  for (const Case& c : cases) {
    const size_t before = site.Targets().size();
    MemoryControls controls(root + c.input_after_host);
    RecordingStarter starter;

    RunPageAnalysis(controls, starter.Starter());

    const std::vector<std::string> targets = site.Targets();
    // The cast turns the size_t count into a signed number for iterator arithmetic.
    EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(before), targets.end()),
              c.want_targets)
        << c.name;
    EXPECT_EQ(controls.LogMessages(), c.want_log) << c.name;
  }
}

// A page that cannot be fetched says why, after the deep analysis line, and
// the analysis ends there.
TEST(RunPageAnalysisTest, PageThatCannotBeFetchedSaysWhy) {
  // The server is destroyed at the end of the block, and the cases then expect nothing to listen
  // on its port.
  std::string gone_host;
  {
    Site gone({});
    gone_host = gone.Url("").substr(7);
  }
  Site site(std::map<std::string, std::string>{{"/script.html", "<p></p>"}});
  const std::string host = site.Url("").substr(7);
  struct Case {
    std::string name;
    std::string address;
    Text reason;
  };
  const std::vector<Case> cases = {
      {"nothing listens", "http://" + gone_host + "/page",
       "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3 " + gone_host},  // 无法连接
      // The page the server had no answer for, its query and fragment left out.
      {"no such page", "http://" + host + "/missing?a=1#b",
       "\xB7\xFE\xCE\xF1\xC6\xF7\xD3\xA6\xB4\xF0 HTTP 404 " + host + "/missing"},  // 服务器应答
      {"no path at all", "http://" + gone_host, "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3 " + gone_host},
      {"https where nothing listens", "https://" + gone_host + "/page",
       "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3 " + gone_host},
      {"a server that speaks no TLS", "https://" + host + "/page",
       "\xB0\xB2\xC8\xAB\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC " + host},  // 安全连接失败
      // Files on this machine are not fetched.
      {"a path", "/tmp/page.html", kNotWebAddress + "/tmp/page.html"},
      {"a relative path", "./page.html", kNotWebAddress + "./page.html"},
      {"a file address", "file:///tmp/page.html", kNotWebAddress + "file:///tmp/page.html"},
      {"a file address in capitals", "FILE:///tmp/page.html",
       kNotWebAddress + "FILE:///tmp/page.html"},
      {"another scheme", "ftp://" + host + "/page",
       "\xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xB5\xD8\xD6\xB7 ftp://" + host + "/page"},  // 不支持的地址
  };
  for (const Case& c : cases) {
    MemoryControls controls(c.address);
    RecordingStarter starter;

    // The returned reason is empty on success, as the Https test expects, and names the failure
    // otherwise.
    EXPECT_EQ(RunPageAnalysis(controls, starter.Starter()), c.reason) << c.name;

    EXPECT_EQ(controls.LogMessages(),
              (std::vector<Text>{kDeepAnalysis, kUnreachable + c.reason + "......"}))
        << c.name;
    // A failed analysis leaves the box holding the address and hands nothing on.
    EXPECT_EQ(controls.ReadInput(), c.address) << c.name;
    EXPECT_TRUE(starter.texts.empty()) << c.name;
  }
}

// 功夫熊猫 in the encodings the pages are written in.
const std::string kNameGbk = "\xB9\xA6\xB7\xF2\xD0\xDC\xC3\xA8";
// The same four characters take 12 bytes in UTF-8 and 8 in GBK.
const std::string kNameUtf8 = "\xE5\x8A\x9F\xE5\xA4\xAB\xE7\x86\x8A\xE7\x8C\xAB";

// A page or script served with a Content-Type, coded with gzip or not.
struct Served {
  std::string body;
  std::string content_type;
  // When set, the body is served gzip-coded and content_type is not used.
  bool gzip = false;
};

// A web site whose pages each carry their own Content-Type.
class TypedSite {
 public:
  // A non-null tls makes the server speak HTTPS with those files; otherwise it serves plain HTTP.
  explicit TypedSite(std::map<std::string, Served> pages, const testing::TlsFiles* tls = nullptr)
      : pages_(std::move(pages)),
        server_(tls != nullptr ? HttpTestServer(*tls) : HttpTestServer()) {
    server_.Get(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) {
      const auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      const Served& page = it->second;
      if (page.gzip) {
        // A type the server library does not compress once more.
        res.set_header("Content-Encoding", "gzip");
        // application/octet-stream carries no charset, so the gzip case has to declare UTF-8 in
        // its meta tag.
        res.set_content(testing::Gzip(page.body), "application/octet-stream");
      } else {
        res.set_content(page.body, page.content_type);
      }
    });
    server_.Start();
  }
  std::string Url(std::string_view path) const { return server_.Url(path); }
  std::string Host() const { return server_.Host(); }
  std::vector<std::string> Targets() { return server_.Targets(); }

 private:
  const std::map<std::string, Served> pages_;
  HttpTestServer server_;
};

// Each page, and each script, is read in its own character set and reaches
// the link test and the input box as GBK; a GBK page stays byte for byte.
TEST(RunPageAnalysisTest, EachPageInItsOwnCharacterSet) {
  const std::string link_utf8 = "bdhd://1|" + kHash32 + "|" + kNameUtf8 + ".rmvb";
  const std::string link_gbk = "bdhd://1|" + kHash32 + "|" + kNameGbk + ".rmvb";
  const std::string meta = R"(<meta charset="utf-8">)";
  const std::string gb2312_meta =
      R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312">)";
  // 功夫 in UTF-16, little end first, and a link's bars.
  std::string utf16;
  // The range is a std::string, so no terminating zero is included; each character followed by a
  // zero byte makes UTF-16 code units, little end first.
  for (const char c : "|" + kHash32 + "|") utf16 += std::string{c, '\0'};
  // FF FE marks little-end-first UTF-16; the explicit length of 4 keeps the two code units whole.
  utf16 = "\xFF\xFE" + utf16 + std::string("\x9F\x52\x2B\x59", 4);
  const std::string hash_bars_gbk = "|" + kHash32 + "|\xB9\xA6\xB7\xF2";
  const std::string script_page = meta + R"(<script src="/a.js"></script>)";
  struct Case {
    std::string name;
    std::map<std::string, Served> pages;  // "/page" and its scripts
    std::string want_input;
  };
  // Declared GBK, GB2312 and GB18030 pages come back byte for byte, meta tags included; a header
  // charset wins over a meta tag.
  const std::vector<Case> cases = {
      {"UTF-8 by meta", {{"/page", {meta + link_utf8, "text/html"}}}, meta + link_gbk},
      {"UTF-8 by header", {{"/page", {link_utf8, "text/html; charset=utf-8"}}}, link_gbk},
      {"UTF-8 by byte order mark",
       {{"/page", {"\xEF\xBB\xBF" + link_utf8, "text/html"}}},
       link_gbk},
      {"header over meta",
       {{"/page", {meta + link_gbk, "text/html; charset=GBK"}}},
       meta + link_gbk},
      {"GBK undeclared, as it is", {{"/page", {link_gbk, "text/html"}}}, link_gbk},
      {"GB2312 declared, as it is",
       {{"/page", {gb2312_meta + link_gbk, "text/html"}}},
       gb2312_meta + link_gbk},
      {"gb18030 declared, as it is",
       {{"/page", {link_gbk, "text/html; charset=gb18030"}}},
       link_gbk},
      {"gzip-coded UTF-8", {{"/page", {meta + link_utf8, "", true}}}, meta + link_gbk},
      {"UTF-16 with a byte order mark", {{"/page", {utf16, "text/html"}}}, hash_bars_gbk},
      {"a script in the page's UTF-8",
       {{"/page", {script_page, "text/html"}}, {"/a.js", {link_utf8, "text/javascript"}}},
       link_gbk},
      {"a script in its own GBK on a UTF-8 page",
       {{"/page", {script_page, "text/html"}},
        {"/a.js", {link_gbk, "text/javascript; charset=gbk"}}},
       link_gbk},
      {"a script in its own UTF-8 on a GBK page",
       {{"/page", {R"(<script src="/a.js"></script>)", "text/html"}},
        {"/a.js", {link_utf8, "application/javascript; charset=utf-8"}}},
       link_gbk},
  };
  for (const Case& c : cases) {
    TypedSite site(c.pages);
    MemoryControls controls(site.Url("/page"));
    RecordingStarter starter;

    RunPageAnalysis(controls, starter.Starter());

    EXPECT_EQ(controls.ReadInput(), c.want_input) << c.name;
    ASSERT_EQ(starter.texts.size(), 1u) << c.name;
    LatestOnly filters;
    RunFilter(controls, filters.Begin(), starter.texts[0]);
    // Only cases whose expected text holds a full link are checked for the row.
    if (c.want_input.find("bdhd://") != std::string::npos) {
      ASSERT_EQ(controls.Rows().size(), 1u) << c.name;
      EXPECT_EQ(controls.Rows()[0][2], kNameGbk + ".rmvb") << c.name;
    }
  }
}

// An https page, its scripts fetched with its own scheme, its certificate
// checked against the file CURL_CA_BUNDLE names; one that fails the check
// says so, naming the host.
TEST(RunPageAnalysisTest, Https) {
  testing::TestCa ca;
  ASSERT_TRUE(ca.ok()) << "openssl could not make the test certificates";
  // The certificate check reads the CA file from this variable; it is cleared at the end of the
  // test.
  setenv("CURL_CA_BUNDLE", ca.CaFile().c_str(), 1);
  const std::map<std::string, Served> pages = {
      {"/page", {R"(<script src="/a.js"></script>)", "text/html"}},
      {"/a.js", {"var a = 'bdhd://1|" + kHash32 + "|a.rmvb';", "text/javascript"}}};
  // The file sets are kept in locals because TypedSite takes them by pointer.
  const testing::TlsFiles trusted_files = ca.Signed();
  TypedSite trusted(pages, &trusted_files);
  const testing::TlsFiles self_signed_files = ca.SelfSigned();
  TypedSite self_signed(pages, &self_signed_files);

  MemoryControls controls(trusted.Url("/page"));
  RecordingStarter starter;
  EXPECT_EQ(RunPageAnalysis(controls, starter.Starter()), "");
  // The script is fetched from the same https server, "/a.js" after "/page".
  EXPECT_EQ(trusted.Targets(), (std::vector<std::string>{"/page", "/a.js"}));
  EXPECT_EQ(controls.LogMessages(), (std::vector<Text>{kDeepAnalysis, kAnalysed}));
  EXPECT_EQ(starter.texts.size(), 1u);

  MemoryControls refused(self_signed.Url("/page"));
  // The reason names the host from Host(), the same text that follows the prefix in the log.
  const Text reason = "\xD6\xA4\xCA\xE9\xD1\xE9\xD6\xA4\xCA\xA7\xB0\xDC " +  // 证书验证失败
                      self_signed.Host();
  EXPECT_EQ(RunPageAnalysis(refused, starter.Starter()), reason);
  EXPECT_EQ(refused.LogMessages(),
            (std::vector<Text>{kDeepAnalysis, kUnreachable + reason + "......"}));
  unsetenv("CURL_CA_BUNDLE");
}

}  // namespace
}  // namespace linkmill
