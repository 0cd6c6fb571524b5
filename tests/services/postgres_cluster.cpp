// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/postgres_cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

// posix_spawn is handed environ, so the guard shell inherits this program's environment.
extern char** environ;

namespace linkmill::services::testing {
namespace {

constexpr const char* kServerUser = "postgres";

// The newest installed server's programs, or $LINKMILL_PG_BINDIR.
std::string ServerPrograms() {
  // A set LINKMILL_PG_BINDIR wins, even when empty; an empty value then reads as no server found.
  if (const char* given = std::getenv("LINKMILL_PG_BINDIR")) return given;
  std::vector<std::string> found;
  std::error_code ec;
  // Passing ec makes a missing folder yield no entries instead of an exception.
  for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (std::filesystem::exists(version.path() / "bin" / "initdb")) {
      found.push_back((version.path() / "bin").string());
    }
  }
  // Shorter names sort first, then by text, so version folder 16 sorts after 9 and back() is the
  // higher number.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return found.empty() ? std::string() : found.back();
}

// Binding to port 0 lets the kernel choose; getsockname reads the choice back, then the socket is
// closed. Failure gives -1.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// Wraps word in single quotes for sh, turning each inner quote into '\'', so it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The server's processes: the postmaster, named first in its pid file, and
// its children.
std::vector<pid_t> ServerProcesses(const std::string& data) {
  std::ifstream pid_file(data + "/postmaster.pid");
  pid_t postmaster = -1;
  // A missing or unreadable pid file means no server: an empty list.
  if (!(pid_file >> postmaster) || postmaster <= 0) return {};
  std::vector<pid_t> processes{postmaster};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...", the name possibly holding spaces.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = -1;
    if (rest >> state >> parent && parent == postmaster) {
      // Only numbered /proc entries have a stat file, so the folder name parses as a pid here.
      processes.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
  }
  return processes;
}

}  // namespace

// Each failure leaves its reason in failure_ and returns early; NewDatabase hands that reason to
// every caller.
PostgresCluster::PostgresCluster() : bin_(ServerPrograms()) {
  if (bin_.empty()) {
    failure_ = "no PostgreSQL server in /usr/lib/postgresql (scripts/install-deps --test)";
    return;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "linkmill-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    failure_ = "cannot make a folder for the server";
    return;
  }
  folder_ = pattern;
  // As root, the folder goes to the postgres user, which runs initdb and the server.
  if (geteuid() == 0) {
    const passwd* user = getpwnam(kServerUser);
    if (!user || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      failure_ =
          "the tests run as root, and initdb refuses root: the server needs the user "
          "postgres (scripts/install-deps --test)";
      std::filesystem::remove_all(folder_);
      return;
    }
  }
  // The guard waits for the end of its standard input, which is the end of
  // this program, and then stops the server and removes its folder.
  int pipe_ends[2];
  // Only the guard holds the read end and this object keeps the write end; close-on-exec keeps
  // other children from holding it too, so the end of this process brings EOF to cat.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    failure_ = "cannot make a pipe for the guard";
    return;
  }
  const std::string run_as = geteuid() == 0 ? "runuser -u postgres -- " : "";
  const std::string cleanup = "cat >/dev/null; " + run_as + Quoted(bin_ + "/pg_ctl") + " -D " +
                              Quoted(folder_ + "/data") + " -m immediate stop >/dev/null 2>&1; " +
                              "rm -rf " + Quoted(folder_);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The guard's standard input becomes the read end; dup2 drops close-on-exec on the copy, so the
  // shell keeps it.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own, so that what kills this program's group spares it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const char* argv[] = {"/bin/sh", "-c", cleanup.c_str(), nullptr};
  if (posix_spawn(&guard_, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ) !=
      0) {
    guard_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent closes its read end, leaving the guard as its only reader.
  close(pipe_ends[0]);
  guard_pipe_ = pipe_ends[1];
  if (guard_ < 0) {
    failure_ = "cannot start the guard";
    return;
  }
  port_ = FreePort();
  std::string error;
  // initdb makes the cluster with kUser as superuser and trust authentication, then the server is
  // started; either error becomes failure_.
  if (!RunAsServerUser(
          {bin_ + "/initdb", "--pgdata=" + folder_ + "/data", "--username=" + std::string(kUser),
           "--auth=trust", "--encoding=UTF8", "--locale=C", "--no-sync"},
          &error) ||
      !Start(&error)) {
    failure_ = error;
  }
}

// A negative pipe means nothing was started. A paused server is resumed first so the stop can
// finish, and closing the pipe sets the guard off; waiting for it means the folder is gone on
// return.
PostgresCluster::~PostgresCluster() {
  if (guard_pipe_ < 0) return;
  std::string ignored;
  if (paused_) Resume(&ignored);
  if (failure_.empty()) Stop(&ignored);
  close(guard_pipe_);
  int status = 0;
  waitpid(guard_, &status, 0);
}

// As root, {"/b/initdb", "--x"} runs as /usr/sbin/runuser -u postgres -- /b/initdb --x; otherwise
// /b/initdb runs with just "--x".
bool PostgresCluster::RunAsServerUser(std::vector<std::string> command, std::string* error) {
  std::string program = command.front();
  if (geteuid() == 0) {
    command.insert(command.begin(), {"-u", kServerUser, "--"});
    program = "/usr/sbin/runuser";
  } else {
    command.erase(command.begin());
  }
  const linkmill::testing::Finished done = linkmill::testing::RunProgram(program, command);
  if (done.status == 0) return true;
  *error = program + " failed (" + std::to_string(done.status) + "): " + done.out + done.err;
  return false;
}

bool PostgresCluster::Start(std::string* error) {
  // -k puts the server's Unix socket in folder_, the host that SocketUri names; the durability
  // settings are turned off.
  const std::string settings = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                               " -k " + folder_ +
                               " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                               " -c shared_buffers=16MB -c max_connections=200";
  // -w makes pg_ctl return only once the server accepts connections, and -s keeps it quiet.
  return RunAsServerUser({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/log", "-w",
                          "-s", "-o", settings, "start"},
                         error);
}

bool PostgresCluster::Stop(std::string* error) {
  return RunAsServerUser(
      {bin_ + "/pg_ctl", "-D", folder_ + "/data", "-w", "-s", "-m", "fast", "stop"}, error);
}

bool PostgresCluster::Pause(std::string* error) {
  const std::vector<pid_t> processes = ServerProcesses(folder_ + "/data");
  if (processes.empty()) {
    *error = "no server process to stop";
    return false;
  }
  // The postmaster first, so that it starts no child after the others stopped.
  for (const pid_t process : processes) kill(process, SIGSTOP);
  paused_ = true;
  return true;
}

bool PostgresCluster::Resume(std::string* error) {
  const std::vector<pid_t> processes = ServerProcesses(folder_ + "/data");
  if (processes.empty()) {
    *error = "no server process to continue";
    return false;
  }
  // Reverse order continues the children before the postmaster.
  for (auto process = processes.rbegin(); process != processes.rend(); ++process) {
    kill(*process, SIGCONT);
  }
  paused_ = false;
  return true;
}

// A directory as host makes libpq connect through the Unix socket in that folder.
std::string PostgresCluster::SocketUri(const std::string& database) const {
  return "postgresql://" + std::string(kUser) + "@/" + database + "?host=" + folder_ +
         "&port=" + std::to_string(port_);
}

std::string PostgresCluster::TcpUri(const std::string& database) const {
  return "postgres://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

// Each call opens and closes its own connection; statements that return rows count as success too.
bool PostgresCluster::Execute(const std::string& database, const std::string& sql,
                              std::string* error) {
  PGconn* conn = PQconnectdb(SocketUri(database).c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* result = PQexec(conn, sql.c_str());
    ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
  }
  if (!ok) *error = sql + ": " + PQerrorMessage(conn);
  PQfinish(conn);
  return ok;
}

std::string PostgresCluster::NewDatabase(std::string* error) {
  if (!failure_.empty()) {
    *error = failure_;
    return {};
  }
  // Names run store1, store2 and on, one per call on this cluster.
  const std::string name = "store" + std::to_string(++databases_);
  if (!Execute("postgres", "CREATE DATABASE " + name, error)) return {};
  return name;
}

// One cluster for the whole test program, made on first use and torn down at exit.
PostgresCluster& SharedCluster() {
  static PostgresCluster cluster;
  return cluster;
}

}  // namespace linkmill::services::testing
