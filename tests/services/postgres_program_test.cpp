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
using testing::ReadWhole;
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
  const RawResponse unhealthy = RawGet(server.port(), "/health");
  EXPECT_EQ(unhealthy.status, 503);
  EXPECT_NE(unhealthy.head.find("Retry-After: 1\r\n"), std::string::npos) << unhealthy.head;
  ASSERT_TRUE(SharedCluster().Start(&error)) << error;
  EXPECT_TRUE(wait_for(found));
  EXPECT_EQ(RawGet(server.port(), "/health").status, 200);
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

// How many times text occurs in lines.
int Occurrences(const std::string& lines, const std::string& text) {
  int count = 0;
  for (std::size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// A replica that hangs (its processes stopped, its connections open) is
// skipped once a lookup on it runs out of time, and the primary answers; with
// the primary hung too, lookups are answered 503 in time, never left hanging
// (RawGet gives up after 5 s of silence) and never wrong. Both back, the
// replica answers again. Its going and coming back are each logged once.
TEST_F(PostgresProgram, ALookupOutlivesHungDatabases) {
  testing::PostgresCluster replica_cluster;
  ASSERT_EQ(replica_cluster.failure(), "");
  std::string error;
  const std::string replica_name = replica_cluster.NewDatabase(&error);
  ASSERT_FALSE(replica_name.empty()) << error;
  const std::string replica = replica_cluster.SocketUri(replica_name);
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  ASSERT_EQ(Import(replica, BdhdLine(kBdhdHash, kOtherEd2kHash)), 0);
  const std::string log = dir_.File("log");
  const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  RunningServer server(kProgram,
                       {"--listen", "127.0.0.1:0", "--quiet", "--db-timeout", "1", "--db", uri_,
                        "--db-replica", replica},
                       err);
  close(err);
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(RawGet(server.port(), kLookup).body, kOtherEd2kHash);

  ASSERT_TRUE(replica_cluster.Pause(&error)) << error;
  for (int i = 0; i < 6; ++i) {
    const RawResponse r = RawGet(server.port(), kLookup);
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_EQ(r.body, kEd2kHash) << i;
    if (i == 2) {
      EXPECT_EQ(RawGet(server.port(), "/health").status, 200);
    }
  }
  ASSERT_TRUE(SharedCluster().Pause(&error)) << error;
  for (int i = 0; i < 4; ++i) {
    const RawResponse r =
        i == 3 ? RawGet(server.port(), "/health") : RawGet(server.port(), kLookup);
    EXPECT_EQ(r.status, 503) << i;
    EXPECT_NE(r.head.find("Retry-After: 1\r\n"), std::string::npos) << i << ": " << r.head;
  }
  ASSERT_TRUE(SharedCluster().Resume(&error)) << error;
  ASSERT_TRUE(replica_cluster.Resume(&error)) << error;
  // Each database is asked again after a pause: until then, 503.
  std::string answer;
  for (int i = 0; i < 100 && answer != kOtherEd2kHash; ++i) {
    const RawResponse r = RawGet(server.port(), kLookup);
    ASSERT_TRUE(r.status == 503 ||
                (r.status == 200 && (r.body == kEd2kHash || r.body == kOtherEd2kHash)))
        << i << ": " << r.status << " " << r.body;
    answer = r.body;
    if (answer != kOtherEd2kHash) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(answer, kOtherEd2kHash);
  // /metrics tells which database answered and which failed.
  const std::string metrics = RawGet(server.port(), "/metrics").body;
  for (const char* line : {"linkmill_store_up{database=\"replica1\"} 1\n",
                           "linkmill_store_up{database=\"primary\"} 0\n"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
  }
  for (const char* line : {"linkmill_store_errors_total{database=\"replica1\"} 0\n",
                           "linkmill_store_lookups_total{database=\"replica1\"} 0\n",
                           "linkmill_store_lookups_total{database=\"primary\"} 0\n"}) {
    EXPECT_EQ(metrics.find(line), std::string::npos) << line << metrics;
  }
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);

  const std::string lines = ReadWhole(log);
  const std::string shown = "the replica user=linkmill dbname=" + replica_name +
                            " host=" + replica_cluster.socket_folder() +
                            " port=" + std::to_string(replica_cluster.port());
  EXPECT_EQ(Occurrences(lines, "does not answer"), 2) << lines;  // the replica, then the primary
  EXPECT_EQ(Occurrences(lines, shown), 2) << lines;
  EXPECT_EQ(Occurrences(lines, shown + " answers again"), 1) << lines;
  EXPECT_EQ(lines.find(replica_cluster.socket_folder() + "&"), std::string::npos) << lines;
}

// SIGTERM stops the server at once while a lookup waits on a database that
// hangs, however long the store's time-out: the wait is cut, not sat out.
TEST_F(PostgresProgram, StopsAtOnceWhileALookupWaitsOnAHungDatabase) {
  ASSERT_EQ(Import(uri_, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  RunningServer server(
      kProgram, {"--listen", "127.0.0.1:0", "--quiet", "--db-timeout", "3600", "--db", uri_});
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(RawGet(server.port(), kLookup).body, kEd2kHash);
  std::string error;
  ASSERT_TRUE(SharedCluster().Pause(&error)) << error;
  std::thread waiting([&] { RawGet(server.port(), kLookup); });
  // /metrics needs no database: it shows when the lookup holds its connection.
  const std::string in_use = "linkmill_store_connections_in_use{database=\"primary\"} 1\n";
  bool holding = false;
  for (int i = 0; i < 300 && !holding; ++i) {
    holding = RawGet(server.port(), "/metrics").body.find(in_use) != std::string::npos;
    if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(holding) << "the lookup never reached the database";
  kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.WaitForExit(std::chrono::seconds(60)), 0);
  ASSERT_TRUE(SharedCluster().Resume(&error)) << error;
  waiting.join();
}

// With replicas, an instance starts while its primary cannot be reached, and
// serves the lookups from them; without a replica that answers, it does not
// start. An import, which needs the primary, says why it cannot run.
TEST_F(PostgresProgram, StartsWithoutItsPrimaryWhileAReplicaAnswers) {
  const std::string replica = NewDatabaseUri();
  ASSERT_EQ(Import(replica, BdhdLine(kBdhdHash, kEd2kHash)), 0);
  // A folder where no server has its socket.
  const std::string gone = "postgresql://linkmill@/linkmill?host=" + dir_.File("");
  const std::string log = dir_.File("log");
  const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  RunningServer server(kProgram, {"--listen", "127.0.0.1:0", "--db", gone, "--db-replica", replica},
                       err);
  close(err);
  ASSERT_GT(server.port(), 0) << ReadWhole(log);
  const RawResponse r = RawGet(server.port(), kLookup);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, kEd2kHash);
  EXPECT_EQ(RawGet(server.port(), "/health").status, 200);
  EXPECT_EQ(server.SignalAndWait(SIGTERM), 0);
  EXPECT_NE(ReadWhole(log).find("the primary user=linkmill dbname=linkmill host="),
            std::string::npos)
      << ReadWhole(log);

  Finished alone = Services({"--listen", "127.0.0.1:0", "--idle-exit", "1", "--db", gone,
                             "--db-replica", SharedCluster().SocketUri("no_such_database")});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("no replica answers"), std::string::npos) << alone.err;
  WriteFile(dir_.File("m.tsv"), BdhdLine(kBdhdHash, kEd2kHash));
  Finished imported = Services({"import", "--db", gone, dir_.File("m.tsv")});
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find("cannot connect to user=linkmill dbname=linkmill host="),
            std::string::npos)
      << imported.err;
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
