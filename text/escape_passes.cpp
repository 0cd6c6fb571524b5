// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/escape_passes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/search.h"

namespace linkmill::escape_passes {

namespace {

// A replacement: at most one character, so at most two bytes.
struct Replacement {
  std::array<char, 2> bytes{};
  std::uint8_t size = 0;
};

Replacement Compact(const Text& g) {
  Replacement r;
  r.size = static_cast<std::uint8_t>(g.size());
  std::copy(g.begin(), g.end(), r.bytes.begin());
  return r;
}

// The ids of the escape texts that run passes, by their six folded bytes: an
// open-addressing table, since texts made to defeat the decoder hold a
// hundred thousand different escapes in a mebibyte. Keys and ids lie apart,
// so that a probe reads eight bytes a slot.
class EscapeIds {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t Count() const { return count_; }

  // The id of key, or kNone.
  std::uint32_t Find(std::uint64_t key) const {
    if (keys_.empty()) return kNone;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key + 1) return ids_[i];
      if (keys_[i] == 0) return kNone;
    }
  }

  // The id of key, which becomes the next id when key is new.
  std::uint32_t Add(std::uint64_t key, bool& added) {
    // At most three slots in four taken.
    if (4 * (std::size_t{count_} + 1) > 3 * keys_.size()) Grow();
    std::size_t i = Home(key);
    for (; keys_[i] != 0; i = (i + 1) & mask_) {
      if (keys_[i] == key + 1) {
        added = false;
        return ids_[i];
      }
    }
    keys_[i] = key + 1;
    ids_[i] = count_;
    added = true;
    return count_++;
  }

 private:
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void Grow() {
    const std::size_t size = std::max<std::size_t>(64, 2 * keys_.size());
    const std::vector<std::uint64_t> old_keys =
        std::exchange(keys_, std::vector<std::uint64_t>(size));
    const std::vector<std::uint32_t> old_ids =
        std::exchange(ids_, std::vector<std::uint32_t>(size));
    mask_ = size - 1;
    for (std::size_t j = 0; j < old_keys.size(); ++j) {
      if (old_keys[j] == 0) continue;
      std::size_t i = Home(old_keys[j] - 1);
      while (keys_[i] != 0) i = (i + 1) & mask_;
      keys_[i] = old_keys[j];
      ids_[i] = old_ids[j];
    }
  }

  std::vector<std::uint64_t> keys_;  // the key + 1; 0 for an empty slot (keys have 48 bits)
  std::vector<std::uint32_t> ids_;
  std::size_t mask_ = 0;
  std::uint32_t count_ = 0;
};

// The passes over a text, on a list of its bytes. Index is wide enough to
// number every byte of the text and one more.
template <typename Index>
class Passes {
 public:
  explicit Passes(std::string_view t);

  Text Run();

 private:
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  static constexpr std::uint32_t kNoEntry = EscapeIds::kNone;
  enum Flag : std::uint8_t { kAlive = 1, kStart = 2, kChanged = 4 };

  // One byte of the output, on a list in the input's order. One record, so
  // that the nodes of an occurrence share a cache line or two.
  struct Node {
    Index next;
    Index prev;
    // For an alive byte below 0x80, itself; for any other, a node at or
    // before the next one that is, so that chains lead there (halved as they
    // are read). The end, a node of its own, is the last.
    Index up;
    unsigned char byte;
    std::uint8_t flags;
  };
  // An occurrence made by a replacement; those of one escape text are linked
  // from the latest back.
  struct Entry {
    Index node;
    std::uint32_t next;
  };
  // The six nodes of an occurrence, in order.
  using Window = std::array<Index, kEscapeLength>;

  bool Is(Index v, Flag f) const { return (nodes_[v].flags & f) != 0; }
  bool IsAscii(Index v) const { return !IsLeadByte(nodes_[v].byte); }
  bool ReadWindow(Index x, Window& w) const;
  std::uint64_t KeyOf(const Window& w) const;
  void IndexIfEscape(Index x);
  void Pass(std::uint32_t id);
  // Replaces the occurrence at x when it is one of id's in this pass; returns
  // the node to try next in the same pass, or kNone.
  Index TryReplace(Index x, std::uint32_t id);
  void MarkChanged(Index v);
  void Unlink(Index v);
  void LeaveAsciiSet(Index v) { nodes_[v].up = v + 1; }
  Index FirstAsciiFrom(Index v);

  Index n_;
  std::vector<Node> nodes_;  // n_ + 1
  Index first_node_ = 0;

  EscapeIds ids_;
  std::vector<std::uint64_t> keys_;        // by id
  std::vector<Replacement> replacements_;  // by id
  // The input's occurrences of each escape text, left to right: those of id
  // from block_[id] to block_[id + 1], taken by the text's first pass.
  std::vector<std::uint32_t> block_;
  std::vector<Index> occurrences_;
  std::vector<bool> taken_;           // by id
  std::vector<std::uint32_t> heads_;  // by id: the latest occurrence made by a replacement
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> steps_;         // the ids of the input's full escapes, in order
  std::vector<std::string_view> cut_short_;  // escapes cut short by the end, in order

  std::vector<Index> candidates_;  // of the pass under way
  std::vector<Index> changed_;     // nodes marked kChanged in the pass under way
};

template <typename Index>
Passes<Index>::Passes(std::string_view t) : n_(static_cast<Index>(t.size())) {
  nodes_.reserve(t.size() + 1);
  std::size_t run = 0;  // lead bytes right before the byte
  for (Index v = 0; v < n_; ++v) {
    const auto byte = static_cast<unsigned char>(t[v]);
    const bool ascii = !IsLeadByte(byte);
    const auto flags = static_cast<std::uint8_t>(kAlive | (ascii && run % 2 == 0 ? kStart : 0));
    nodes_.push_back({v + 1, v == 0 ? kNone : v - 1, ascii ? v : v + 1, byte, flags});
    run = ascii ? 0 : run + 1;
  }
  nodes_.push_back({n_, kNone, n_, 0, 0});

  // The input's escapes, their ids in order; then, grouped by id, where each
  // occurs (a second walk over the same escapes, rather than a list of them).
  auto for_each_escape = [&](auto visit) {
    for (Index q = 0; q < n_; ++q) {
      if (nodes_[q].byte != '\\' || !Is(q, kStart) || q + 1 == n_ || !IsU(nodes_[q + 1].byte)) {
        continue;
      }
      visit(q);
    }
  };
  for_each_escape([&](Index q) {
    if (n_ - q < kEscapeLength) {
      cut_short_.push_back(t.substr(q));
      return;
    }
    Window w;
    ReadWindow(q, w);
    bool added = false;
    const std::uint64_t key = KeyOf(w);
    const std::uint32_t id = ids_.Add(key, added);
    if (added) {
      keys_.push_back(key);
      replacements_.push_back(Compact(ReplacementOf(t.substr(q, kEscapeLength))));
    }
    steps_.push_back(id);
  });
  const std::uint32_t ids = ids_.Count();
  block_.assign(ids + 1, 0);
  for (std::uint32_t id : steps_) ++block_[id + 1];
  for (std::uint32_t id = 0; id < ids; ++id) block_[id + 1] += block_[id];
  occurrences_.resize(steps_.size());
  std::vector<std::uint32_t> fill(block_.begin(), block_.end() - 1);
  std::size_t step = 0;
  for_each_escape([&](Index q) {
    if (n_ - q >= kEscapeLength) occurrences_[fill[steps_[step++]]++] = q;
  });
  taken_.assign(ids, false);
  heads_.assign(ids, kNoEntry);
}

template <typename Index>
bool Passes<Index>::ReadWindow(Index x, Window& w) const {
  w[0] = x;
  for (std::size_t i = 1; i < kEscapeLength; ++i) {
    w[i] = nodes_[w[i - 1]].next;
    if (w[i] == n_) return false;
  }
  return true;
}

template <typename Index>
std::uint64_t Passes<Index>::KeyOf(const Window& w) const {
  std::uint64_t key = 0;
  for (Index v : w) key = key << 8 | AsciiLower(nodes_[v].byte);
  return key;
}

// Indexes the occurrence at x, when x starts one whose text runs passes.
template <typename Index>
void Passes<Index>::IndexIfEscape(Index x) {
  if (nodes_[x].byte != '\\' || !Is(x, kStart)) return;
  Window w;
  if (!ReadWindow(x, w) || !IsU(nodes_[w[1]].byte)) return;
  const std::uint32_t id = ids_.Find(KeyOf(w));
  if (id == kNoEntry) return;
  entries_.push_back({x, heads_[id]});
  heads_[id] = static_cast<std::uint32_t>(entries_.size() - 1);
}

template <typename Index>
Text Passes<Index>::Run() {
  for (std::uint32_t id : steps_) Pass(id);
  Text out;
  out.reserve(n_);
  for (Index v = first_node_; v != n_; v = nodes_[v].next)
    out.push_back(static_cast<char>(nodes_[v].byte));
  // The last escapes, cut short, replace what they match in the whole output.
  for (std::string_view escape : cut_short_) {
    out = ReplaceText(out, escape, ReplacementOf(escape), false);
  }
  return out;
}

template <typename Index>
void Passes<Index>::Pass(std::uint32_t id) {
  // The occurrences indexed before the pass, left to right; those the pass
  // makes are indexed for the next one.
  candidates_.clear();
  if (!taken_[id]) {
    taken_[id] = true;
    candidates_.assign(occurrences_.begin() + block_[id], occurrences_.begin() + block_[id + 1]);
  }
  const std::size_t made_from = candidates_.size();
  for (std::uint32_t e = heads_[id]; e != kNoEntry; e = entries_[e].next) {
    candidates_.push_back(entries_[e].node);
  }
  heads_[id] = kNoEntry;
  if (candidates_.size() > made_from) {
    std::reverse(candidates_.begin() + static_cast<std::ptrdiff_t>(made_from), candidates_.end());
    if (!std::is_sorted(candidates_.begin(), candidates_.end())) {
      std::sort(candidates_.begin(), candidates_.end());
    }
  }
  for (Index x : candidates_) {
    while (x != kNone) x = TryReplace(x, id);
  }
  for (Index v : changed_) nodes_[v].flags &= ~kChanged;
  changed_.clear();
}

template <typename Index>
void Passes<Index>::MarkChanged(Index v) {
  if (Is(v, kChanged)) return;
  nodes_[v].flags |= kChanged;
  changed_.push_back(v);
}

template <typename Index>
void Passes<Index>::Unlink(Index v) {
  nodes_[v].flags &= ~kAlive;
  LeaveAsciiSet(v);
  const Index before = nodes_[v].prev;
  const Index after = nodes_[v].next;
  if (before == kNone) {
    first_node_ = after;
  } else {
    nodes_[before].next = after;
  }
  if (after != n_) nodes_[after].prev = before;
}

template <typename Index>
Index Passes<Index>::FirstAsciiFrom(Index v) {
  while (nodes_[v].up != v) {
    nodes_[v].up = nodes_[nodes_[v].up].up;
    v = nodes_[v].up;
  }
  return v;
}

template <typename Index>
Index Passes<Index>::TryReplace(Index x, std::uint32_t id) {
  // Still there as the pass reads the output: alive, its six bytes as they
  // were when the pass began, at a character start of the pass's walk.
  if (!Is(x, kAlive) || Is(x, kChanged) || !Is(x, kStart)) return kNone;
  Window w;
  if (!ReadWindow(x, w) || KeyOf(w) != keys_[id]) return kNone;

  // Lead bytes at the end of the replaced bytes, running on behind them.
  std::size_t lead_tail = 0;
  while (lead_tail < 4 && !IsAscii(w[kEscapeLength - 1 - lead_tail])) ++lead_tail;
  const Index before = nodes_[w[0]].prev;
  const Index behind = nodes_[w[kEscapeLength - 1]].next;

  // The replacement takes the first nodes; the rest go.
  const Replacement& g = replacements_[id];
  for (std::size_t i = 0; i < kEscapeLength; ++i) {
    const Index v = w[i];
    if (i >= g.size) {
      Unlink(v);
      continue;
    }
    nodes_[v].byte = static_cast<unsigned char>(g.bytes[i]);
    MarkChanged(v);
    if (!IsAscii(v)) {
      LeaveAsciiSet(v);
    } else if (i == 1) {
      nodes_[v].flags &= ~kStart;  // the second byte of a two-byte character
    }
    // A first byte below 0x80 keeps x's state: a character start.
  }

  // The occurrences that begin up to five bytes before the replacement, or in
  // it, have new texts.
  std::size_t lefts = 0;
  for (Index v = before; v != kNone && lefts < kEscapeLength - 1; v = nodes_[v].prev, ++lefts) {
    MarkChanged(v);
    IndexIfEscape(v);
  }
  for (std::size_t i = 0; i < g.size; ++i) IndexIfEscape(w[i]);

  if (lead_tail % 2 == 0 || behind == n_) return kNone;
  const Index y = FirstAsciiFrom(behind);
  if (y == n_) return kNone;
  nodes_[y].flags ^= kStart;
  if (!Is(y, kStart) || nodes_[y].byte != '\\') return kNone;
  Window yw;
  if (!ReadWindow(y, yw) || !IsU(nodes_[yw[1]].byte)) return kNone;
  if (KeyOf(yw) == keys_[id] && !Is(y, kChanged)) return y;  // the pass meets it next
  IndexIfEscape(y);
  return kNone;
}

}  // namespace

Text RunPasses(std::string_view t) {
  if (t.size() < std::numeric_limits<std::uint32_t>::max()) return Passes<std::uint32_t>(t).Run();
  return Passes<std::size_t>(t).Run();
}

}  // namespace linkmill::escape_passes
