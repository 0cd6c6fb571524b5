// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/postgres_calls.h"

#include <poll.h>

#include <cerrno>

namespace linkmill::services {
namespace {

// Waits until the socket of conn is ready for events, or deadline; false
// when the deadline came first. A failing poll is left to libpq's next call
// to report.
bool WaitForSocket(PGconn* conn, short events, PgClock::time_point deadline) {
  // Loops until the socket is ready or the deadline passes. The time left is worked out again on
  // each pass, so a poll cut short by a signal does not stretch the wait. It is rounded up, so 0.4
  // ms left becomes a 1 ms poll rather than an early false.
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - PgClock::now()).count();
    if (left <= 0) return false;
    pollfd ready{PQsocket(conn), events, 0};
    // With no socket there is nothing to wait on, so the caller's next libpq call is left to tell
    // the connection's state.
    if (ready.fd < 0) return true;
    // The wait is capped at 60 s so the cast to int cannot overflow. With 90 s left, it polls 60
    // s, then loops and polls the remaining 30 s.
    const int n = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n > 0 || (n < 0 && errno != EINTR)) return true;
  }
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

// Folds each run of spaces, tabs and line ends into one space and drops those at either end, so
// libpq's multi-line text fits one log line. For example, "FATAL:  bad\n" becomes "FATAL: bad". A
// pending space is written only before the next visible character.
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

PGconn* ConnectPg(const char* const* keywords, const char* const* values,
                  PgClock::time_point deadline, std::string* error, bool* timed_out) {
  *timed_out = false;
  // The expand_dbname argument of 1 lets a dbname value be a whole connection string or URI.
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
    // Each polling status names the direction to wait for. Every wait uses the same deadline, so
    // the whole connect, not each step, is bounded.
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

// Reads every result of the command, keeps the first and clears the rest. Only a null from
// PQgetResult ends the loop, which leaves the connection free for its next command. On timeout it
// returns null, and results may still be pending.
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

// Reads every pending result, even after a failure, so the connection ends idle. Only the first
// failure's message is kept in *error.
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
