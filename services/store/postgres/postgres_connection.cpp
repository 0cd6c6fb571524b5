// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_connection.h"

#include <cstdlib>

#include "services/store/postgres/postgres_calls.h"
#include "services/store/postgres/postgres_copy.h"

namespace linkmill::services {
namespace {

// The prepared lookups, by name, for the bdhd table, then for the qvod table.
constexpr const char* kFindName[] = {"find_bdhd", "find_qvod"};
// Indexed by TableOf, 0 for the bdhd table and 1 for the qvod table, like the other statement
// arrays; each takes the upper-case key as $1.
constexpr const char* kFind[] = {
    "SELECT ed2k FROM bdhd WHERE hash = $1",
    "SELECT link FROM qvod WHERE hash = $1",
};

// Many keys at once, as one array parameter.
constexpr const char* kFindManyName[] = {"find_many_bdhd", "find_many_qvod"};
// Each row carries its hash beside its answer so the caller can pair them; keys that are not in
// the table give no row.
constexpr const char* kFindMany[] = {
    "SELECT hash, ed2k FROM bdhd WHERE hash = ANY($1::text[])",
    "SELECT hash, link FROM qvod WHERE hash = ANY($1::text[])",
};

// Deletes only when the stored answer is the one given, so a key whose answer has since changed
// stays; the affected-row count tells Remove whether it removed.
constexpr const char* kRemove[] = {
    "DELETE FROM bdhd WHERE hash = $1 AND ed2k = $2",
    "DELETE FROM qvod WHERE hash = $1 AND link = $2",
};

// An import streams its lines into a table of its own with COPY and then
// puts them into the store with one statement a kind: the store's tables
// change only at the commit, all at once. The line number keeps the last of
// a key that comes more than once, as one statement a line would.
constexpr const char* kStage =
    "CREATE TEMPORARY TABLE linkmill_import (line bigint NOT NULL, kind smallint NOT NULL, "
    "hash text COLLATE \"C\" NOT NULL, ed2k text, link bytea) ON COMMIT DROP";
constexpr const char* kCopyIn = "COPY linkmill_import FROM STDIN";
constexpr const char* kMerge[] = {
    "INSERT INTO bdhd (hash, ed2k) "
    "SELECT DISTINCT ON (hash) hash, ed2k FROM linkmill_import WHERE kind = 0 "
    "ORDER BY hash, line DESC "
    "ON CONFLICT (hash) DO UPDATE SET ed2k = excluded.ed2k WHERE bdhd.ed2k <> excluded.ed2k",
    "INSERT INTO qvod (hash, link) "
    "SELECT DISTINCT ON (hash) hash, link FROM linkmill_import WHERE kind = 1 "
    "ORDER BY hash, line DESC "
    "ON CONFLICT (hash) DO UPDATE SET link = excluded.link WHERE qvod.link <> excluded.link",
};
// Sorting millions of staged lines in memory rather than in files.
constexpr const char* kMergeMemory = "SET LOCAL work_mem = '64MB'";

// Ordered by hash, as Export promises; each row arrives as the hash, a tab and the answer, with a
// link as a bytea field.
constexpr const char* kCopyOut[] = {
    "COPY (SELECT hash, ed2k FROM bdhd ORDER BY hash) TO STDOUT",
    "COPY (SELECT hash, link FROM qvod ORDER BY hash) TO STDOUT",
};

// Staged lines are handed to libpq in blocks of about this many bytes.
constexpr std::size_t kCopyBlock = 256 * 1024;

// Every kind other than kBdhd maps to the qvod index.
int TableOf(MappingKind kind) { return kind == MappingKind::kBdhd ? 0 : 1; }

}  // namespace

// One deadline covers all four prepares, so together they must finish within timeout_. A timeout
// leaves timed_out_ set, which makes Lost report this connection.
bool PostgresConnection::PrepareLookups(std::string* error) {
  const PgClock::time_point deadline = PgClock::now() + timeout_;
  const auto prepare = [&](const char* name, const char* statement) {
    if (!PQsendPrepare(conn_, name, statement, 1, nullptr)) {
      *error = DescribePg(conn_, "cannot prepare a lookup");
      return false;
    }
    PgResult prepared = AwaitPg(conn_, deadline, &timed_out_);
    if (timed_out_) {
      *error =
          "cannot prepare a lookup: no answer within " + std::to_string(timeout_.count()) + " ms";
      return false;
    }
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      *error = DescribePg(conn_, "cannot prepare a lookup");
      return false;
    }
    return true;
  };
  // Prepares both lookups of the bdhd table, then both of the qvod table, stopping at the first
  // failure.
  for (int table = 0; table < 2; ++table) {
    if (!prepare(kFindName[table], kFind[table]) ||
        !prepare(kFindManyName[table], kFindMany[table])) {
      return false;
    }
  }
  return true;
}

LookupResult PostgresConnection::Find(MappingKind kind, std::string_view key) {
  // The key goes as bytes and the answer comes as bytes: text needs no
  // terminating zero in binary form, and a link's GBK bytes come back as they are.
  const char* values[] = {key.data()};
  const int lengths[] = {static_cast<int>(key.size())};
  const int binary[] = {1};
  // The last argument asks for the result in binary form, so the answer's bytes are taken with
  // PQgetlength rather than up to a zero.
  if (!PQsendQueryPrepared(conn_, kFindName[TableOf(kind)], 1, values, lengths, binary, 1)) {
    return {LookupStatus::kFailed, {}, DescribePg(conn_, "cannot read the store")};
  }
  PgResult found = AwaitPg(conn_, PgClock::now() + timeout_, &timed_out_);
  // timed_out_ stays set from here on, so Lost keeps this connection out of the pool while the
  // unanswered lookup is still on it.
  if (timed_out_) {
    return {LookupStatus::kFailed,
            {},
            "cannot read the store: no answer within " + std::to_string(timeout_.count()) + " ms",
            true};
  }
  if (PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
    return {LookupStatus::kFailed, {}, DescribePg(conn_, "cannot read the store")};
  }
  // ON CONFLICT (hash) in the merge needs a unique index on hash, so at most one row comes back.
  if (PQntuples(found.get()) == 0) return {LookupStatus::kUnknown, {}, {}};
  return {LookupStatus::kFound,
          std::string(PQgetvalue(found.get(), 0, 0), PQgetlength(found.get(), 0, 0)),
          {}};
}

// Keys AB and CD make "{AB,CD}"; no keys make "{}", which matches no row. With null lengths and
// formats, the array goes as zero-terminated text.
BatchResult PostgresConnection::FindMany(MappingKind kind, const std::vector<std::string>& keys) {
  // The array goes in text form: keys are hexadecimal digits, which need no
  // quotes or escapes in it. The answers come back as bytes.
  std::string array = "{";
  for (const std::string& key : keys) {
    if (array.size() > 1) array += ',';
    array += key;
  }
  array += '}';
  const char* values[] = {array.c_str()};
  BatchResult result;
  if (!PQsendQueryPrepared(conn_, kFindManyName[TableOf(kind)], 1, values, nullptr, nullptr, 1)) {
    result.failed = true;
    result.error = DescribePg(conn_, "cannot read the store");
    return result;
  }
  PgResult found = AwaitPg(conn_, PgClock::now() + timeout_, &timed_out_);
  if (timed_out_) {
    result.failed = true;
    result.timed_out = true;
    result.error =
        "cannot read the store: no answer within " + std::to_string(timeout_.count()) + " ms";
    return result;
  }
  if (PQresultStatus(found.get()) != PGRES_TUPLES_OK) {
    result.failed = true;
    result.error = DescribePg(conn_, "cannot read the store");
    return result;
  }
  // The rows come in no set order; keys without an answer are simply left out of found.
  for (int row = 0; row < PQntuples(found.get()); ++row) {
    result.found.emplace(
        std::string(PQgetvalue(found.get(), row, 0), PQgetlength(found.get(), row, 0)),
        std::string(PQgetvalue(found.get(), row, 1), PQgetlength(found.get(), row, 1)));
  }
  return result;
}

// lines_ restarts at 0 for each import. The temporary table exists only inside this transaction:
// ON COMMIT DROP removes it at COMMIT, and ROLLBACK undoes its creation.
bool PostgresConnection::BeginImport(std::string* error) {
  lines_ = 0;
  staged_.clear();
  if (RunPg(conn_, "BEGIN", error) && RunPg(conn_, kStage, error)) return true;
  Rollback();
  return false;
}

bool PostgresConnection::Put(const Mapping& mapping, std::string* error) {
  // The COPY opens at the first Put, and again at the first Put after a Remove has ended it; while
  // it is open, the connection takes no other command.
  if (!copying_) {
    PgResult copy(PQexec(conn_, kCopyIn));
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) {
      *error = DescribePg(conn_, "cannot store a mapping");
      return false;
    }
    copying_ = true;
  }
  const bool bdhd = mapping.kind == MappingKind::kBdhd;
  staged_ += std::to_string(++lines_);
  staged_ += bdhd ? "\t0\t" : "\t1\t";
  AppendCopyText(mapping.key, &staged_);
  staged_ += '\t';
  if (bdhd) {
    AppendCopyText(mapping.value, &staged_);
    staged_ += "\t\\N\n";
  } else {
    staged_ += "\\N\t";
    AppendCopyBytea(mapping.value, &staged_);
    staged_ += '\n';
  }
  // Lines gather in staged_ until it reaches kCopyBlock and then go to libpq in one call.
  return staged_.size() < kCopyBlock || SendStaged(error);
}

bool PostgresConnection::SendStaged(std::string* error) {
  // staged_ is emptied whether or not libpq took it.
  const bool sent = PQputCopyData(conn_, staged_.data(), static_cast<int>(staged_.size())) == 1;
  staged_.clear();
  if (!sent) *error = DescribePg(conn_, "cannot store a mapping");
  return sent;
}

// With no COPY open, nothing was put since the last merge. Otherwise the rest of staged_ is sent,
// the COPY is ended and its result drained before both merges run.
bool PostgresConnection::MergeStaged(std::string* error) {
  if (!copying_) return true;
  copying_ = false;
  if (!staged_.empty() && !SendStaged(error)) return false;
  if (PQputCopyEnd(conn_, nullptr) != 1) {
    *error = DescribePg(conn_, "cannot store the mappings");
    return false;
  }
  return DrainPg(conn_, error) && RunPg(conn_, kMergeMemory, error) &&
         RunPg(conn_, kMerge[0], error) && RunPg(conn_, kMerge[1], error) &&
         RunPg(conn_, "TRUNCATE linkmill_import", error);
}

bool PostgresConnection::Remove(const Mapping& mapping, bool* removed, std::string* error) {
  // What was put before is in the store's tables before this removal runs.
  if (!MergeStaged(error)) return false;
  // Both parameters go as bytes with their lengths. The result comes in text form, so PQcmdTuples
  // gives the deleted count as digits.
  const char* values[] = {mapping.key.data(), mapping.value.data()};
  const int lengths[] = {static_cast<int>(mapping.key.size()),
                         static_cast<int>(mapping.value.size())};
  const int binary[] = {1, 1};
  PgResult done(
      PQexecParams(conn_, kRemove[TableOf(mapping.kind)], 2, nullptr, values, lengths, binary, 0));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
    *error = DescribePg(conn_, "cannot remove a mapping");
    return false;
  }
  *removed = std::atoll(PQcmdTuples(done.get())) > 0;
  return true;
}

bool PostgresConnection::Commit(std::string* error) {
  // Lines still staged are merged first, so the commit covers every Put.
  if (!MergeStaged(error)) return false;
  PgResult commit(PQexec(conn_, "COMMIT"));
  // A transaction that failed on the way answers COMMIT with ROLLBACK.
  if (PQresultStatus(commit.get()) == PGRES_COMMAND_OK &&
      std::string_view(PQcmdStatus(commit.get())) == "COMMIT") {
    return true;
  }
  *error = DescribePg(conn_, "cannot commit the import");
  return false;
}

// Ending an open COPY with an error message makes the server fail it, and its results are drained
// so ROLLBACK can be sent. The ROLLBACK result is discarded; a connection whose transaction stayed
// open counts as lost.
void PostgresConnection::Rollback() {
  if (copying_) {
    copying_ = false;
    staged_.clear();
    std::string ignored;
    if (PQputCopyEnd(conn_, "the import was abandoned") == 1) DrainPg(conn_, &ignored);
  }
  PgResult(PQexec(conn_, "ROLLBACK"));
}

// The cancel request goes over a separate connection. Rows already sent are still read and freed,
// blocking, until the COPY ends, and then its results are drained so this connection can take the
// ROLLBACK that follows.
void PostgresConnection::CancelCopyOut() {
  if (PGcancel* cancel = PQgetCancel(conn_)) {
    char ignored[256];
    PQcancel(cancel, ignored, sizeof ignored);
    PQfreeCancel(cancel);
  }
  char* row = nullptr;
  while (PQgetCopyData(conn_, &row, 0) > 0) PQfreemem(row);
  std::string error;
  DrainPg(conn_, &error);
}

bool PostgresConnection::ExportTable(int table, const MappingVisitor& visit, std::string* error) {
  PgResult copy(PQexec(conn_, kCopyOut[table]));
  if (PQresultStatus(copy.get()) != PGRES_COPY_OUT) {
    *error = DescribePg(conn_, "cannot read the store");
    return false;
  }
  const MappingKind kind = table == 0 ? MappingKind::kBdhd : MappingKind::kQvod;
  char* row = nullptr;
  int size = 0;
  // PQgetCopyData returns each row's length with its newline, -1 at the end of the COPY and -2 on
  // an error.
  while ((size = PQgetCopyData(conn_, &row, 0)) > 0) {
    // "hash<TAB>answer\n"
    const std::string_view line(row, static_cast<std::size_t>(size) - 1);
    const std::size_t tab = line.find('\t');
    // A line without a tab has no answer and is refused as unreadable; the ed2k column is text,
    // and the link column is bytea.
    std::optional<std::string> key = ReadCopyText(line.substr(0, tab));
    std::optional<std::string> value = tab == std::string_view::npos ? std::nullopt
                                       : table == 0 ? ReadCopyText(line.substr(tab + 1))
                                                    : ReadCopyBytea(line.substr(tab + 1));
    // The row is freed before visit runs, because key and value are copies of it.
    PQfreemem(row);
    if (!key || !value) {
      *error = "the store sent a row this program cannot read";
      CancelCopyOut();
      return false;
    }
    if (!visit(kind, *key, *value)) {
      *error = "the export was stopped";
      CancelCopyOut();
      return false;
    }
  }
  if (size == -2) {
    *error = DescribePg(conn_, "cannot read the store");
    return false;
  }
  // After -1, the COPY's own result still has to be taken.
  return DrainPg(conn_, error);
}

bool PostgresConnection::Export(const MappingVisitor& visit, std::string* error) {
  // One snapshot, so both tables come from the same moment.
  const bool ok = RunPg(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error) &&
                  ExportTable(0, visit, error) && ExportTable(1, visit, error);
  // ROLLBACK runs in every case, even after a failed BEGIN: the read-only transaction wrote
  // nothing, and one left open would make Lost report the connection.
  PgResult(PQexec(conn_, "ROLLBACK"));
  return ok;
}

}  // namespace linkmill::services
