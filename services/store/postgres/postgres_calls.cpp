// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_calls.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace linkmill::services {
namespace {

// Readable once the process stops waiting for its servers.
int StopFd() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

std::atomic<bool> stopped{false};

// Waits until the socket of conn is ready for events, or deadline; false
// when the deadline came first, or the waits were stopped. A failing poll is
// left to libpq's next call to report.
bool WaitForSocket(PGconn* conn, short events, PgClock::time_point deadline) {
  for (;;) {
    if (stopped) return false;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - PgClock::now()).count();
    if (left <= 0) return false;
    pollfd ready[] = {{PQsocket(conn), events, 0}, {StopFd(), POLLIN, 0}};
    if (ready[0].fd < 0) return true;
    const int n = poll(ready, 2, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready[1].revents != 0) return false;
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

std::string PgMessage(PGconn* conn) {
  std::string message = conn ? PQerrorMessage(conn) : "out of memory";
  std::string line;
  bool space = false;
  for (const char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = !line.empty();
    } else {
      if (space) line += ' ';
      line += c;
      space = false;
    }
  }
  return line.empty() ? "no reason given" : line;
}

std::string DescribePg(PGconn* conn, const std::string& what) {
  return what + ": " + PgMessage(conn);
}

bool RunPg(PGconn* conn, const char* sql, std::string* error) {
  PgResult result(PQexec(conn, sql));
  if (Succeeded(result.get())) return true;
  *error = DescribePg(conn, "the store refused a command");
  return false;
}

void StopPgWaits() {
  stopped = true;
  const std::uint64_t one = 1;
  if (write(StopFd(), &one, sizeof one) < 0) {
    // Already woken as often as a counter holds; every wait sees the flag.
  }
}

bool PgWaitsStopped() { return stopped; }

PGconn* ConnectPg(const char* const* keywords, const char* const* values,
                  PgClock::time_point deadline, std::string* error, bool* timed_out) {
  *timed_out = false;
  PGconn* conn = PQconnectStartParams(keywords, values, 1);
  if (!conn || PQstatus(conn) == CONNECTION_BAD) {
    *error = PgMessage(conn);
    PQfinish(conn);
    return nullptr;
  }
  // libpq asks to be polled first when the socket can be written.
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK) {
    if (status == PGRES_POLLING_FAILED) {
      *error = PgMessage(conn);
      PQfinish(conn);
      return nullptr;
    }
    if (!WaitForSocket(conn, status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      *timed_out = true;
      *error = "no answer in time";
      PQfinish(conn);
      return nullptr;
    }
    status = PQconnectPoll(conn);
  }
  return conn;
}

PgResult AwaitPg(PGconn* conn, PgClock::time_point deadline, bool* timed_out) {
  *timed_out = false;
  PgResult first;
  for (;;) {
    while (PQisBusy(conn)) {
      if (!WaitForSocket(conn, POLLIN, deadline)) {
        *timed_out = true;
        return nullptr;
      }
      // A connection that broke is told by the result that follows.
      if (!PQconsumeInput(conn)) break;
    }
    PGresult* result = PQgetResult(conn);
    if (!result) return first;
    if (first) {
      PQclear(result);
    } else {
      first.reset(result);
    }
  }
}

bool DrainPg(PGconn* conn, std::string* error) {
  bool ok = true;
  while (PgResult result{PQgetResult(conn)}) {
    if (ok && !Succeeded(result.get())) {
      *error = DescribePg(conn, "the store refused a command");
      ok = false;
    }
  }
  return ok;
}

}  // namespace linkmill::services
