// SPDX-License-Identifier: GPL-3.0-or-later
// The few libpq calls the PostgreSQL store makes, each reporting what went wrong.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>

namespace linkmill::services {

struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultClear>;

// The connection's last message on one line (libpq's run over several).
std::string PgMessage(PGconn* conn);

// what, and the connection's last message on one line (libpq's run over several).
std::string DescribePg(PGconn* conn, const std::string& what);

// Runs one command; false, with the reason in *error, unless it succeeded.
bool RunPg(PGconn* conn, const char* sql, std::string* error);

// Takes the results that follow a command until the last; false, with the
// reason in *error, when one of them is a failure.
bool DrainPg(PGconn* conn, std::string* error);

using PgClock = std::chrono::steady_clock;

// Connects to what the libpq URI or key=value options say, waiting no later
// than deadline: libpq's own connect_timeout counts each host and address
// afresh, and a server that accepts and then says nothing (a stopped process)
// would hold a blocking connect that long for every one. Null, with libpq's
// reason in *error, or "timed_out" set when the deadline passed first. Names
// are looked up before the wait starts, by the system's resolver.
PGconn* ConnectPg(const char* const* keywords, const char* const* values,
                  PgClock::time_point deadline, std::string* error, bool* timed_out);

// The first result of a command sent with PQsend..., the others taken and
// dropped, waiting for them no later than deadline. Null with *timed_out set
// when the deadline passed first: the connection is then in the middle of a
// command and can only be closed.
PgResult AwaitPg(PGconn* conn, PgClock::time_point deadline, bool* timed_out);

// Ends every wait of ConnectPg and AwaitPg in this process at once, as if its
// deadline had passed, and every later one: for a process that is stopping,
// which would otherwise wait for a server that hangs up to its deadline.
// Safe from any thread.
void StopPgWaits();
bool PgWaitsStopped();

}  // namespace linkmill::services
