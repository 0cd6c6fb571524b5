// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: the occurrences that "\u" replacements make, kept
// for the later passes of their texts (text/escape_passes.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "text/position_set.h"

namespace linkmill::escape_passes {

// The occurrences of each escape text that replacements made, linked from the
// latest back; entries that a pass has taken are linked for reuse. Beside
// them, a bit for every occurrence that has an entry for the text it has now:
// a replacement near one that leaves its text as it was (the bytes behind a
// deleted escape can repeat the deleted ones) then adds no second entry.
// Texts made to defeat the decoder otherwise index the same few occurrences
// again at every pass, a million entries for a hundred and sixty places.
template <typename Index>
class MadeOccurrences {
 public:
  static constexpr std::uint32_t kNoEntry = std::numeric_limits<std::uint32_t>::max();

  // For the nodes 0..n-1; then Ids says how many texts there are.
  explicit MadeOccurrences(std::size_t n) : pending_(n) {}
  void Ids(std::uint32_t ids) { heads_.assign(ids, kNoEntry); }

  // Whether v has an entry for the text it has now; the caller says when the
  // text changes (Forget).
  bool Has(Index v) const { return pending_.Has(v); }

  // v's entry, if any, no longer holds: its text changed, or it went.
  void Forget(Index v) { pending_.Erase(v); }

  // An occurrence of id at v, for id's next pass.
  void Add(std::uint32_t id, Index v) {
    std::uint32_t e = free_;
    if (e == kNoEntry) {
      e = static_cast<std::uint32_t>(entries_.size());
      entries_.emplace_back();
    } else {
      free_ = entries_[e].next;
    }
    entries_[e] = {v, heads_[id]};
    heads_[id] = e;
    pending_.Insert(v);
    ++linked_;
  }

  // Whether no text has an occurrence waiting.
  bool Empty() const { return linked_ == 0; }

  // Moves id's occurrences into out, left to right.
  void Take(std::uint32_t id, std::vector<Index>& out) {
    out.clear();
    std::uint32_t last = kNoEntry;
    for (std::uint32_t e = heads_[id]; e != kNoEntry; e = entries_[e].next) {
      out.push_back(entries_[e].node);
      pending_.Erase(entries_[e].node);
      last = e;
    }
    linked_ -= out.size();
    if (last != kNoEntry) {
      entries_[last].next = free_;
      free_ = heads_[id];
    }
    heads_[id] = kNoEntry;
    std::reverse(out.begin(), out.end());
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  }

 private:
  struct Entry {
    Index node;
    std::uint32_t next;
  };

  PositionBits pending_;
  std::vector<std::uint32_t> heads_;  // by id: the latest entry
  std::vector<Entry> entries_;
  std::uint32_t free_ = kNoEntry;
  std::size_t linked_ = 0;  // entries in the texts' lists
};

}  // namespace linkmill::escape_passes
