// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-cli as a script runs it: its exit status and what it says on
// standard error, with the lookup services as local test servers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "links/sample_input.h"
#include "services/temp_dir.h"
#include "support/child_process.h"
#include "support/http_test_server.h"
#include "support/raw_test_server.h"
#include "support/waiting.h"

namespace linkmill {
namespace {

using services::testing::ReadWhole;
using testing::Finished;
using testing::HttpTestServer;
using testing::RunProgram;

const std::string kProgram = LINKMILL_CLI_PROGRAM;
const std::string kBdhd = "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|a.rmvb";
const std::string kQvod = "qvod://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA618E4421|b.rmvb";
const std::string kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";

// A port on 127.0.0.1 that refuses connections: bound, so nobody else takes
// it while the test runs, but never listening.
class ClosedPort {
 public:
  ClosedPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no port to hold closed";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

// What the lookup services do for a case.
enum class Services {
  kNone,        // not asked
  kAnswering,   // both answer every request with a link or hash
  kHashOnly,    // the hash lookup answers, the link query knows nothing (404)
  kNotFound,    // both answer 404 to everything
  kClosedPort,  // nothing listens
};

TEST(CliProgramTest, ExitStatusAndReason) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    Services services;
    int want_status;
    std::string want_out;  // the whole standard output
    std::string want_err;  // the whole standard error; HOST stands for the service host
  };
  const std::string ed2k_a = "ed2k://|file|a.rmvb|238002442|" + kEd2kHash + "|/\n";
  const std::string ed2k_b = "ed2k://|file|b.rmvb|161941792|" + kEd2kHash + "|/\n";
  const std::string both = "see " + kBdhd + " and " + kQvod + "\n";
  const Case cases[] = {
      {"filter with links", {"filter"}, both, Services::kNone, 0, kBdhd + "\n" + kQvod + "\n", ""},
      {"filter, the input box's line ends",
       {"filter", "--crlf"},
       both,
       Services::kNone,
       0,
       kBdhd + "\r\n" + kQvod + "\r\n",
       ""},
      {"filter a file that is not there",
       {"filter", "/nonexistent/post.txt"},
       both,
       Services::kNone,
       2,
       "",
       "linkmill-cli: /nonexistent/post.txt: No such file or directory\n"},
      {"filter without links",
       {"filter"},
       "nothing here but bdhd: and qvod://\n",
       Services::kNone,
       1,
       "",
       "linkmill-cli: no link found\n"},
      {"convert, every link converted",
       {"convert"},
       both,
       Services::kAnswering,
       0,
       ed2k_a + ed2k_b,
       ""},
      {"convert, one of two links unknown",
       {"convert"},
       both,
       Services::kHashOnly,
       1,
       ed2k_a,
       "linkmill-cli: 1 of 2 links failed to convert: 服务无此记录\n"},
      {"convert, services answer 404",
       {"convert"},
       both,
       Services::kNotFound,
       1,
       "",
       "linkmill-cli: 2 of 2 links failed to convert: 服务无此记录\n"},
      {"convert, nothing listens",
       {"convert", "--no-start-services"},
       both,
       Services::kClosedPort,
       1,
       "",
       "linkmill-cli: 2 of 2 links failed to convert: 无法连接 HOST\n"},
      {"convert without links",
       {"convert"},
       "no links\n",
       Services::kAnswering,
       1,
       "",
       "linkmill-cli: no link found\n"},
      {"unknown option",
       {"filter", "--frobnicate"},
       both,
       Services::kNone,
       2,
       "",
       "linkmill-cli: unknown option '--frobnicate'\n"
       "Try 'linkmill-cli filter --help'.\n"},
      {"no command",
       {},
       both,
       Services::kNone,
       2,
       "",
       "linkmill-cli: no command given (commands: filter, analyze, convert)\n"
       "Try 'linkmill-cli --help'.\n"},
      {"a host option that is no host",
       {"convert", "--hash-lookup-host", "foo bar"},
       both,
       Services::kNone,
       2,
       "",
       "linkmill-cli: --hash-lookup-host: 'foo bar' is no service host: a host name holds no "
       "blanks, control characters or any of / ? # @ \\ [ ]\n"
       "Try 'linkmill-cli convert --help'.\n"},
      {"version", {"--version"}, "", Services::kNone, 0, "linkmill-cli " LINKMILL_VERSION "\n", ""},
      // A zero byte is dropped, as the window drops it, in either encoding.
      {"filter, a zero byte after a link",
       {"filter"},
       "see " + kBdhd + std::string(1, '\0') + "\n" + kQvod + "\n",
       Services::kNone,
       0,
       kBdhd + "\n" + kQvod + "\n",
       ""},
      {"filter, zero bytes inside a link, GBK",
       {"filter", "--encoding", "gbk"},
       "bdhd://2380" + std::string(3, '\0') + kBdhd.substr(11) + "\n" + std::string(1, '\0') +
           kQvod,
       Services::kNone,
       0,
       kBdhd + "\n" + kQvod + "\n",
       ""},
      {"filter, input past --max-input",
       {"filter", "--max-input", "1K"},
       std::string(1025, 'x'),
       Services::kNone,
       1,
       "",
       "linkmill-cli: -: the input is larger than 1024 bytes (--max-input)\n"},
      {"filter --tsv, a formula for a name",
       {"filter", "--tsv"},
       both + "bdhd://2|016E2D91F30162F17D6AE5B19F19F09C|=cmd()+A1.rmvb\n",
       Services::kNone,
       0,
       "序\t类型\t文件名\t后缀\t大小\t哈希值\t地址\t原地址\t失败原因\n"
       "1\tBDHD\ta.rmvb\trmvb\t226.98MB\t016E2D91F30162F17D6AE5B19F19F09C\t" +
           kBdhd + "\t\t\n" +
           "2\tBDHD\t'=cmd()+A1.rmvb\trmvb\t2B\t016E2D91F30162F17D6AE5B19F19F09C\t"
           "bdhd://2|016E2D91F30162F17D6AE5B19F19F09C|=cmd()+A1.rmvb\t\t\n"
           "3\tQVOD\tb.rmvb\trmvb\t154.44MB\tEB2F5E6BE05074D8D2229C9B778D1CFA618E4421\t" +
           kQvod + "\t\t\n",
       ""},
      {"convert --csv",
       {"convert", "--csv"},
       both,
       Services::kAnswering,
       0,
       "\xEF\xBB\xBF序,类型,文件名,后缀,大小,哈希值,地址,原地址,失败原因\r\n"
       "1,ED2K,a.rmvb,rmvb,226.98MB,016E2D91F30162F17D6AE5B19F19F09C," +
           ed2k_a.substr(0, ed2k_a.size() - 1) +
           ",,\r\n2,ED2K,b.rmvb,rmvb,154.44MB,EB2F5E6BE05074D8D2229C9B778D1CFA618E4421," +
           ed2k_b.substr(0, ed2k_b.size() - 1) + ",,\r\n",
       ""},
      // The failed row keeps the link the user gave, and why it failed.
      {"convert --tsv, one link unknown",
       {"convert", "--tsv"},
       both,
       Services::kHashOnly,
       1,
       "序\t类型\t文件名\t后缀\t大小\t哈希值\t地址\t原地址\t失败原因\n"
       "1\tED2K\ta.rmvb\trmvb\t226.98MB\t016E2D91F30162F17D6AE5B19F19F09C\t" +
           ed2k_a.substr(0, ed2k_a.size() - 1) + "\t\t\n" +
           "2\tED2K\tb.rmvb\trmvb\t154.44MB\tEB2F5E6BE05074D8D2229C9B778D1CFA618E4421\t\t" +
           kQvod + "\t服务无此记录\n",
       "linkmill-cli: 1 of 2 links failed to convert: 服务无此记录\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HttpTestServer> server;
    std::optional<ClosedPort> closed;
    std::string host;
    if (c.services == Services::kClosedPort) {
      host = closed.emplace().Host();
    } else if (c.services != Services::kNone) {
      server.emplace();
      if (c.services == Services::kAnswering || c.services == Services::kHashOnly) {
        server->Get("/f2e", [](const httplib::Request&, httplib::Response& res) {
          res.set_content(kEd2kHash, "text/plain");
        });
      }
      if (c.services == Services::kAnswering) {
        // The qvod link's bdhd counterpart keeps its size and name.
        server->Get("/queryfid", [](const httplib::Request&, httplib::Response& res) {
          res.set_content("bdhd://161941792|016E2D91F30162F17D6AE5B19F19F09C|b.rmvb", "text/plain");
        });
      }
      server->Start();
      host = server->Host();
    }
    std::vector<std::string> args = c.args;
    if (!host.empty()) {
      args.insert(args.end(), {"--hash-lookup-host", host, "--link-query-host", host});
    }

    const Finished run = RunProgram(kProgram, args, c.input);
    EXPECT_EQ(run.status, c.want_status);
    EXPECT_EQ(run.out, c.want_out);
    std::string want_err = c.want_err;
    if (const auto at = want_err.find("HOST"); at != std::string::npos) {
      want_err.replace(at, 4, host);
    }
    EXPECT_EQ(run.err, want_err);
  }
}

// The field of a --state line, unescaped.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Plain filter prints the clean links as the filter writes them, without the
// list that --state shows: the same input box, the same exit status, in
// either encoding and line end, over the chunks a big paste is written in.
TEST(CliProgramTest, PlainFilterPrintsTheInputBoxOfState) {
  const std::string lead_byte_link = "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|\xB5";
  std::string big;
  std::string big_utf8;
  for (int i = 0; big.size() < (600u << 10); ++i) {
    big += "\xD7\xEE\xD0\xC2 " + kQvod + std::to_string(i) + " x " + kBdhd + " " + lead_byte_link +
           "\r\n";
    big_utf8 += "最新 " + kQvod + std::to_string(i) + "中文 x " + kBdhd + "\r\n";
  }
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"UTF-8", "见 " + kBdhd + " 和 " + kQvod + "\n", {}},
      {"UTF-8, CR LF", "见 " + kBdhd + "\r\n" + kQvod, {"--crlf"}},
      {"escaped", "bdhd%3A%2F%2F238002442%7C016E2D91F30162F17D6AE5B19F19F09C%7C%u4E2D.rmvb", {}},
      {"nothing found", "bdhd: qvod://", {}},
      {"GBK, a lead byte before the line break",
       lead_byte_link + "\r\n" + kQvod + "\r\n",
       {"--encoding", "gbk"}},
      {"GBK, a zero byte is dropped",
       kBdhd + " " + std::string(1, '\0') + " " + kQvod,
       {"--encoding=gbk"}},
      {"GBK, a big paste", big, {"--encoding", "gbk"}},
      {"GBK, a big paste, CR LF", big, {"--encoding", "gbk", "--crlf"}},
      {"UTF-8, a big paste", big_utf8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> plain_args = {"filter"};
    plain_args.insert(plain_args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> state_args = plain_args;
    state_args.push_back("--state");
    const Finished plain = RunProgram(kProgram, plain_args, c.input);
    const Finished state = RunProgram(kProgram, state_args, c.input);
    const std::size_t line_end = state.out.find('\n');
    ASSERT_TRUE(state.out.starts_with("input\t") && line_end != std::string::npos);
    std::string box = Unescaped(std::string_view(state.out).substr(6, line_end - 6));
    if (std::find(c.args.begin(), c.args.end(), "--crlf") == c.args.end()) {
      for (std::size_t at = box.find("\r\n"); at != std::string::npos; at = box.find("\r\n", at))
        box.erase(at, 1);
    }
    EXPECT_EQ(plain.out, box);
    EXPECT_EQ(plain.status, state.status);
    EXPECT_EQ(plain.err, state.err);
  }
}

// Reads from fd until the text read ends with a line break or fd closes.
std::string ReadLines(int fd) {
  std::string read;
  char buffer[4096];
  while (read.empty() || read.back() != '\n') {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    read.append(buffer, static_cast<std::size_t>(n));
  }
  return read;
}

// convert writes each link once its row and those above are done, while the
// rows below still wait for their answers; SIGINT then stops the requests and
// the program ends with what was done, status 130.
TEST(CliProgramTest, ConvertStreamsAndStopsOnInterrupt) {
  const std::string held_hash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  linkmill::testing::Signal release;
  HttpTestServer service;
  service.Get("/f2e", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("ID") == held_hash) {
      EXPECT_TRUE(release.Wait()) << "the test never let the held answer go";
    }
    res.set_content(kEd2kHash, "text/plain");
  });
  service.Start();
  const std::string input = ::testing::TempDir() + "/linkmill-cli-interrupt.txt";
  std::FILE* file = std::fopen(input.c_str(), "w");
  std::fputs((kBdhd + "\nbdhd://9|" + held_hash + "|held.rmvb\n" + kBdhd + "\n").c_str(), file);
  std::fclose(file);

  for (const std::string parallel : {"1", "8"}) {
    int out[2];
    int err[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = testing::SpawnProgram(
        kProgram,
        {"convert", "--no-start-services", "--parallel", parallel, "--hash-lookup-host",
         service.Host(), "--link-query-host", service.Host(), input},
        out[1], err[1]);
    close(out[1]);
    close(err[1]);
    ASSERT_GT(pid, 0);
    const std::string first = ReadLines(out[0]);
    EXPECT_EQ(first, "ed2k://|file|a.rmvb|238002442|" + kEd2kHash + "|/\n") << parallel;
    kill(pid, SIGINT);
    const std::string rest = ReadLines(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(testing::StatusOf(status), 130) << parallel;
    EXPECT_EQ(rest, "") << parallel;
    // Not a terminal: no progress line.
    EXPECT_EQ(ReadLines(err[0]), "") << parallel;
    close(out[0]);
    close(err[0]);
  }
  release.Set();
  std::remove(input.c_str());
}

// analyze takes an address as a shell gives it, says why a page could not
// be fetched, and then prints nothing but --state.
TEST(CliProgramTest, Analyze) {
  HttpTestServer site;
  site.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    // 功夫熊猫.rmvb, in UTF-8 as the header says.
    res.set_content(
        "<p>\r\nbdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|"
        "\xE5\x8A\x9F\xE5\xA4\xAB\xE7\x86\x8A\xE7\x8C\xAB.rmvb\r\n</p>",
        "text/html; charset=utf-8");
  });
  site.Start();
  const std::string page = site.Url("/page");
  const std::string missing = site.Url("/missing");
  const std::string row =
      "1\tBDHD\t功夫熊猫.rmvb\trmvb\t226.98MB\t016E2D91F30162F17D6AE5B19F19F09C\t"
      "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|功夫熊猫.rmvb\n";
  const std::string not_found = "服务器应答 HTTP 404 " + site.Host() + "/missing";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int want_status;
    std::string want_out;
    std::string want_err;
  };
  const Case cases[] = {
      {"an address with a line end, piped", {"analyze", "--rows"}, page + "\n", 0, row, ""},
      {"an address with CR LF and blanks", {"analyze", "--rows"}, page + " \t\r\n", 0, row, ""},
      {"an address argument with a line end", {"analyze", "--rows", page + "\n"}, "", 0, row, ""},
      {"no such page",
       {"analyze"},
       missing,
       1,
       "",
       "linkmill-cli: no link found: " + not_found + "\n"},
      {"no such page, its rows",
       {"analyze", "--rows", missing},
       "",
       1,
       "",
       "linkmill-cli: no link found: " + not_found + "\n"},
      {"no such page, the state tells it",
       {"analyze", "--state", missing},
       "",
       1,
       "input\t" + missing + "\nlog\t深度分析中......\nlog\t无法获取页面：" + not_found +
           "......\n",
       "linkmill-cli: no link found: " + not_found + "\n"},
      {"a file on this machine",
       {"analyze", "/tmp/page.html\n"},
       "",
       1,
       "",
       "linkmill-cli: no link found: 不是网页地址 /tmp/page.html\n"},
      {"a file address",
       {"analyze"},
       "file:///tmp/page.html\n",
       1,
       "",
       "linkmill-cli: no link found: 不是网页地址 file:///tmp/page.html\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished run = RunProgram(kProgram, c.args, c.input);
    EXPECT_EQ(run.status, c.want_status);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.err, c.want_err);
  }
}

// A pipe is read to its end however much it holds.
TEST(CliProgramTest, ReadsAPipe) {
  std::string input;
  while (input.size() < (300u << 10)) input += "text " + kBdhd + "\n";
  const Finished run =
      RunProgram("/bin/sh", {"-c", "cat | exec \"$0\" filter --rows", kProgram}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')),
            static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')));
}

// Files are read one after the other, "-" being standard input.
TEST(CliProgramTest, ReadsFilesInOrder) {
  const std::string folder = ::testing::TempDir();
  const std::string first = folder + "/linkmill-cli-first.txt";
  const std::string second = folder + "/linkmill-cli-second.txt";
  std::FILE* file = std::fopen(first.c_str(), "w");
  std::fputs(("x " + kQvod + "\n").c_str(), file);
  std::fclose(file);
  file = std::fopen(second.c_str(), "w");
  std::fputs("and more text\n", file);
  std::fclose(file);

  const Finished run = RunProgram(kProgram, {"filter", "--rows", second, "-", first}, kBdhd + "\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "1\tBDHD\ta.rmvb\trmvb\t226.98MB\t016E2D91F30162F17D6AE5B19F19F09C\t" + kBdhd +
                "\n"
                "2\tQVOD\tb.rmvb\trmvb\t154.44MB\tEB2F5E6BE05074D8D2229C9B778D1CFA618E4421\t" +
                kQvod + "\n");
  std::remove(first.c_str());
  std::remove(second.c_str());
}

// A file without a final line end neither loses its last link nor lends its
// text to the next file's first; an endless input ends at the cap, with exit
// status 1 and the file named.
TEST(CliProgramTest, ReadsFilesAsTheWindowWould) {
  services::testing::TempDir dir;
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  services::testing::WriteFile(first, "x " + kBdhd);
  services::testing::WriteFile(second, kQvod + "\n");
  const Finished joined = RunProgram(kProgram, {"filter", first, second}, "");
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, kBdhd + "\n" + kQvod + "\n");

  const Finished endless = RunProgram(kProgram, {"filter", "--max-input=16M", "/dev/zero"}, "");
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err,
            "linkmill-cli: /dev/zero: the input is larger than 16777216 bytes (--max-input)\n");
}

// Without --encoding a file is read as the window reads it: UTF-8 when it is
// well-formed UTF-8, else GBK; the output stays UTF-8 unless told. A forced
// encoding that cannot read some bytes says how many.
TEST(CliProgramTest, ReadsAsTheWindowReads) {
  const std::string name_gbk = "\xCC\xAB\xD1\xF4" "01.rmvb";             // 太阳01.rmvb
  const std::string name_utf8 = "\xE5\xA4\xAA\xE9\x98\xB3" "01.rmvb";  // 太阳01.rmvb
  // 태양의후예01😀.rmvb
  const std::string name_korean =
      "\xED\x83\x9C\xEC\x96\x91\xEC\x9D\x98\xED\x9B\x84\xEC\x98\x88"
      "01\xF0\x9F\x98\x80.rmvb";
  const std::string name_korean_gb18030 =
      "\x83\x35\x8F\x31\x83\x32\xE8\x30\x83\x33\x97\x35\x83\x36\xA8\x33\x83\x32\xF3\x39"
      "01\x94\x39\xFC\x36.rmvb";
  const std::string link = "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {"gbk file", {"filter"}, link + name_gbk + "\n", link + name_utf8 + "\n", ""},
      {"utf-8 file", {"filter"}, link + name_utf8 + "\n", link + name_utf8 + "\n", ""},
      {"gbk in, utf-8 out",
       {"filter", "--encoding=gbk", "--output-encoding=utf-8"},
       link + name_gbk + "\n",
       link + name_utf8 + "\n",
       ""},
      {"gbk in and out, as before",
       {"filter", "--encoding=gbk"},
       link + name_gbk + "\n",
       link + name_gbk + "\n",
       ""},
      {"utf-8 out as gbk",
       {"filter", "--output-encoding=gbk"},
       link + name_utf8 + "\n",
       link + name_gbk + "\n",
       ""},
      {"gbk forced to be utf-8",
       {"filter", "--encoding=utf-8"},
       link + name_gbk + "\n",
       // CC AB reads as U+032B, a combining mark GBK lacks, which comes
       // through in its GB18030 form; D1 and F4 are no UTF-8.
       link + "\xCC\xAB??01.rmvb\n",
       "linkmill-cli: warning: 2 bytes are not UTF-8 (--encoding utf-8) and read as '?'\n"},
      // Characters GBK lacks come through whole, and a GB18030 file read as
      // GBK gives them too; only characters without any form are counted.
      {"korean and an emoji", {"filter"}, link + name_korean + "\n", link + name_korean + "\n", ""},
      {"korean out as gbk: its GB18030 bytes",
       {"filter", "--output-encoding=gbk"},
       link + name_korean + "\n",
       link + name_korean_gb18030 + "\n",
       ""},
      {"a GB18030 file",
       {"filter"},
       link + name_korean_gb18030 + "\n",
       link + name_korean + "\n",
       ""},
      {"a GB18030 file forced to be GBK",
       {"filter", "--encoding=gbk", "--output-encoding=utf-8"},
       link + name_korean_gb18030 + "\n",
       link + name_korean + "\n",
       ""},
      {"a private use character",
       {"filter"},
       link + "\xEE\x80\x80"
              "01.rmvb\n",
       link + "?01.rmvb\n",
       "linkmill-cli: warning: 1 character has no form in Linkmill's GBK text (private use, "
       "U+FFFD) and read as '?'\n"},
  };
  for (const auto& c : cases) {
    const Finished done = RunProgram(kProgram, c.args, c.input);
    EXPECT_EQ(done.status, 0) << c.name << done.err;
    EXPECT_EQ(done.err, c.err) << c.name;
    EXPECT_EQ(done.out, c.out) << c.name;
  }
}

// A fresh account in dir: no settings, no store; services it starts end
// after a second without a request.
// The arguments of /usr/bin/env that run linkmill-cli with args there, with
// variables set as well.
std::vector<std::string> InFreshAccount(const services::testing::TempDir& dir,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& variables = {}) {
  std::vector<std::string> line = {
      "HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("config"),
      "XDG_DATA_HOME=" + dir.File("data"), "LINKMILL_SERVICES_IDLE_EXIT=1"};
  line.insert(line.end(), variables.begin(), variables.end());
  line.push_back(kProgram);
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

// A port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
  std::optional<ClosedPort> held;
  const std::string host = held.emplace().Host();
  return std::stoi(host.substr(host.find(':') + 1));
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Services a test made linkmill-cli start end by themselves once idle.
bool StopsListeningSoon(int port) {
  for (int i = 0; i < 600 && Accepts(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !Accepts(port);
}

// convert with nothing at a loopback service host starts linkmill-services
// from linkmill-cli's folder; on a fresh account its new store holds the demo
// mappings, so the sample input converts whole. The services outlive the CLI
// without holding its output open.
TEST(CliProgramTest, StartsTheServicesWhereNothingListens) {
  services::testing::TempDir dir;
  const int port = FreePort();
  const std::string host = "127.0.0.1:" + std::to_string(port);

  const Finished run =
      RunProgram("/usr/bin/env",
                 InFreshAccount(dir, {"convert", "--encoding=gbk", "--hash-lookup-host", host,
                                      "--link-query-host", host}),
                 SampleInput());

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto links = std::count(run.out.begin(), run.out.end(), '\n');
  EXPECT_EQ(links, 40) << run.out;
  EXPECT_EQ(run.out.rfind("ed2k://|file|", 0), 0u) << run.out;
  EXPECT_TRUE(StopsListeningSoon(port)) << "the started services did not end when idle";
}

// Names with characters GBK lacks come out of convert whole, in links that a
// real ed2k client's parser takes: aMule's ed2k queues each one as it is.
TEST(CliProgramTest, AnEd2kClientTakesNamesGbkLacks) {
  const std::string parser = "/usr/bin/ed2k";  // from amule-utils
  if (access(parser.c_str(), X_OK) != 0) GTEST_SKIP() << parser << " is not installed";
  services::testing::TempDir dir;
  const std::string host = "127.0.0.1:" + std::to_string(FreePort());
  const struct {
    const char* name;  // in UTF-8
    const char* hash;  // a bdhd hash of the demo mappings
    const char* ed2k;  // the ed2k hash they map it to
  } rows[] = {
      {"\xED\x83\x9C\xEC\x96\x91\xEC\x9D\x98\xED\x9B\x84\xEC\x98\x88" "01.rmvb",  // 태양의후예01
       "016E2D91F30162F17D6AE5B19F19F09C", "87FA6B4C398E64ED79335F5C798BA97D"},
      {"\xF0\x9F\x98\x80smile.mkv",  // 😀
       "215DE48E25792F5340376CF645B71978", "471D29565A8B33655F6C6FCCAE0697E6"},
      {"\xE2\x82\xAC" "5\xE5\xA4\xAA\xE9\x98\xB3.avi",  // €5太阳
       "35CB7FEE363F8C0CC82421162E9D09E7", "65990679CA32196DA6BAD32A7FD90808"},
  };
  std::string input;
  std::string want;
  for (const auto& row : rows) {
    input += std::string("bdhd://1234|") + row.hash + "|" + row.name + "\n";
    want += std::string("ed2k://|file|") + row.name + "|1234|" + row.ed2k + "|/\n";
  }
  const Finished run = RunProgram(
      "/usr/bin/env",
      InFreshAccount(dir, {"convert", "--hash-lookup-host", host, "--link-query-host", host}),
      input);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out, want);

  const std::string client_folder = dir.File("client");
  mkdir(client_folder.c_str(), 0700);
  for (std::size_t from = 0; from < run.out.size();) {
    const std::size_t end = run.out.find('\n', from);
    const std::string link = run.out.substr(from, end - from);
    const Finished client = RunProgram(parser, {"-c", client_folder, link}, "");
    EXPECT_EQ(client.status, 0) << link << "\n" << client.out << client.err;
    from = end + 1;
  }
  const std::string queued_by_client = ReadWhole(client_folder + "/ED2KLinks");
  EXPECT_EQ(queued_by_client, want);
}

// A host that takes connections and never answers: standard error says
// which host it waits for while it waits, and the rows fail once the first
// lookup's deadline has passed, with a reason that says it timed out.
TEST(CliProgramTest, ASilentHostIsSaidAndTimesOut) {
  testing::RawTestServer silent([](testing::RawConnection& c) { c.Hold(); });
  services::testing::TempDir dir;
  std::string input;
  for (int i = 0; i < 20; ++i) input += kBdhd + "\n";
  const Finished run = RunProgram(
      "/usr/bin/env",
      InFreshAccount(dir,
                     {"convert", "--no-start-services", "--hash-lookup-host", silent.Host(),
                      "--link-query-host", silent.Host()},
                     {"LINKMILL_LOOKUP_TIMEOUT=4"}),
      input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "linkmill-cli: 正在等待服务应答 " + silent.Host() +
                         "......\nlinkmill-cli: 20 of 20 links failed to convert: 应答超时 " +
                         silent.Host() + "\n");
}

// With starting the services off, a socket in a folder another user could
// have made first is not asked either: the rows fail with the folder and
// its owner, and whatever listens there hears nothing.
TEST(CliProgramTest, ASocketInAFolderOthersMayWriteIsNotAskedWithStartingOff) {
  services::testing::TempDir dir;
  const std::string folder = dir.File("run") + "/linkmill";
  mkdir(dir.File("run").c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  testing::RawTestServer squatter(
      [](testing::RawConnection& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 32\r\nConnection: close\r\n\r\n" +
                  kEd2kHash);
      },
      folder + "/services.sock");
  chmod(folder.c_str(), 0777);
  const Finished run = RunProgram(
      "/usr/bin/env",
      InFreshAccount(dir, {"convert", "--no-start-services"}, {"XDG_RUNTIME_DIR=" + dir.File("run")}),
      kBdhd + "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(squatter.Requests().empty()) << "the socket was asked";
  EXPECT_NE(run.err.find("1 of 1 links failed to convert: 套接字目录不可信 " + folder +
                         ": owned by user " + std::to_string(geteuid()) + ", mode 0777"),
            std::string::npos)
      << run.err;
}

// Where the services cannot come up, or something else answers, the rows
// fail with their own reason, at once rather than never.
TEST(CliProgramTest, ServicesThatCannotStartOrAnotherServer) {
  testing::RawTestServer junk([](testing::RawConnection& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\njunk!");
  });
  ClosedPort taken;  // bound, not listening: the services cannot bind it and end
  struct Case {
    std::string name;
    std::string host;
    std::string want_err;   // the end of standard error
    std::string want_said;  // also on standard error, or empty
  };
  const std::vector<Case> cases = {
      {"port taken", taken.Host(),
       "2 of 2 links failed to convert: 无法连接 " + taken.Host() + "\n",
       "cannot start linkmill-services at " + taken.Host() + ": linkmill-services: cannot listen"},
      {"another server", junk.Host(),
       "linkmill-cli: 2 of 2 links failed to convert: 服务应答无效 " + junk.Host() + "\n", ""},
  };
  for (const Case& c : cases) {
    services::testing::TempDir dir;
    const Finished run = RunProgram(
        "/usr/bin/env",
        InFreshAccount(dir, {"convert", "--hash-lookup-host", c.host, "--link-query-host", c.host}),
        "see " + kBdhd + " and " + kQvod + "\n");
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_TRUE(run.err.ends_with(c.want_err)) << c.name << ": " << run.err;
    if (c.want_said.empty()) {
      EXPECT_EQ(run.err, c.want_err) << c.name;
    } else {
      EXPECT_NE(run.err.find(c.want_said), std::string::npos) << c.name << ": " << run.err;
    }
  }
}

// A start that fails is a failure: exit status 1. The user's socket folder
// here is open to others, so nothing is started there, and a server someone
// put there is not asked: its rows fail as where nothing listens.
TEST(CliProgramTest, AFailedStartIsAFailure) {
  struct Case {
    std::string name;
    bool squatter;         // something listens at the socket all the same
    std::string want_end;  // of standard error; SOCKET stands for the socket's host
  };
  const Case cases[] = {
      {"nothing there", false, "2 of 2 links failed to convert: 无法连接 SOCKET\n"},
      {"someone else's server there", true, "1 of 1 links failed to convert: 无法连接 SOCKET\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services::testing::TempDir dir;
    const std::string folder = dir.File("run") + "/linkmill";
    mkdir(dir.File("run").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    chmod(folder.c_str(), 0755);
    const std::string host = "unix:" + folder + "/services.sock";
    std::optional<testing::RawTestServer> squatter;
    if (c.squatter) {
      squatter.emplace(
          [](testing::RawConnection& conn) {
            conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 32\r\nConnection: close\r\n\r\n" +
                      kEd2kHash);
          },
          folder + "/services.sock");
    }
    const Finished run = RunProgram(
        "/usr/bin/env", InFreshAccount(dir, {"convert"}, {"XDG_RUNTIME_DIR=" + dir.File("run")}),
        c.squatter ? kBdhd + "\n" : "see " + kBdhd + " and " + kQvod + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    if (squatter) {
      EXPECT_TRUE(squatter->Requests().empty()) << "someone else's server was asked";
    }
    std::string want_end = c.want_end;
    if (const auto at = want_end.find("SOCKET"); at != std::string::npos) {
      want_end.replace(at, 6, host);
    }
    EXPECT_TRUE(run.err.ends_with(want_end)) << run.err;
    EXPECT_NE(run.err.find("linkmill-cli: cannot start linkmill-services at " + host + ": " +
                           folder + ": mode 0755, not 0700\n"),
              std::string::npos)
        << run.err;
  }
}

// Whether something accepts connections at a Unix socket.
bool SocketAccepts(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// The real programs on a fresh account, with the build's default hosts: two
// converts started together both convert the whole sample through the one
// server they start on the user's own socket, and a server on the loopback
// port that was the default once gets nothing.
TEST(CliProgramTest, TwoConvertsAtOnceOnTheUsersOwnSocket) {
  if (!std::string_view(LINKMILL_HASH_LOOKUP_HOST).empty() ||
      !std::string_view(LINKMILL_LINK_QUERY_HOST).empty()) {
    GTEST_SKIP() << "built with other default hosts";
  }
  // Held for the test when it is free: a squatter that accepts and answers nothing.
  const int squatter = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in old_default{};
  old_default.sin_family = AF_INET;
  old_default.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  old_default.sin_port = htons(8920);
  const bool squatting =
      bind(squatter, reinterpret_cast<sockaddr*>(&old_default), sizeof old_default) == 0 &&
      listen(squatter, 16) == 0;
  // The hosts of whoever runs the test are not the point.
  unsetenv("LINKMILL_HASH_LOOKUP_HOST");
  unsetenv("LINKMILL_LINK_QUERY_HOST");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    services::testing::TempDir dir;
    mkdir(dir.File("run").c_str(), 0700);
    const std::vector<std::string> args =
        InFreshAccount(dir, {"convert", "--encoding=gbk"}, {"XDG_RUNTIME_DIR=" + dir.File("run")});
    Finished runs[2];
    std::thread other([&] { runs[1] = RunProgram("/usr/bin/env", args, SampleInput()); });
    runs[0] = RunProgram("/usr/bin/env", args, SampleInput());
    other.join();
    for (const Finished& run : runs) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 40) << run.out;
    }
    const std::string socket = dir.File("run") + "/linkmill/services.sock";
    for (int i = 0; i < 600 && SocketAccepts(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(SocketAccepts(socket)) << "the started services did not end when idle";
  }
  if (squatting) {
    EXPECT_LT(accept(squatter, nullptr, nullptr), 0) << "the old default was asked";
  }
  close(squatter);
}

}  // namespace
}  // namespace linkmill
