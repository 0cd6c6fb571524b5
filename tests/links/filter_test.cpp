// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/filter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "links/copy.h"
#include "links/page.h"
#include "support/literal_text.h"
#include "support/show_bytes.h"

namespace linkmill {
namespace {

// Thirty-two hex digits, the hash width of the bdhd links below; H40 is the forty-digit width used
// by the qvod links.
const Text H32 = "016E2D91F30162F17D6AE5B19F19F09C";
const Text H40 = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
// ParseLink gives this text for each field it cannot find, and the filter puts it in the name and
// hash cells, and in a qvod row's extension cell, when a link ends at the bar behind its hash.
const Text kUnknownText = "\xCE\xB4\xD6\xAA";  // 未知

// One case of FilterLinks: the text pasted, the rows it must give, and the clean text it must
// leave, which is each link on its own line ended by CRLF, bdhd links before qvod links.
struct RowCase {
  const char* name;
  Text input;
  std::vector<LinkRow> rows;  // the serial cell is the list's business: empty here
  Text input_after;
};

// The sizes are bytes over 1024 per step to two places: 238002442 / 1048576 is 226.98MB, 161941792
// / 1048576 is 154.44MB, and 3000000000 / 1073741824 is 2.79GB.
TEST(FilterLinksTest, Rows) {
  const Text b = "bdhd://238002442|" + H32 + "|";
  const Text q = "qvod://161941792|" + H40 + "|";
  // The expected cells show that a name without an extension leaves a bdhd row's extension empty,
  // while a qvod row takes its whole name ("movie", "noextension"). A size past 64 bits shows as
  // 8192PB, which is 2^63 bytes, and a size that is no number shows as 0B.
  const RowCase cases[] = {
      {"bdhd rows come first whatever the order",
       q + "a.rmvb\r\n" + b + "b.avi\r\n",
       {{"", "BDHD", "b.avi", "avi", "226.98MB", H32, b + "b.avi"},
        {"", "QVOD", "a.rmvb", "rmvb", "154.44MB", H40, q + "a.rmvb"}},
       b + "b.avi\r\n" + q + "a.rmvb\r\n"},
      {"several dots: the last piece is the extension",
       b + "a.b.c.mkv",
       {{"", "BDHD", "a.b.c.mkv", "mkv", "226.98MB", H32, b + "a.b.c.mkv"}},
       b + "a.b.c.mkv\r\n"},
      {"name ending with a dot",
       b + "movie_with_a_long_name.\r\n" + q + "movie.\r\n",
       {{"", "BDHD", "movie_with_a_long_name.", "", "226.98MB", H32, b + "movie_with_a_long_name."},
        {"", "QVOD", "movie.", "movie", "154.44MB", H40, q + "movie."}},
       b + "movie_with_a_long_name.\r\n" + q + "movie.\r\n"},
      {"name without a dot, after a row with an extension",
       b + "x.rmvb\r\n" + b + "noextension\r\n" + q + "noextension\r\n",
       {{"", "BDHD", "x.rmvb", "rmvb", "226.98MB", H32, b + "x.rmvb"},
        {"", "BDHD", "noextension", "", "226.98MB", H32, b + "noextension"},
        {"", "QVOD", "noextension", "noextension", "154.44MB", H40, q + "noextension"}},
       b + "x.rmvb\r\n" + b + "noextension\r\n" + q + "noextension\r\n"},
      {"link ending right after the bar behind its hash",
       b + "\r\n" + q + "\r\n",
       {{"", "BDHD", kUnknownText, "", "226.98MB", kUnknownText, "bdhd://238002442|" + H32},
        {"", "QVOD", kUnknownText, kUnknownText, "154.44MB", kUnknownText,
         "qvod://161941792|" + H40}},
       "bdhd://238002442|" + H32 + "\r\nqvod://161941792|" + H40 + "\r\n"},
      // Of two closing bars only the last goes: the hash stays readable.
      {"link ending with two bars",
       b + "|\r\n",
       {{"", "BDHD", "", "", "226.98MB", H32, b}},
       b + "\r\n"},
      {"sizes of 2 GiB and more read truly",
       "bdhd://3000000000|" + H32 + "|big.iso\r\nbdhd://99999999999999999999999|" + H32 +
           "|huge.iso\r\nbdhd://x|" + H32 + "|unsized_file_name.iso\r\n",
       {{"", "BDHD", "big.iso", "iso", "2.79GB", H32, "bdhd://3000000000|" + H32 + "|big.iso"},
        {"", "BDHD", "huge.iso", "iso", "8192PB", H32,
         "bdhd://99999999999999999999999|" + H32 + "|huge.iso"},
        {"", "BDHD", "unsized_file_name.iso", "iso", "0B", H32,
         "bdhd://x|" + H32 + "|unsized_file_name.iso"}},
       "bdhd://3000000000|" + H32 + "|big.iso\r\nbdhd://99999999999999999999999|" + H32 +
           "|huge.iso\r\nbdhd://x|" + H32 + "|unsized_file_name.iso\r\n"},
      {"a link that ran on over a line break gives one row",
       "bdhd://1|" + H32 + "|a.b\r\nmore text",
       {{"", "BDHD", "a.b", "b", "1B", H32, "bdhd://1|" + H32 + "|a.b"}},
       "bdhd://1|" + H32 + "|a.b\r\nmore\r\n"},
      {"percent-escaped text is decoded",
       "bdhd%3A%2F%2F238002442%7C" + H32 + "%7C%u4E2D%E6%96%87.rmvb",
       {{"", "BDHD", "\xD6\xD0\xCE\xC4.rmvb", "rmvb", "226.98MB", H32,
         b + "\xD6\xD0\xCE\xC4.rmvb"}},  // 中文.rmvb
       b + "\xD6\xD0\xCE\xC4.rmvb\r\n"},
      {"lower-case escapes are not decoded",
       "bdhd%3a%2f%2f238002442%7c" + H32 + "%7cx.rmvb",
       {},
       ""},
      {"only one of the two escapes: not decoded",
       "bdhd%3A%2F%2F238002442|" + H32 + "|x.rmvb",
       {},
       ""},
      {"no link at all", "nothing to see here", {}, ""},
  };
  // Rows and clean text are both checked for every case, with the case's name printed on failure.
  for (const RowCase& c : cases) {
    // Called with only the text, FilterLinks returns every row and the clean text in one result.
    const FilterResult got = FilterLinks(c.input);
    EXPECT_EQ(got.rows, c.rows) << c.name;
    EXPECT_EQ(got.clean_text, c.input_after) << c.name;
  }
}

// Names with characters GBK lacks, in their four-byte forms: each cell holds
// whole forms, the extension is cut at a dot (never inside a form), and the
// digits of a form are never read as a size.
TEST(FilterLinksTest, RowsKeepFourByteFormsWhole) {
  const Text tae = "\x83\x35\x8F\x31";    // 태
  const Text tol = "\x83\x35\xA1\x31";    // 톐, its third byte 0xA1
  const Text emoji = "\x94\x39\xFC\x36";  // 😀
  // Prefixes that run up to the bar behind the hash, so a case only appends the name.
  const Text b = "bdhd://238002442|" + H32 + "|";
  const Text q = "qvod://161941792|" + H40 + "|";
  // Each expected cell is made by joining whole four-byte forms, so a cut inside a form shows up
  // as a mismatch. In the size case a form stands where the digits go, and the row gets 0B.
  const RowCase cases[] = {
      {"a Korean name",
       b + tae + tol + "01.rmvb\r\n",
       {{"", "BDHD", tae + tol + "01.rmvb", "rmvb", "226.98MB", H32, b + tae + tol + "01.rmvb"}},
       b + tae + tol + "01.rmvb\r\n"},
      {"an extension of characters GBK lacks",
       q + "a." + tol + emoji + "\r\n",
       {{"", "QVOD", "a." + tol + emoji, tol + emoji, "154.44MB", H40, q + "a." + tol + emoji}},
       q + "a." + tol + emoji + "\r\n"},
      {"a qvod name of one form is its own extension",
       q + tol + "\r\n",
       {{"", "QVOD", tol, tol, "154.44MB", H40, q + tol}},
       q + tol + "\r\n"},
      {"a form in the size field is no number",
       "bdhd://" + tae + "|" + H32 + "|" + "a_long_enough_name.rmvb\r\n",
       {{"", "BDHD", "a_long_enough_name.rmvb", "rmvb", "0B", H32,
         "bdhd://" + tae + "|" + H32 + "|" + "a_long_enough_name.rmvb"}},
       "bdhd://" + tae + "|" + H32 + "|" + "a_long_enough_name.rmvb\r\n"},
      {"a raw form in escaped text stays whole",
       "bdhd%3A%2F%2F238002442%7C" + H32 + "%7C" + tae + tol + ".rmvb",
       {{"", "BDHD", tae + tol + ".rmvb", "rmvb", "226.98MB", H32, b + tae + tol + ".rmvb"}},
       b + tae + tol + ".rmvb\r\n"},
      {"escaped UTF-8 and a surrogate pair decode to the same forms",
       "bdhd%3A%2F%2F238002442%7C" + H32 + "%7C%ED%86%90%5Cud83d%5Cude00.rmvb",
       {{"", "BDHD", tol + emoji + ".rmvb", "rmvb", "226.98MB", H32, b + tol + emoji + ".rmvb"}},
       b + tol + emoji + ".rmvb\r\n"},
  };
  // Same check as in Rows: the rows and the clean text for each case.
  for (const RowCase& c : cases) {
    const FilterResult got = FilterLinks(c.input);
    EXPECT_EQ(got.rows, c.rows) << c.name;
    EXPECT_EQ(got.clean_text, c.input_after) << c.name;
  }
}

// Rows leave in batches of the size asked for, bdhd and qvod rows apart,
// until the receiver says stop.
TEST(FilterLinksTest, HandsRowsOnInBatchesUntilStopped) {
  // Five bdhd lines, then three qvod lines, each already one link ended by CRLF.
  Text input;
  for (int i = 0; i < 5; ++i) input += "bdhd://1|" + H32 + "|b" + std::to_string(i) + ".rmvb\r\n";
  for (int i = 0; i < 3; ++i) input += "qvod://1|" + H40 + "|q" + std::to_string(i) + ".rmvb\r\n";
  std::vector<std::size_t> sizes;
  std::vector<LinkRow> rows;
  // Keeps every batch in arrival order and records its size; returning true asks for more.
  auto take = [&](std::vector<LinkRow> batch) {
    sizes.push_back(batch.size());
    std::move(batch.begin(), batch.end(), std::back_inserter(rows));
    return true;
  };
  // With batches of two, the five bdhd rows leave as 2, 2 and 1, and only then do the three qvod
  // rows leave as 2 and 1, so no batch mixes the schemes. The clean text equals the input, which
  // is already in clean form.
  const std::optional<Text> clean = FilterLinks(input, 2, take);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 2, 1, 2, 1}));
  // Joined, the batches hold the same rows in the same order as the call without batches.
  EXPECT_EQ(rows, FilterLinks(input).rows);
  EXPECT_EQ(clean, input);

  // The receiver says yes on its first call (calls becomes 1) and no on its second (calls becomes
  // 2). FilterLinks must then return no text and must not call it again.
  int calls = 0;
  EXPECT_EQ(FilterLinks(input, 2, [&](std::vector<LinkRow>) { return ++calls < 2; }), std::nullopt);
  EXPECT_EQ(calls, 2);
}

// Size lies between "//" and the first bar, hash between the first two bars, and name after the
// hash's bar up to a "#".
TEST(ParseLinkTest, Fields) {
  struct Case {
    const char* name;
    Text link;
    Link want;
  };
  // Without bars none of the three fields can be found, so each is the unknown text, and the same
  // holds for an empty link.
  const Case cases[] = {
      {"plain", "bdhd://12|" + H32 + "|a.rmvb", {"12", H32, "a.rmvb"}},
      {"bars in the name stay in it", "bdhd://12|" + H32 + "|a|b.rmvb|", {"12", H32, "a|b.rmvb|"}},
      {"the name ends at a #", "bdhd://12|" + H32 + "|a#b", {"12", H32, "a"}},
      {"nothing after the hash", "bdhd://12|" + H32 + "|", {"12", H32, ""}},
      {"no bars at all", "bdhd://12", {kUnknownText, kUnknownText, kUnknownText}},
      {"empty", "", {kUnknownText, kUnknownText, kUnknownText}},
  };
  for (const Case& c : cases) {
    const Link got = ParseLink(c.link);
    EXPECT_EQ(got.size, c.want.size) << c.name;
    EXPECT_EQ(got.hash, c.want.hash) << c.name;
    EXPECT_EQ(got.name, c.want.name) << c.name;
  }
}

// Lines with their fields in every order and number, hashes in both cases,
// bars and slashes that are second bytes of GBK characters, "#" and a lead
// byte at the very end.
TEST(ParseLinkTest, AgreesWithTheLiteralFieldsOnRandomLines) {
  // A lower-case hash and the unknown text itself are among the pieces, so the parser is checked
  // on lines that already hold them.
  static const Text kPieces[] = {"bdhd://", "//",       "/",    "|",
                                 "||",      "#",        H32,    "016e2d91f30162f17d6ae5b19f19f09c",
                                 "12",      "x.rmvb",   "\x95", "\x95|",
                                 "\x95/",   "\xD6\xD0", "\x81", kUnknownText,
                                 "a"};
  // A fixed seed gives the same 50000 lines on each run, so a failure repeats. Show prints the
  // failing line's bytes.
  std::mt19937 rng(1220);
  for (int round = 0; round < 50000; ++round) {
    Text line;
    // One to ten pieces, drawn with repeats.
    for (int i = 1 + static_cast<int>(rng() % 10); i > 0; --i)
      line += kPieces[rng() % std::size(kPieces)];
    const Link got = ParseLink(line);
    // The hash reference is taken first because the name's reference starts right after the hash
    // and its bar.
    const Text hash = testing::NaiveFirstBetween(line, "|", "|");
    // NaiveFirstBetween on the raw line is the reference for each field, so ParseLink must match
    // it byte for byte, even where a lead byte precedes a bar or a slash.
    ASSERT_EQ(got.size, testing::NaiveFirstBetween(line, "//", "|")) << testing::Show(line);
    ASSERT_EQ(got.hash, hash) << testing::Show(line);
    // Appending "#" gives a name with no "#" of its own an end, so its reference runs to the
    // line's end.
    ASSERT_EQ(got.name, testing::NaiveFirstBetween(line + "#", hash + "|", "#"))
        << testing::Show(line);
  }
}

// Pieces of pastes: links of both schemes among the bytes that decide where
// they end, escaped or not.
const Text kPastePieces[] = {"bdhd://238002442|" + H32 + "|",
                             "qvod://161941792|" + H40 + "|",
                             "bdhd://1|" + H32 + "|",
                             "bdhd%3A%2F%2F1%7C" + H32 + "%7C",
                             "%3A",
                             "%7C",
                             "%7c",
                             "%u4E2D",
                             "\\u0041",
                             "%E4%B8%AD",
                             "bdhd:",
                             "qvod:",
                             "//",
                             "|",
                             "|/",
                             "#",
                             ".",
                             "a.rmvb",
                             "x.y.",
                             "Velmora01.rmvb",
                             "0123456789012345678901234567890123456789",
                             " ",
                             "\r\n",
                             "\n",
                             "\"",
                             "\xA1\xA3",
                             "\x95|",
                             "\x83\x35\xA1\x31",  // 톐, four bytes with 0xA1 inside
                             "\x94\x39\xFC\x36",  // 😀
                             "%ED%86%90",         // 톐 escaped
                             "\\uD83D\\uDE00",    // 😀 as a surrogate pair
                             "\xB5\xDA",
                             "\xD6\xD0",
                             "\x81",
                             "4294967296",
                             "|" + H40 + "|"};

// A paste of up to twelve pieces.
Text RandomPaste(std::mt19937& rng) {
  // Pieces are drawn with repeats, so a paste can hold a link, its escapes and stray bars side by
  // side.
  Text input;
  // One to twelve pieces per paste.
  for (int i = 1 + static_cast<int>(rng() % 12); i > 0; --i)
    input += kPastePieces[rng() % std::size(kPastePieces)];
  return input;
}

// Whole pastes against the filter done step by step.
TEST(FilterLinksTest, AgreesWithTheLiteralFilterOnRandomTexts) {
  // Another fixed seed, 10000 pastes.
  std::mt19937 rng(936);
  for (int round = 0; round < 10000; ++round) {
    const Text input = RandomPaste(rng);
    const FilterResult got = FilterLinks(input);
    // LiteralFilter is the step-by-step reference that the filter's rows and clean text must
    // match.
    const testing::LiteralFilterResult want = testing::LiteralFilter(input);
    ASSERT_EQ(got.rows, want.rows) << testing::Show(input);
    // Both sides go through Show so that a mismatch in control or lead bytes prints readably.
    ASSERT_EQ(testing::Show(got.clean_text), testing::Show(want.clean_text))
        << testing::Show(input);
  }
}

// The chunks are the clean links cut behind the line break of a link, and
// there are chunks exactly when there are rows, whatever the chunk size.
TEST(FilterLinksTest, WritesTheCleanLinksInChunksOfWholeLinks) {
  std::mt19937 rng(1012);
  for (int round = 0; round < 3000; ++round) {
    // Two pastes joined, so a link from the first can run on into the second.
    const Text input = RandomPaste(rng) + RandomPaste(rng);
    const FilterResult want = FilterLinks(input);
    // With 0 the size check below always holds. A paste here is at most 24 pieces of 58 bytes or
    // fewer, well under 1 MiB.
    for (const std::size_t chunk_bytes : {std::size_t{0}, std::size_t{50}, std::size_t{1} << 20}) {
      Text joined;
      std::vector<std::size_t> sizes;
      // WriteCleanLinks returns true when the sink never asks it to stop.
      ASSERT_TRUE(WriteCleanLinks(input, chunk_bytes, [&](std::string_view chunk) {
        EXPECT_TRUE(chunk.ends_with("\r\n")) << testing::Show(chunk);
        sizes.push_back(chunk.size());
        joined += chunk;
        return true;
      }));
      ASSERT_EQ(testing::Show(joined), testing::Show(want.clean_text)) << testing::Show(input);
      // Chunks must be written exactly when the filter finds rows, for every chunk size.
      ASSERT_EQ(!sizes.empty(), !want.rows.empty()) << testing::Show(input);
      // Only the last chunk may be short.
      for (std::size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_GE(sizes[i], chunk_bytes);
    }
  }
  // A sink that stops ends the writing.
  const Text two = kPastePieces[0] + "a.rmvb\r\n" + kPastePieces[1] + "b.rmvb\r\n";
  // The sink returns false at once (++calls < 1 fails on its first call), so only one chunk is
  // written and WriteCleanLinks returns false.
  int calls = 0;
  EXPECT_FALSE(WriteCleanLinks(two, 0, [&](std::string_view) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
}

// Text around the link must be left undecoded.
TEST(FilterLinksTest, EscapedPageKeepsItsGbkText) {
  const Text episode =
      "\xB5\xDA"
      "01\xBC\xAF.rmvb";  // 第01集.rmvb
  // The same link appears twice, once escaped in the text and once raw in an href, and the anchor
  // text repeats only the name. Both links give a row, since the filter itself keeps repeats.
  const Text page = "<p>\xD7\xEE\xD0\xC2</p>bdhd%3A%2F%2F238002442%7C" + H32 + "%7C" + episode +
                    "\r\n<a href=\"bdhd://238002442|" + H32 + "|" + episode + "\">" + episode +
                    "</a>";
  const FilterResult got = FilterLinks(page);
  const Text link = "bdhd://238002442|" + H32 + "|" + episode;
  EXPECT_EQ(got.rows, (std::vector<LinkRow>{{"", "BDHD", episode, "rmvb", "226.98MB", H32, link},
                                            {"", "BDHD", episode, "rmvb", "226.98MB", H32, link}}));
  EXPECT_EQ(got.clean_text, link + "\r\n" + link + "\r\n");
}

// A hand-over adds a link once: not when the list holds it (converted or
// not: the hash, size and name cells stay), not twice from one text.
TEST(NewRowsTest, DropsLinksTheListHoldsAndRepeats) {
  // One found bdhd row; the variants below differ from it in a single cell each.
  const LinkRow a = {"", "BDHD", "a.rmvb", "rmvb", "1B", H32, "bdhd://1|" + H32 + "|a.rmvb"};
  LinkRow a_converted = a;
  // Converted: the type and link cells change, while hash, size and name stay, and these must
  // still match the arriving row.
  a_converted[kTypeColumn] = "ED2K";
  a_converted[kLinkColumn] = "ed2k://|file|a.rmvb|1|" + H32 + "|/";
  // A failed conversion leaves the link cell empty yet still holds the file.
  LinkRow a_failed = a_converted;
  a_failed[kLinkColumn] = "";
  LinkRow a_bigger = a;  // another size: another file
  a_bigger[kSizeColumn] = "2B";
  LinkRow a_renamed = a;
  a_renamed[kNameColumn] = "b.rmvb";
  const LinkRow q = {"", "QVOD", "a.rmvb", "rmvb", "1B", H40, "qvod://1|" + H40 + "|a.rmvb"};
  // Each case lists the list's rows, the rows a hand-over brings, and the ones that must be added,
  // in their arriving order.
  const struct {
    const char* name;
    std::vector<LinkRow> listed;
    std::vector<LinkRow> arriving;
    std::vector<LinkRow> want;
  } cases[] = {
      {"empty list", {}, {a, q}, {a, q}},
      {"listed as found", {a}, {a, q}, {q}},
      {"listed converted", {a_converted}, {a}, {}},
      {"listed failed", {a_failed}, {a}, {}},
      {"twice in the text", {}, {a, q, a}, {a, q}},
      {"another size or name", {a}, {a_bigger, a_renamed}, {a_bigger, a_renamed}},
      {"nothing arrives", {a}, {}, {}},
  };
  for (const auto& c : cases) {
    // A fresh store for each case, so no rows carry over between cases.
    RowStore listed;
    for (const LinkRow& row : c.listed) listed.AppendNumbered(row);
    // NewRows compares against the store and also against rows earlier in the same arrival.
    EXPECT_EQ(NewRows(listed, c.arriving), c.want) << c.name;
  }
}

// Links shorter than two bytes ("" and "x") are left out, and each kept link gets the line end,
// CRLF unless one is given.
TEST(CopiedLinksTest, LinksOfTwoBytesOrMoreEachWithItsLineEnd) {
  auto row = [](const Text& link) {
    LinkRow r;
    r[kLinkColumn] = link;
    return r;
  };
  const std::vector<LinkRow> rows = {row("ed2k://|file|a|1|H|/"), row(""), row("x"), row("ab")};
  EXPECT_EQ(CopiedLinks(rows), "ed2k://|file|a|1|H|/\r\nab\r\n");
  EXPECT_EQ(CopiedLinks(rows, "\n"), "ed2k://|file|a|1|H|/\nab\n");
  EXPECT_EQ(CopiedLinks({}), "");
  // When every link is too short the result is empty, not a bare line end.
  EXPECT_EQ(CopiedLinks({row(""), row("x")}, "\n"), "");

  // A store's links are read a cell at a time, and counted.
  RowStore store;
  for (const LinkRow& r : rows) store.Append(r);
  // Starting at -1 shows that CopiedLinks writes the count.
  int copied = -1;
  EXPECT_EQ(CopiedLinks(store, "\n", &copied), "ed2k://|file|a|1|H|/\nab\n");
  EXPECT_EQ(copied, 2);
  // An empty store yields no text and sets the count to 0.
  EXPECT_EQ(CopiedLinks(RowStore(), "\n", &copied), "");
  EXPECT_EQ(copied, 0);
}

// h31 is one digit short, so the first pair of bars holds no hash, and the good hash in the later
// pair does not count.
TEST(PageTest, CarriesLinkHashes) {
  const Text h31 = H32.substr(1);
  struct Case {
    Text text;
    bool want;
  };
  const Case cases[] = {
      {"x|" + H32 + "|y", true},
      {"x|" + H40 + "|y", true},
      {"x%7C" + H32 + "%7Cy", true},
      {"x%7c" + H40 + "%7cy", true},            // the escaped bar in either case
      {"x|" + h31 + "|y|" + H32 + "|", false},  // only the first pair of bars counts
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CarriesLinkHashes(c.text), c.want) << c.text;
}

// Only sources beginning with "/" and holding lower-case ".js" count ("/d.json" does, "/e.JS" does
// not), repeats stay, and each is joined to the scheme and host given. A bare src attribute counts
// too, and an unknown host gives no addresses.
TEST(PageTest, ScriptAddresses) {
  const Text page =
      R"(<script src="/a.js"></script><script src="b.js"></script>)"
      R"(<script src="http://other/c.js"></script><script src="/d.json"></script>)"
      R"(<script src="/e.JS"></script><script src="/a.js"></script><img src="/f.png">)";
  EXPECT_EQ(ScriptAddresses(page, "http://", "example.org"),
            (std::vector<Text>{"http://example.org/a.js", "http://example.org/d.json",
                               "http://example.org/a.js"}));
  EXPECT_EQ(ScriptAddresses(R"(src="/a.js")", "https://", "example.org"),
            std::vector<Text>{"https://example.org/a.js"});
  EXPECT_TRUE(ScriptAddresses(page, "http://", kUnknownText).empty());
  EXPECT_EQ(PageHost("http://example.org/page.html"), "example.org");
  EXPECT_EQ(PageHost("https://example.org/page.html"), "example.org");
  // With no slash after the host, PageHost gives the unknown text.
  EXPECT_EQ(PageHost("http://example.org"), kUnknownText);
}

// 筛选 fetches only what begins with a web scheme in lower case; the scripts
// go with the page's own scheme.
TEST(PageTest, PageAddressAndScheme) {
  struct Case {
    std::string text;
    bool page;
    std::string scheme;
  };
  const std::vector<Case> cases = {
      {"http://example.org/", true, "http://"},
      {"https://example.org/", true, "https://"},
      {"HTTPS://example.org/", false, "http://"},
      {"https:/example.org/", false, "http://"},
      {"ftp://example.org/", false, "http://"},
      {"bdhd://1|x|y", false, "http://"},
      {"", false, "http://"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPageAddress(c.text), c.page) << c.text;
    EXPECT_EQ(PageScheme(c.text), c.scheme) << c.text;
  }
}

}  // namespace
}  // namespace linkmill
