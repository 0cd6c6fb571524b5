// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-services on a PostgreSQL store, as a program: the ways of naming
// the database, imports, instances that share one store, replicas, and a
// database server that goes away and comes back while lookups keep coming.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/child_process.h"
#include "services/postgres_cluster.h"
#include "services/raw_http.h"
#include "services/temp_dir.h"

namespace linkmill::services {
namespace {

using testing::Finished;
using testing::RawGet;
using testing::RawResponse;
using testing::RunningServer;
using testing::SharedCluster;
using testing::TempDir;
using testing::WriteFile;

const std::string kProgram = LINKMILL_SERVICES_PROGRAM;
constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOtherEd2kHash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
const std::string kLookup = std::string("/f2e?ID=") + kBdhdHash;

std::string BdhdLine(const std::string& bdhd, const std::string& ed2k) {
  return "bdhd\t" + bdhd + "\t" + ed2k + "\n";
}

Finished Services(const std::vector<std::string>& args) {
  return testing::RunProgram(kProgram, args);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh database for each test and a folder for its files.
class PostgresProgram : public ::testing::Test {
 protected:
  void SetUp() override { uri_ = NewDatabaseUri(); }

  std::string NewDatabaseUri() {
    std::string error;
    const std::string name = SharedCluster().NewDatabase(&error);
    EXPECT_FALSE(name.empty()) << error;
    return SharedCluster().SocketUri(name);
  }

  // Imports text as a mapping file into db; the program's exit status.
  int Import(const std::string& db, const std::string& text) {
    const std::string file = dir_.File("import-" + std::to_string(++imports_) + ".tsv");
    WriteFile(file, text);
    Finished r = Services({"import", "--db", db, file});
    EXPECT_EQ(r.err, "") << r.err;
    return r.status;
  }

  TempDir dir_;
  std::string uri_;
  int imports_ = 0;
};

// libpq reads the URI: through the socket, through TCP, either scheme, and
// with what the URI leaves out taken from the PG* environment.
TEST_F(PostgresProgram, NamesTheDatabaseInEveryFormLibpqKnows) {
  std::string error;
  const std::string name = SharedCluster().NewDatabase(&error);
  ASSERT_FALSE(name.empty()) << error;
  const std::string env = "/usr/bin/env";
  const std::string pg_env[] = {"PGHOST=" + SharedCluster().socket_folder(),
                                "PGPORT=" + std::to_string(SharedCluster().port()),
                                std::string("PGUSER=") + testing::PostgresCluster::kUser};
  const struct {
    const char* form;
    std::vector<std::string> command;  // before the command's own arguments
  } forms[] = {
      {"socket", {kProgram, "--db", SharedCluster().SocketUri(name)}},
      {"tcp", {kProgram, "--db", SharedCluster().TcpUri(name)}},
      {"environment", {pg_env[0], pg_env[1], pg_env[2], kProgram, "--db", "postgresql:///" + name}},
  };
  int round = 0;
  for (const auto& f : forms) {
    const std::string ed2k = std::string(31, 'A') + std::to_string(++round);
    WriteFile(dir_.File("m.tsv"), BdhdLine(kBdhdHash, ed2k));
    std::vector<std::string> import = f.command;
    import.insert(import.end(), {"import", dir_.File("m.tsv")});
    Finished imported = testing::RunProgram(env, import);
    EXPECT_EQ(imported.status, 0) << f.form << ": " << imported.err;
    std::vector<std::string> exporter = f.command;
    exporter.push_back("export");
    Finished exported = testing::RunProgram(env, exporter);
    EXPECT_EQ(exported.status, 0) << f.form << ": " << exported.err;
    EXPECT_EQ(exported.out, BdhdLine(kBdhdHash, ed2k)) << f.form;
  }
}

// A bad line anywhere, after good lines that are already on their way to the
// server, leaves the store as it was; the first 100 bad lines are named.
TEST_F(PostgresProgram, ImportIsAllOrNothing) {
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  std::string file = BdhdLine(kBdhdHash, kOtherEd2kHash);
  for (int i = 0; i < 5000; ++i) {
    char key[33];
    std::snprintf(key, sizeof key, "%032X", i);
    file += BdhdLine(key, kEd2kHash);
  }
  for (int i = 0; i < 150; ++i) file += "bad line\n";
  WriteFile(dir_.File("bad.tsv"), file);
  Finished bad = Services({"import", "--db", uri_, dir_.File("bad.tsv")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(dir_.File("bad.tsv") + ":5101: "), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find(dir_.File("bad.tsv") + ":5102: "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("50 more bad line(s) not shown"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("nothing imported"), std::string::npos) << bad.err;
  EXPECT_EQ(Services({"export", "--db", uri_}).out, BdhdLine(kBdhdHash, kEd2kHash));
}

// Two servers on one database: an import answers through both, and lookups
// asked while it runs see the old answer or the new one, never an error.
TEST_F(PostgresProgram, InstancesOnOneStoreAnswerAlikeThroughAnImport) {
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  RunningServer first(kProgram, {"--listen", "127.0.0.1:0", "--quiet", "--db", uri_});
  RunningServer second(kProgram, {"--listen", "127.0.0.1:0", "--quiet", "--db", uri_});
  ASSERT_GT(first.port(), 0);
  ASSERT_GT(second.port(), 0);
  for (const int port : {first.port(), second.port()}) {
    EXPECT_EQ(RawGet(port, kLookup).body, kEd2kHash) << port;
  }

  // The new answer comes last in a file long enough to take a while.
  std::string file;
  for (int i = 0; i < 50000; ++i) {
    char key[33];
    std::snprintf(key, sizeof key, "%032X", i);
    file += BdhdLine(key, kEd2kHash);
  }
  file += BdhdLine(kBdhdHash, kOtherEd2kHash);
  std::atomic<bool> imported{false};
  std::atomic<int> asked{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> lookups;
  for (const int port : {first.port(), second.port()}) {
    lookups.emplace_back([&, port] {
      while (!imported) {
        RawResponse r = RawGet(port, kLookup);
        ++asked;
        if (r.status != 200 || (r.body != kEd2kHash && r.body != kOtherEd2kHash)) {
          ADD_FAILURE() << port << ": " << r.status << " " << r.body;
          ++wrong;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  const int status = Import(uri_, file);
  imported = true;
  for (std::thread& t : lookups) t.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(asked, 0);
  for (const int port : {first.port(), second.port()}) {
    EXPECT_EQ(RawGet(port, kLookup).body, kOtherEd2kHash) << port;
  }
  EXPECT_EQ(first.SignalAndWait(SIGTERM), 0);
  EXPECT_EQ(second.SignalAndWait(SIGTERM), 0);
}

// The database server stops while lookups keep coming: they are answered 503
// with Retry-After, never 404 and never a wrong answer, the request log says
// why, and once the server is back every answer is right again without a
// restart of the services.
TEST_F(PostgresProgram, AnswersUnavailableWhileTheDatabaseIsGoneAndRecovers) {
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  const std::string log = dir_.File("log");
  const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  RunningServer server(kProgram, {"--listen", "127.0.0.1:0", "--db", uri_}, err);
  close(err);
  ASSERT_GT(server.port(), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> found{0};
  std::atomic<int> unavailable{0};
  std::vector<std::thread> load;
  for (int t = 0; t < 4; ++t) {
    load.emplace_back([&] {
      while (!stop) {
        RawResponse r = RawGet(server.port(), kLookup);
        if (r.status == 200 && r.body == kEd2kHash) {
          ++found;
        } else if (r.status == 503) {
          ++unavailable;
          EXPECT_NE(r.head.find("Retry-After: 1\r\n"), std::string::npos) << r.head;
        } else {
          ADD_FAILURE() << r.status << " " << r.body;
        }
      }
    });
  }
  const auto wait_for = [](const std::atomic<int>& count) {
    const int start = count;
    for (int i = 0; i < 200 && count == start; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return count > start;
  };
  EXPECT_TRUE(wait_for(found));
  std::string error;
  ASSERT_TRUE(SharedCluster().Stop(&error)) << error;
  EXPECT_TRUE(wait_for(unavailable));
  const RawResponse gone = RawGet(server.port(), kLookup);
  EXPECT_EQ(gone.status, 503);
  ASSERT_TRUE(SharedCluster().Start(&error)) << error;
  EXPECT_TRUE(wait_for(found));
  stop = true;
  for (std::thread& t : load) t.join();

  // Back for good: every answer right.
  for (int i = 0; i < 20; ++i) {
    RawResponse r = RawGet(server.port(), kLookup);
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.body, kEd2kHash) << i;
  }
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  const std::string lines = ReadWhole(log);
  EXPECT_NE(lines.find(kLookup + " 503 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("(cannot reach the store: "), std::string::npos) << lines;
}

// Lookups go to the replica given; with one that cannot be reached, to the
// primary; a replica needs a PostgreSQL store.
TEST_F(PostgresProgram, ServesLookupsFromReplicas) {
  const std::string replica = NewDatabaseUri();
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  ASSERT_EQ(Import(replica, BdhdLine(kBdhdHash, kOtherEd2kHash)), 0);
  const struct {
    std::string replica;
    const char* answer;
  } cases[] = {
      {replica, kOtherEd2kHash},
      {SharedCluster().SocketUri("no_such_database"), kEd2kHash},
  };
  for (const auto& c : cases) {
    RunningServer server(
        kProgram, {"--listen", "127.0.0.1:0", "--quiet", "--db", uri_, "--db-replica", c.replica});
    ASSERT_GT(server.port(), 0) << c.replica;
    EXPECT_EQ(RawGet(server.port(), kLookup).body, c.answer) << c.replica;
    EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  }
}

}  // namespace
}  // namespace linkmill::services
