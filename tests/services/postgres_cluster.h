// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server of the test program's own: a cluster made with initdb
// in a fresh folder, listening on a Unix socket in that folder and on
// 127.0.0.1 at a free port, without durability (the tests need no crash
// safety, and fsync would only slow them). initdb refuses root, so under root
// the server runs as the user postgres, whose folder it then is. A guard
// process stops the server and removes the folder when the test program ends,
// however it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace linkmill::services::testing {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Why the server does not run; empty when it does.
  const std::string& failure() const { return failure_; }

  // The name of a new, empty database; empty, with the reason in *error.
  std::string NewDatabase(std::string* error);
  // The URI of database through the Unix socket, and through TCP.
  std::string SocketUri(const std::string& database) const;
  std::string TcpUri(const std::string& database) const;
  const std::string& socket_folder() const { return folder_; }
  int port() const { return port_; }
  // The user the tests connect as.
  static constexpr const char* kUser = "linkmill";

  // Stops the server (fast: connections are cut) and starts it again on the
  // same data; false, with the reason in *error, when pg_ctl failed.
  bool Stop(std::string* error);
  bool Start(std::string* error);

  // Stops every process of the server with SIGSTOP, as a server hangs: its
  // sockets stay open and connections are still taken by the system, but
  // nothing answers. Resume lets it go on. False, with the reason in *error.
  bool Pause(std::string* error);
  bool Resume(std::string* error);

  // Runs sql in database; false, with the reason in *error.
  bool Execute(const std::string& database, const std::string& sql, std::string* error);

 private:
  // command run as the server's user, with its output kept for a failure.
  bool RunAsServerUser(std::vector<std::string> command, std::string* error);

  std::string bin_;     // the server's programs
  std::string folder_;  // the data, the socket and the log
  int port_ = -1;
  int guard_pipe_ = -1;
  pid_t guard_ = -1;
  int databases_ = 0;
  bool paused_ = false;
  std::string failure_;
};

// The program's one cluster, started on first use.
PostgresCluster& SharedCluster();

}  // namespace linkmill::services::testing
