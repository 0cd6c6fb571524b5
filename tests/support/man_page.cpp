// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/man_page.h"

#include <algorithm>
#include <fstream>

namespace linkmill {
namespace {

// The tag lines, with roff's "\-" read as "-".
std::vector<std::string> TagLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> tags;
  std::string line;
  // Each line is tested against ".TP" after it is handled, so only the line right after a ".TP"
  // line is taken as a tag.
  bool tag_next = false;
  while (std::getline(in, line)) {
    if (tag_next) {
      // Only the backslash is erased, so "\-\-url" becomes "--url"; the next search starts at the
      // same index because the erase shifts the rest of the line left by one.
      for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
        line.erase(at, 1);
      }
      tags.push_back(line);
    }
    tag_next = line == ".TP";
  }
  return tags;
}

bool PartOfWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool StandsWhole(const std::string& line, const std::string& word) {
  // Searching again from at + 1 lets a later occurrence count when an earlier one sits inside a
  // longer word: "--url" inside "--urls" fails on the 's', and the next occurrence is tried.
  for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !PartOfWord(line[at - 1])) && (end == line.size() || !PartOfWord(line[end]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> UndescribedWords(const std::vector<std::string>& words,
                                          const std::string& path) {
  const std::vector<std::string> tags = TagLines(path);
  std::vector<std::string> missing;
  // A page with no tag lines, such as an unreadable path, still yields an entry, so the result is
  // never empty then, even for an empty word list.
  if (tags.empty()) missing.push_back("(no .TP item in " + path + ")");
  for (const std::string& word : words) {
    if (std::none_of(tags.begin(), tags.end(),
                     [&word](const std::string& tag) { return StandsWhole(tag, word); })) {
      missing.push_back(word);
    }
  }
  return missing;
}

}  // namespace linkmill
