-- SPDX-License-Identifier: GPL-3.0-or-later
-- Schema version 1 of a PostgreSQL store: the two tables. Keys compare as
-- bytes ("C"), so an export is in the order of an SQLite store's; links are
-- GBK bytes, which no text column of a UTF-8 database would take.
CREATE TABLE bdhd (hash text COLLATE "C" PRIMARY KEY, ed2k text NOT NULL);
CREATE TABLE qvod (hash text COLLATE "C" PRIMARY KEY, link bytea NOT NULL);
