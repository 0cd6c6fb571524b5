-- SPDX-License-Identifier: GPL-3.0-or-later
-- Schema version 1 of an SQLite store: the two tables, keyed by the
-- upper-case hash. A qvod link is GBK bytes, kept as a BLOB so that SQLite
-- never re-encodes it.
CREATE TABLE IF NOT EXISTS bdhd (hash TEXT PRIMARY KEY, ed2k TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS qvod (hash TEXT PRIMARY KEY, link BLOB NOT NULL) WITHOUT ROWID;
