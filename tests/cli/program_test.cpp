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

namespace linkmill {
namespace {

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
       "linkmill-cli: The following argument was not expected: --frobnicate\n"
       "Try 'linkmill-cli --help'.\n"},
      {"no command",
       {},
       both,
       Services::kNone,
       2,
       "",
       "linkmill-cli: A subcommand is required\nTry 'linkmill-cli --help'.\n"},
      {"version", {"--version"}, "", Services::kNone, 0, "linkmill-cli " LINKMILL_VERSION "\n", ""},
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
      {"GBK, a zero byte ends the text",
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
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  HttpTestServer service;
  service.Get("/f2e", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("ID") == held_hash) {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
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
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  std::remove(input.c_str());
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

// A fresh account in dir: no settings, no store; services it starts end
// after a second without a request.
std::vector<std::string> InFreshAccount(const services::testing::TempDir& dir,
                                        std::vector<std::string> args) {
  args.insert(args.begin(),
              {"HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("config"),
               "XDG_DATA_HOME=" + dir.File("data"), "LINKMILL_SERVICES_IDLE_EXIT=1", kProgram});
  return args;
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

}  // namespace
}  // namespace linkmill
