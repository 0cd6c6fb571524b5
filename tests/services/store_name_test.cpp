// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store_name.h"

#include <gtest/gtest.h>

namespace linkmill::services {
namespace {

TEST(StoreName, TellsUrisFromFiles) {
  const struct {
    const char* db;
    bool postgres;
  } cases[] = {
      {"/home/me/.local/share/linkmill/mappings.db", false},
      {"postgresql.db", false},
      {"postgresql:/db", false},
      {"host=db password=s3cret", false},
      {"postgresql://db.example.net/linkmill", true},
      {"postgres://user@db/linkmill", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPostgresUri(c.db), c.postgres) << c.db;
}

// What libpq reads as a secret never shows, wherever the URI puts it and
// however it is spelled; the rest shows as libpq reads it.
TEST(StoreName, ShowsWhatLibpqReadsWithoutItsSecrets) {
  const struct {
    const char* db;
    const char* shown;
  } cases[] = {
      {"/srv/linkmill/mappings.db", "/srv/linkmill/mappings.db"},
      {"postgresql://db.example.net/linkmill", "dbname=linkmill host=db.example.net"},
      {"postgresql://user:s3cret@db:5433/linkmill?sslmode=require",
       "user=user dbname=linkmill host=db port=5433 sslmode=require"},
      // libpq ends the password at the host's "@", not at a "?" before it.
      {"postgresql://user:s3?cret@db/linkmill", "user=user dbname=linkmill host=db"},
      {"postgresql://user:s3?password=x@db/linkmill", "user=user dbname=linkmill host=db"},
      {"postgresql://user:s3%40cret@db/linkmill", "user=user dbname=linkmill host=db"},
      {"postgresql:///linkmill?user=me&password=s3cret&sslmode=disable",
       "user=me dbname=linkmill sslmode=disable"},
      {"postgresql:///linkmill?%70assword=s3cret", "dbname=linkmill"},
      {"postgresql:///linkmill?pass%77ord=s3cret&%73slpassword=k3y", "dbname=linkmill"},
      {"postgresql://db/linkmill?sslpassword=k3y&sslkey=/etc/key.pem",
       "dbname=linkmill host=db sslkey=/etc/key.pem"},
      {"postgresql://me:s3cret@a:5432,b:5433/linkmill?target_session_attrs=any",
       "user=me dbname=linkmill host=a,b port=5432,5433 target_session_attrs=any"},
      {"postgresql://[::1]:5432/linkmill", "dbname=linkmill host=::1 port=5432"},
      // Values are quoted as libpq's key=value syntax reads them back.
      {"postgresql:///linkmill?host=/run/my%20sockets&application_name=it's",
       "dbname=linkmill host='/run/my sockets' application_name='it\\'s'"},
      // libpq's own reason would quote the bad token, here the password.
      {"postgresql://me:s3cr%zzt@db/linkmill", "(a PostgreSQL URI that libpq cannot read)"},
      {"postgresql://db/linkmill?password=s3cret&nonsense=1",
       "(a PostgreSQL URI that libpq cannot read)"},
      {"postgresql://:s3cret@", "(a PostgreSQL database on libpq's defaults)"},
  };
  for (const auto& c : cases) {
    const std::string shown = ShownStoreName(c.db);
    EXPECT_EQ(shown, c.shown) << c.db;
    EXPECT_EQ(shown.find("s3"), std::string::npos) << c.db;
    EXPECT_EQ(shown.find("k3y"), std::string::npos) << c.db;
  }
}

}  // namespace
}  // namespace linkmill::services
