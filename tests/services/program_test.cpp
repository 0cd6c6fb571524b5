// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-services as a program: its command line, import and export, and a
// server that stops on a signal and keeps its data across restarts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/child_process.h"
#include "services/raw_http.h"
#include "services/store/store.h"
#include "services/temp_dir.h"
#include "support/waiting.h"

namespace linkmill::services {
namespace {

using testing::Finished;
using testing::RawGet;
using testing::ReadWhole;
using testing::RunningServer;
using testing::TempDir;
using testing::WriteFile;

const std::string kProgram = LINKMILL_SERVICES_PROGRAM;
constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOtherEd2kHash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

std::string BdhdLine(const std::string& bdhd, const std::string& ed2k) {
  return "bdhd\t" + bdhd + "\t" + ed2k + "\n";
}

Finished Services(const std::vector<std::string>& args) {
  return testing::RunProgram(kProgram, args);
}

TEST(Program, HelpAndBadUsage) {
  Finished help = Services({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: linkmill-services"), std::string::npos);

  const std::vector<std::string> bad_usages[] = {
      {"--port", "1"},
      {"import"},
      {"import", "a.tsv", "b.tsv"},
      {"export", "extra"},
      {"serve-now"},
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen", ":8920"},
      {"--listen"},
      {"--db"},
      {"--db", ""},
      {"import", "--listen", "127.0.0.1:1", "a.tsv"},
      {"import", "--encoding", "latin-1", "a.tsv"},
      {"export", "--encoding", "gbk"},
      {"--request-timeout", "0"},
      {"--idle-timeout", "x"},
      {"--max-per-address", "-1"},
      {"export", "--max-per-address", "5"},
      {"--ready-fd", "2"},
      {"export", "--ready-fd", "3"},
      {"--db-replica", "replica.db", "--db", "postgresql:///linkmill"},
      {"--db-replica", "postgresql:///replica"},
      {"--db", "m.db", "--db-replica", "postgresql:///replica"},
      {"import", "--db", "postgresql:///linkmill", "--db-replica", "postgresql:///r", "a.tsv"},
  };
  for (const auto& args : bad_usages) {
    Finished r = Services(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("linkmill-services: "), std::string::npos) << args[0];
    EXPECT_NE(r.err.find("\nTry 'linkmill-services "), std::string::npos) << args[0];
    EXPECT_TRUE(r.err.ends_with(" --help'.\n")) << args[0];
    EXPECT_TRUE(r.out.empty()) << args[0];
  }
}

TEST(Program, HelpAndVersionInEveryForm) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"import", "--help"}, {"--version"}, {"export", "--version"}}) {
    Finished r = Services(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.err, "") << args.back();
    EXPECT_NE(r.out.find(args.back() == "--version" ? "linkmill-services " : "Usage: "),
              std::string::npos)
        << args.back() << ": " << r.out;
  }
}

// "-" is standard input: a file given with "<" has its code page told as any
// file's; a pipe, read only once, needs --encoding.
TEST(Program, ImportsFromStandardInput) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  Finished from_file =
      testing::RunProgram(kProgram, {"import", "--db=" + db, "-"}, BdhdLine(kBdhdHash, kEd2kHash));
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_NE(from_file.out.find("from standard input (UTF-8)"), std::string::npos) << from_file.out;
  EXPECT_EQ(Services({"export", "--db", db}).out, BdhdLine(kBdhdHash, kEd2kHash));

  const std::string pipe = "printf 'bdhd\\t" + std::string(kBdhdHash) + "\\t" + kOtherEd2kHash +
                           "\\n' | " + kProgram + " import --db " + db;
  Finished unnamed = testing::RunProgram("/bin/sh", {"-c", pipe + " -"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_NE(unnamed.err.find("standard input"), std::string::npos) << unnamed.err;
  EXPECT_NE(unnamed.err.find("--encoding"), std::string::npos) << unnamed.err;
  Finished named = testing::RunProgram("/bin/sh", {"-c", pipe + " --encoding utf-8 -"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Services({"export", "--db", db}).out, BdhdLine(kBdhdHash, kOtherEd2kHash));
}

// One line per request on standard error, with the client, the target as
// sent and the status; none with --quiet. The store is named at start.
TEST(Program, LogsEachRequestUnlessQuiet) {
  for (const bool quiet : {false, true}) {
    TempDir dir;
    const std::string db = dir.File("m.db");
    const int err = open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    std::vector<std::string> args = {"--listen=127.0.0.1:0", "--db=" + db};
    if (quiet) args.push_back("--quiet");
    {
      RunningServer server(kProgram, args, err);
      close(err);
      ASSERT_GT(server.port(), 0);
      EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).status, 404);
      EXPECT_EQ(RawGet(server.port(), "/nowhere?%41\x01").status, 404);
      EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
    }
    const std::string log = ReadWhole(dir.File("err"));
    EXPECT_NE(log.find(db), std::string::npos) << log;
    const std::vector<std::string> requests = {
        std::string(" 127.0.0.1 GET /f2e?ID=") + kBdhdHash + " 404 ",
        " 127.0.0.1 GET /nowhere?%41\\x01 404 "};
    for (const std::string& request : requests) {
      EXPECT_EQ(log.find(request) != std::string::npos, !quiet) << log;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), quiet ? 1 : 3) << log;
  }
}

TEST(Program, ImportIsAllOrNothingAndNamesTheBadLine) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  WriteFile(dir.File("good.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
  ASSERT_EQ(Services({"import", "--db", db, dir.File("good.tsv")}).status, 0);

  // Line 3 is bad; the update on line 2 must not be stored either.
  WriteFile(dir.File("bad.tsv"),
            "# update\n" + BdhdLine(kBdhdHash, kOtherEd2kHash) + BdhdLine("NOT-A-HASH", kEd2kHash));
  Finished bad = Services({"import", "--db", db, dir.File("bad.tsv")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(dir.File("bad.tsv") + ":3: "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("nothing imported"), std::string::npos) << bad.err;

  Finished exported = Services({"export", "--db", db});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, BdhdLine(kBdhdHash, kEd2kHash));

  for (const std::string& unreadable : {dir.File("missing.tsv"), dir.File("")}) {
    Finished r = Services({"import", "--db", db, unreadable});
    EXPECT_EQ(r.status, 1) << unreadable;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << unreadable;
  }
}

TEST(Program, ExportWritesGbkLinksBackAsUtf8) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  // A GBK file: the name is 中文.rmvb.
  const std::string link = std::string("bdhd://1|") + kBdhdHash + "|";
  const std::string qvod = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
  WriteFile(dir.File("gbk.tsv"), "qvod\t" + qvod + "\t" + link + "\xD6\xD0\xCE\xC4.rmvb\n");
  Finished imported = Services({"import", "--db", db, dir.File("gbk.tsv")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("(GBK)"), std::string::npos);
  EXPECT_EQ(Services({"export", "--db", db}).out,
            "qvod\t" + qvod + "\t" + link + "\xE4\xB8\xAD\xE6\x96\x87.rmvb\n");
}

// A file whose link names are GBK but also valid UTF-8 (魏未 is CE BA CE B4,
// which UTF-8 reads as κδ): without --encoding it is read as UTF-8 and the
// first such line is pointed out; with --encoding gbk the names stay as they are.
TEST(Program, ImportReadsTheCodePageItIsToldAndWarnsOfAnAmbiguousFile) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  const std::string qvod = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
  const std::string head = std::string("bdhd://1|") + kBdhdHash + "|";
  WriteFile(dir.File("gbk.tsv"), BdhdLine(kBdhdHash, kEd2kHash) + "qvod\t" + qvod + "\t" + head +
                                     "\xCE\xBA\xCE\xB4.rmvb\n");
  Finished guessed = Services({"import", "--db", db, dir.File("gbk.tsv")});
  EXPECT_EQ(guessed.status, 0) << guessed.err;
  EXPECT_NE(guessed.err.find(dir.File("gbk.tsv") + ":2: warning:"), std::string::npos)
      << guessed.err;
  EXPECT_NE(guessed.err.find("--encoding gbk"), std::string::npos) << guessed.err;
  Finished told = Services({"import", "--db", db, "--encoding=gbk", dir.File("gbk.tsv")});
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(told.err, "");
  EXPECT_NE(told.out.find("(GBK)"), std::string::npos);
  // Exported in UTF-8: 魏未.rmvb.
  EXPECT_EQ(Services({"export", "--db", db}).out, BdhdLine(kBdhdHash, kEd2kHash) + "qvod\t" + qvod +
                                                      "\t" + head +
                                                      "\xE9\xAD\x8F\xE6\x9C\xAA.rmvb\n");

  // A file read once cannot be read again to tell its code page.
  Finished piped = testing::RunProgram(
      "/bin/sh", {"-c", "echo | " + kProgram + " import --db " + db + " /dev/stdin"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("--encoding"), std::string::npos) << piped.err;
}

// At most the first 100 bad lines are shown, then how many more there are.
TEST(Program, ImportShowsTheFirstHundredBadLinesAndCountsTheRest) {
  TempDir dir;
  std::string file = BdhdLine(kBdhdHash, kEd2kHash);
  for (int i = 0; i < 250; ++i) file += "bad line\n";
  WriteFile(dir.File("bad.tsv"), file);
  Finished r = Services({"import", "--db", dir.File("m.db"), dir.File("bad.tsv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.File("bad.tsv") + ":101: "), std::string::npos);
  EXPECT_EQ(r.err.find(dir.File("bad.tsv") + ":102: "), std::string::npos);
  EXPECT_NE(r.err.find("150 more bad line(s) not shown"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("250 bad line(s)"), std::string::npos) << r.err;
  EXPECT_EQ(Services({"export", "--db", dir.File("m.db")}).out, "");
}

// While an import holds the store's write lock, export and the server, each
// opening the store anew, work and see what was committed.
TEST(Program, ExportAndServeWhileAnImportWrites) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  WriteFile(dir.File("one.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
  ASSERT_EQ(Services({"import", "--db", db, dir.File("one.tsv")}).status, 0);
  std::string error;
  std::unique_ptr<Store> store = Store::Open(db, &error);
  ASSERT_TRUE(store) << error;
  std::unique_ptr<Store::Import> import = store->BeginImport(&error);
  ASSERT_TRUE(import) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, std::string(32, 'A'), kEd2kHash}, &error));

  Finished exported = Services({"export", "--db", db});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, BdhdLine(kBdhdHash, kEd2kHash));
  RunningServer server(kProgram, db);
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).body, kEd2kHash);
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
}

// A store on a read-only file system is served and exported. The file system
// is a read-only bind mount in a mount namespace of the test's own.
TEST(Program, ServesAndExportsAStoreOnAReadOnlyFileSystem) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  WriteFile(dir.File("one.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
  ASSERT_EQ(Services({"import", "--db", db, dir.File("one.tsv")}).status, 0);
  const std::string folder = db.substr(0, db.rfind('/'));
  const std::string mount = "mount --bind -o ro " + folder + " " + folder + " && ";
  if (testing::RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", mount + "true"}).status != 0) {
    GTEST_SKIP() << "no mount namespace for a read-only file system here";
  }
  Finished exported = testing::RunProgram(
      "/usr/bin/unshare", {"-rm", "sh", "-c", mount + kProgram + " export --db " + db});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, BdhdLine(kBdhdHash, kEd2kHash));
  RunningServer server(
      "/usr/bin/unshare",
      {"-rm", "sh", "-c", mount + "exec " + kProgram + " --listen 127.0.0.1:0 --db " + db});
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).body, kEd2kHash);
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
}

TEST(Program, StopsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGINT, SIGTERM}) {
    TempDir dir;
    RunningServer server(kProgram, dir.File("m.db"));
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).status, 404);
    EXPECT_EQ(server.SignalAndWait(sig), 0) << sig;
  }
}

// A client that keeps dripping a request does not hold up the stop.
TEST(Program, StopsOnSigtermWhileAClientDrips) {
  TempDir dir;
  RunningServer server(kProgram, dir.File("m.db"));
  ASSERT_GT(server.port(), 0);
  int sock = testing::ConnectFrom("127.0.0.1", server.port());
  ASSERT_GE(sock, 0);
  std::atomic<bool> stop{false};
  linkmill::testing::Signal dripping;
  std::thread drip([&] {
    const std::string request = "GET /f2e?ID=" + std::string(200, 'A');
    // The server has the request's first byte before it is told to stop.
    if (testing::SendAndSeeDelivered(sock, request[0])) dripping.Set();
    for (std::size_t i = 1; i < request.size() && !stop; ++i) {
      if (send(sock, &request[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_TRUE(dripping.Wait()) << "the client never began its request";
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  stop = true;
  drip.join();
  close(sock);
}

TEST(Program, ServesImportsMadeWhileRunningAndKeepsThemAfterAKill) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  const std::string lookup = std::string("/f2e?ID=") + kBdhdHash;
  {
    RunningServer server(kProgram, db);
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(RawGet(server.port(), lookup).status, 404);
    WriteFile(dir.File("one.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
    ASSERT_EQ(Services({"import", "--db", db, dir.File("one.tsv")}).status, 0);
    EXPECT_EQ(RawGet(server.port(), lookup).body, kEd2kHash);
    EXPECT_EQ(server.SignalAndWait(SIGKILL), 128 + SIGKILL);
  }
  RunningServer restarted(kProgram, db);
  ASSERT_GT(restarted.port(), 0);
  EXPECT_EQ(RawGet(restarted.port(), lookup).body, kEd2kHash);
  EXPECT_EQ(restarted.SignalAndWait(SIGTERM), 0);
}

TEST(Program, FailsWhenThePortIsTaken) {
  TempDir dir;
  RunningServer first(kProgram, dir.File("m.db"));
  ASSERT_GT(first.port(), 0);
  Finished second =
      Services({"--listen", "127.0.0.1:" + std::to_string(first.port()), "--db", dir.File("m.db")});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                            ": Address already in use"),
            std::string::npos)
      << second.err;
}

// With --idle-exit the server ends by itself, status 0, once it has stood
// idle that long; each request starts the count again. The shortest idle
// time, one second, keeps the real time this takes to about three seconds.
TEST(Program, EndsWhenIdleAndEachRequestKeepsItUp) {
  TempDir dir;
  RunningServer server(kProgram,
                       {"--listen=127.0.0.1:0", "--db", dir.File("m.db"), "--idle-exit", "1"});
  ASSERT_GT(server.port(), 0);
  // Requests spread over twice the idle time: every one is answered.
  const std::string lookup = std::string("/f2e?ID=") + kBdhdHash;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(RawGet(server.port(), lookup).status, 404) << "request " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(server.WaitForExit(std::chrono::seconds(60)), 0);
}

// The environment of a fresh account in dir, for a command of the services.
std::vector<std::string> InFreshAccount(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(),
              {"HOME=" + dir.File("home"), "XDG_DATA_HOME=" + dir.File("data"), kProgram});
  return args;
}

std::string DemoExport() {
  TempDir dir;
  const std::string db = dir.File("demo.db");
  EXPECT_EQ(Services({"import", "--db", db, LINKMILL_DEMO_MAPPINGS}).status, 0);
  return Services({"export", "--db", db}).out;
}

// The default store, when new, starts with the demo mappings; a store named
// with --db, or a default store that already exists, is left as it is.
TEST(Program, FillsOnlyANewDefaultStoreWithTheDemo) {
  TempDir dir;
  const std::string env = "/usr/bin/env";
  const std::string err_file = dir.File("err");
  const auto serve_and_stop = [&](const std::vector<std::string>& args) {
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    RunningServer server(env, InFreshAccount(dir, args), err);
    close(err);
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
    return ReadWhole(err_file);
  };
  const std::string store = dir.File("data") + "/linkmill/mappings.db";

  const std::string named = serve_and_stop({"--listen=127.0.0.1:0", "--db", dir.File("m.db")});
  EXPECT_EQ(named.find("demo"), std::string::npos) << named;
  EXPECT_EQ(Services({"export", "--db", dir.File("m.db")}).out, "");

  const std::string filled = serve_and_stop({"--listen=127.0.0.1:0"});
  EXPECT_NE(filled.find("filled the new store " + store + " with 60 demo mapping(s)"),
            std::string::npos)
      << filled;
  const std::string demo = DemoExport();
  ASSERT_NE(demo, "");
  EXPECT_EQ(Services({"export", "--db", store}).out, demo);

  // Emptied by hand, the store stays empty across restarts.
  ASSERT_EQ(testing::RunProgram(env, InFreshAccount(dir, {"forget-demo"})).status, 0);
  const std::string again = serve_and_stop({"--listen=127.0.0.1:0"});
  EXPECT_EQ(again.find("demo"), std::string::npos) << again;
  EXPECT_EQ(Services({"export", "--db", store}).out, "");
}

// forget-demo removes a mapping only when key and answer are the demo's.
TEST(Program, ForgetDemoKeepsTheUsersOwnMappings) {
  TempDir dir;
  const std::string db = dir.File("m.db");
  ASSERT_EQ(Services({"import", "--db", db, LINKMILL_DEMO_MAPPINGS}).status, 0);
  // A key of the user's own, and a key of the demo with the user's own answer
  // (in the export's order).
  const std::string own =
      BdhdLine("00000000000000000000000000000001", kEd2kHash) + BdhdLine(kBdhdHash, kOtherEd2kHash);
  WriteFile(dir.File("own.tsv"), own);
  ASSERT_EQ(Services({"import", "--db", db, dir.File("own.tsv")}).status, 0);

  Finished forget = Services({"forget-demo", "--db", db});
  EXPECT_EQ(forget.status, 0) << forget.err;
  EXPECT_EQ(forget.out, "removed 59 demo mapping(s) from " + db + "\n");
  EXPECT_EQ(Services({"export", "--db", db}).out, own);

  Finished nothing_left = Services({"forget-demo", "--db", db});
  EXPECT_EQ(nothing_left.out, "removed 0 demo mapping(s) from " + db + "\n");
}

// Servers started at the same moment on a fresh account all come up, and each
// answers from the whole demo store from its first request on: the store is
// filled and committed before anyone listens.
TEST(Program, ServersStartedAtOnceOnAFreshAccountServeTheWholeDemo) {
  TempDir dir;
  const std::string demo_key = "/f2e?ID=016E2D91F30162F17D6AE5B19F19F09C";
  std::vector<std::unique_ptr<RunningServer>> servers;
  std::vector<std::thread> starters;
  std::mutex servers_mutex;
  for (int i = 0; i < 3; ++i) {
    starters.emplace_back([&, i] {
      auto server = std::make_unique<RunningServer>(
          "/usr/bin/env",
          InFreshAccount(dir, {"--listen", "unix:" + dir.File("s" + std::to_string(i)), "-q"}));
      std::lock_guard lock(servers_mutex);
      servers.push_back(std::move(server));
    });
  }
  for (std::thread& t : starters) t.join();
  for (const auto& server : servers) {
    ASSERT_TRUE(server->address().starts_with("unix:")) << "a server did not come up";
    const testing::RawResponse answer =
        testing::RawGetOn(testing::ConnectUnix(server->address().substr(5)), demo_key);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "87FA6B4C398E64ED79335F5C798BA97D");
    EXPECT_EQ(server->SignalAndWait(SIGTERM), 0);
  }
  // No draft is left beside the store, nor its log's files: only the store's own.
  const std::string folder = dir.File("data") + "/linkmill";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"mappings.db", "mappings.db-shm", "mappings.db-wal"}));
}

// A store the user may read but not write is opened read-only: lookups and
// export work, import and forget-demo fail with a reason and change nothing.
// Root may write anything, so the programs run as nobody.
TEST(Program, AStoreTheUserCannotWriteIsServedReadOnly) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  const std::vector<std::string> as_user =
      geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=nobody",
                                                "--regid=nogroup", "--clear-groups", kProgram}
                     : std::vector<std::string>{kProgram};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), as_user.begin() + 1, as_user.end());
    return testing::RunProgram(as_user.front(), args);
  };
  const struct {
    const char* what;
    mode_t file_mode;
    mode_t folder_mode;
  } cases[] = {
      {"file 0444 in a folder the user may write", 0444, 0777},
      {"file 0644 of another user's in a folder the user may not write", 0644, 0755},
      {"file 0444 in a folder the user may not write", 0444, 0555},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("store");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string db = folder + "/m.db";
    WriteFile(dir.File("one.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
    ASSERT_EQ(Services({"import", "--db", db, dir.File("one.tsv")}).status, 0);
    chmod(dir.File("").c_str(), 0755);
    chmod(db.c_str(), c.file_mode);
    chmod(folder.c_str(), c.folder_mode);
    if (geteuid() != 0 && c.file_mode == 0644) continue;  // the file is the tester's own

    Finished exported = run({"export", "--db", db});
    EXPECT_EQ(exported.status, 0) << c.what << ": " << exported.err;
    EXPECT_EQ(exported.out, BdhdLine(kBdhdHash, kEd2kHash)) << c.what;
    Finished imported = run({"import", "--db", db, dir.File("one.tsv")});
    EXPECT_EQ(imported.status, 1) << c.what;
    EXPECT_NE(imported.err.find("read-only"), std::string::npos) << c.what << ": " << imported.err;
    Finished forgotten = run({"forget-demo", "--db", db});
    EXPECT_EQ(forgotten.status, 1) << c.what;
    EXPECT_NE(forgotten.err.find("read-only"), std::string::npos)
        << c.what << ": " << forgotten.err;

    std::vector<std::string> serve = as_user;
    serve.insert(serve.end(), {"--listen", "127.0.0.1:0", "--db", db, "-q"});
    RunningServer server(serve.front(), std::vector<std::string>(serve.begin() + 1, serve.end()));
    ASSERT_GT(server.port(), 0) << c.what;
    EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).body, kEd2kHash) << c.what;
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0) << c.what;
    chmod(folder.c_str(), 0755);
  }
}

// A store served by a user who may not write it follows what its owner
// imports meanwhile: new keys and new answers show without a restart. The
// server runs as nobody, or on a read-only mount of the store's folder.
TEST(Program, AStoreServedReadOnlySeesWhatItsOwnerImports) {
  const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=nobody",
                                              "--regid=nogroup", "--clear-groups", kProgram};
  const struct {
    const char* what;
    mode_t file_mode;
    mode_t folder_mode;
    bool read_only_mount;
  } cases[] = {
      {"file 0644 of another user's in a folder the user may not write", 0644, 0755, false},
      {"file 0444 in a folder 0555", 0444, 0555, false},
      {"read-only mount", 0644, 0755, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("store");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string db = folder + "/m.db";
    WriteFile(dir.File("one.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
    ASSERT_EQ(Services({"import", "--db", db, dir.File("one.tsv")}).status, 0) << c.what;
    chmod(dir.File("").c_str(), 0755);
    chmod(db.c_str(), c.file_mode);
    chmod(folder.c_str(), c.folder_mode);

    const std::string mount = "mount --bind -o ro " + folder + " " + folder + " && ";
    const std::string serve = std::string(kProgram) + " --listen 127.0.0.1:0 -q --db " + db;
    std::vector<std::string> command;
    if (c.read_only_mount) {
      if (testing::RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", mount + "true"}).status != 0) {
        continue;  // no mount namespace here
      }
      command = {"/usr/bin/unshare", "-rm", "sh", "-c", mount + "exec " + serve};
    } else {
      // Only root can import as the owner while another user serves.
      if (geteuid() != 0 || access(as_nobody.front().c_str(), X_OK) != 0) continue;
      command = as_nobody;
      command.insert(command.end(), {"--listen", "127.0.0.1:0", "-q", "--db", db});
    }
    RunningServer server(command.front(),
                         std::vector<std::string>(command.begin() + 1, command.end()));
    ASSERT_GT(server.port(), 0) << c.what;
    EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).body, kEd2kHash) << c.what;
    const std::string new_key(32, 'A');
    EXPECT_EQ(RawGet(server.port(), "/f2e?ID=" + new_key).status, 404) << c.what;

    WriteFile(dir.File("two.tsv"),
              BdhdLine(kBdhdHash, kOtherEd2kHash) + BdhdLine(new_key, kEd2kHash));
    Finished imported = Services({"import", "--db", db, dir.File("two.tsv")});
    EXPECT_EQ(imported.status, 0) << c.what << ": " << imported.err;
    EXPECT_EQ(RawGet(server.port(), std::string("/f2e?ID=") + kBdhdHash).body, kOtherEd2kHash)
        << c.what;
    EXPECT_EQ(RawGet(server.port(), "/f2e?ID=" + new_key).body, kEd2kHash) << c.what;
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0) << c.what;
    chmod(folder.c_str(), 0755);
  }
}

}  // namespace
}  // namespace linkmill::services
