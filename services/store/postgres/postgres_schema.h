// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of a PostgreSQL store and their version.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "services/store/schema.h"

namespace linkmill::services {

// Brings the database to this program's schema version
// (services/store/schema.h), creating the tables on first use, and refuses a
// newer version. Instances that start at once take turns under an advisory
// lock, so none of them sees the tables half made or makes them twice. A
// store already at the version is only read.
bool PreparePostgresSchema(PGconn* conn, std::string* error);

// The schema files of postgres/schema, 1.sql on, embedded by the build.
SchemaSteps PostgresSchemaSteps();

}  // namespace linkmill::services
