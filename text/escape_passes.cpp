// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/escape_passes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/gbk.h"
#include "text/search.h"

namespace linkmill::escape_passes {

namespace {

// A replacement: at most one character, so at most four bytes (the GB18030
// form of a character GBK lacks).
struct Replacement {
  std::array<char, 4> bytes{};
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

// A set of positions 0..n-1 that finds the next and the previous member in a
// few word reads: a bit for every position, and above it levels of one bit
// for every 64-bit word below, set while that word holds a member. An eighth
// of a byte (and a little) for every position.
class PositionSet {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  explicit PositionSet(std::size_t n) : size_(n) {
    std::size_t bits = n;
    do {
      levels_.emplace_back((bits + 63) / 64, 0);
      bits = levels_.back().size();
    } while (bits > 1);
  }

  bool Has(std::size_t v) const { return (levels_[0][v >> 6] >> (v & 63) & 1) != 0; }

  void Insert(std::size_t v) {
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[v >> 6];
      const bool was_empty = word == 0;
      word |= std::uint64_t{1} << (v & 63);
      if (!was_empty) return;
      v >>= 6;
    }
  }

  void Erase(std::size_t v) {
    for (std::vector<std::uint64_t>& level : levels_) {
      std::uint64_t& word = level[v >> 6];
      word &= ~(std::uint64_t{1} << (v & 63));
      if (word != 0) return;
      v >>= 6;
    }
  }

  // The least member at or after v, or kNone.
  std::size_t NextFrom(std::size_t v) const {
    std::size_t level = 0;
    for (;;) {
      if (level == levels_.size() || (v >> 6) >= levels_[level].size()) return kNone;
      const std::uint64_t bits = levels_[level][v >> 6] & (~std::uint64_t{0} << (v & 63));
      if (bits != 0) {
        v = (v & ~std::size_t{63}) | static_cast<std::size_t>(std::countr_zero(bits));
        break;
      }
      v = (v >> 6) + 1;
      ++level;
    }
    while (level > 0) {
      --level;
      v = v << 6 | static_cast<std::size_t>(std::countr_zero(levels_[level][v]));
    }
    return v;
  }

  // The greatest member before v, or kNone.
  std::size_t PrevBefore(std::size_t v) const {
    if (v == 0) return kNone;
    v = std::min(v - 1, size_ - 1);
    std::size_t level = 0;
    for (;;) {
      if (level == levels_.size()) return kNone;
      const std::uint64_t bits =
          levels_[level][v >> 6] & (~std::uint64_t{0} >> (63 - (v & 63)));
      if (bits != 0) {
        v = (v & ~std::size_t{63}) | static_cast<std::size_t>(63 - std::countl_zero(bits));
        break;
      }
      if ((v >> 6) == 0) return kNone;
      v = (v >> 6) - 1;
      ++level;
    }
    while (level > 0) {
      --level;
      v = v << 6 | static_cast<std::size_t>(63 - std::countl_zero(levels_[level][v]));
    }
    return v;
  }

 private:
  std::size_t size_;
  std::vector<std::vector<std::uint64_t>> levels_;  // levels_[0]: a bit a position
};

// A plain set of positions, a bit each.
class PositionBits {
 public:
  explicit PositionBits(std::size_t n) : words_((n + 63) / 64, 0) {}
  bool Has(std::size_t v) const { return (words_[v >> 6] >> (v & 63) & 1) != 0; }
  void Insert(std::size_t v) { words_[v >> 6] |= std::uint64_t{1} << (v & 63); }
  void Erase(std::size_t v) { words_[v >> 6] &= ~(std::uint64_t{1} << (v & 63)); }

 private:
  std::vector<std::uint64_t> words_;
};

std::uint64_t KeyOfEscape(std::string_view escape) {
  std::uint64_t key = 0;
  for (char c : escape) key = key << 8 | AsciiLower(static_cast<unsigned char>(c));
  return key;
}

// The passes over a text. The output is the text's own bytes, rewritten where
// they stand, without those deleted; a byte is a node of the output while it
// is alive, and the nodes' order is the bytes' order, so the next and the
// previous node are the next and the previous alive byte. Index is wide
// enough to number every byte of the text and one more.
//
// The passes run in the order of the input's escapes, which are read from the
// same bytes: a byte is only ever written over as the first or second byte of
// an occurrence, a backslash or a "u" (either case) when first written over,
// so two bits a byte tell what it was.
template <typename Index>
class Passes {
 public:
  explicit Passes(Text t);

  Text Run();

 private:
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  static constexpr std::uint32_t kNoEntry = EscapeIds::kNone;

  // An occurrence made by a replacement; those of one escape text are linked
  // from the latest back. Entries that a pass has taken are linked for reuse.
  struct Entry {
    Index node;
    std::uint32_t next;
  };
  // The six nodes of an occurrence, in order.
  using Window = std::array<Index, kEscapeLength>;

  unsigned char Byte(Index v) const { return static_cast<unsigned char>(bytes_[v]); }
  // Byte v of the input, letter case aside for a "u" written over.
  unsigned char Original(std::size_t v) const {
    if (!rewritten_.Has(v)) return static_cast<unsigned char>(bytes_[v]);
    if (was_backslash_.Has(v)) return '\\';
    if (!was_digit_.empty()) {
      const auto found = was_digit_.find(static_cast<Index>(v));
      if (found != was_digit_.end()) return found->second;
    }
    return 'u';
  }
  // Calls visit (q, full) with the position of every escape of the input at
  // a character start, in order; full tells whether it has all six bytes.
  template <typename Visit>
  void ForEachInputEscape(Visit visit) const;
  std::uint64_t InputKeyAt(std::size_t q) const {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kEscapeLength; ++i) key = key << 8 | AsciiLower(Original(q + i));
    return key;
  }
  bool IsAlive(Index v) const { return v < n_ && alive_.Has(v); }
  bool IsAscii(Index v) const { return !IsLeadByte(Byte(v)); }
  // The node after v (n_ at the end) and the one before (kNone at the start).
  Index Next(Index v) const {
    const std::size_t next = alive_.NextFrom(std::size_t{v} + 1);
    return next == PositionSet::kNone ? n_ : static_cast<Index>(next);
  }
  Index Prev(Index v) const {
    const std::size_t prev = alive_.PrevBefore(v);
    return prev == PositionSet::kNone ? kNone : static_cast<Index>(prev);
  }
  static std::size_t GapBytes(std::size_t gap) {
    std::size_t bytes = 1;
    for (; gap >= 0x80; gap >>= 7) ++bytes;
    return bytes;
  }
  // Writes gap at occurrences_[at], returns where the next one goes.
  std::size_t PutGap(std::size_t gap, std::size_t at) {
    for (; gap >= 0x80; gap >>= 7) occurrences_[at++] = static_cast<std::uint8_t>(gap | 0x80);
    occurrences_[at++] = static_cast<std::uint8_t>(gap);
    return at;
  }
  // Reads the gap at occurrences_[at] and moves at behind it.
  std::size_t GetGap(std::size_t& at) const {
    std::size_t gap = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t byte = occurrences_[at++];
      gap |= std::size_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return gap;
    }
  }
  bool ReadWindow(Index x, Window& w) const;
  std::uint64_t KeyOf(const Window& w) const;
  void IndexIfEscape(Index x);
  void Pass(std::uint32_t id);
  // Replaces the occurrence at x when it is one of id's in this pass; returns
  // the node to try next in the same pass, or kNone.
  Index TryReplace(Index x, std::uint32_t id);
  void WriteOver(Index v, char byte);
  void MarkChanged(Index v);
  void Unlink(Index v);
  // The first alive byte below 0x80 at or after v, or n_.
  Index FirstAsciiFrom(Index v) const {
    const std::size_t found = ascii_.NextFrom(v);
    return found == PositionSet::kNone ? n_ : static_cast<Index>(found);
  }

  Text bytes_;  // the output's bytes where they stand
  Index n_;
  PositionSet alive_;
  PositionSet ascii_;     // the alive bytes below 0x80
  PositionBits starts_;   // the alive bytes that start a character
  PositionBits changed_;  // rewritten in the pass under way: left to later passes
  PositionBits rewritten_;      // bytes written over at least once
  PositionBits was_backslash_;  // of those, the ones that held a backslash
  // and the digit bytes that a four-byte form wrote over, with what they held
  std::unordered_map<Index, unsigned char> was_digit_;

  EscapeIds ids_;
  std::vector<std::uint64_t> keys_;        // by id
  std::vector<Replacement> replacements_;  // by id
  // The input's occurrences of each escape text, left to right, taken by the
  // text's first pass: those of id from block_[id] to block_[id + 1], each as
  // its distance from the one before (the first from 0) in seven-bit groups,
  // the lowest first, a set high bit for more to come. Escapes of one text
  // stand close where they are dense, so this takes a byte or two for each.
  std::vector<std::size_t> block_;
  std::vector<std::uint8_t> occurrences_;
  std::vector<Index> last_input_;  // by id: the input's last occurrence
  std::vector<bool> taken_;           // by id
  std::vector<std::uint32_t> heads_;  // by id: the latest occurrence made by a replacement
  std::vector<Entry> entries_;
  std::uint32_t free_entries_ = kNoEntry;
  std::vector<Text> cut_short_;  // the input's escapes cut short by the end, in order

  Index walk_ = 0;  // the input escape whose pass is under way
  std::vector<Index> made_;          // occurrences made for the pass under way, left to right
  std::vector<Index> changed_list_;  // the members of changed_
};

template <typename Index>
template <typename Visit>
void Passes<Index>::ForEachInputEscape(Visit visit) const {
  const std::size_t n = n_;
  std::size_t run = 0;  // lead bytes right before the byte
  for (std::size_t q = 0; q < n; ++q) {
    const unsigned char byte = Original(q);
    const bool start = run % 2 == 0;
    run = IsLeadByte(byte) ? run + 1 : 0;
    if (byte != '\\' || !start || q + 1 == n || !IsU(Original(q + 1))) continue;
    visit(q, n - q >= kEscapeLength);
  }
}

template <typename Index>
Passes<Index>::Passes(Text t)
    : bytes_(std::move(t)),
      n_(static_cast<Index>(bytes_.size())),
      alive_(n_),
      ascii_(n_),
      starts_(n_),
      changed_(n_),
      rewritten_(n_),
      was_backslash_(n_) {
  std::size_t run = 0;  // lead bytes right before the byte
  for (Index v = 0; v < n_; ++v) {
    alive_.Insert(v);
    const bool ascii = IsAscii(v);
    if (ascii) ascii_.Insert(v);
    if (ascii && run % 2 == 0) starts_.Insert(v);
    run = ascii ? 0 : run + 1;
  }

  // The ids of the input's escape texts, and the room their occurrences
  // take; then, grouped by id, where each occurs (a second walk over the same
  // escapes, rather than a list of them).
  const std::string_view input = bytes_;
  std::vector<std::size_t> room;
  ForEachInputEscape([&](std::size_t q, bool full) {
    if (!full) {
      cut_short_.emplace_back(input.substr(q));
      return;
    }
    bool added = false;
    const std::uint64_t key = KeyOfEscape(input.substr(q, kEscapeLength));
    const std::uint32_t id = ids_.Add(key, added);
    if (added) {
      keys_.push_back(key);
      replacements_.push_back(Compact(ReplacementOf(input.substr(q, kEscapeLength))));
      room.push_back(0);
      last_input_.push_back(0);
    }
    room[id] += GapBytes(q - last_input_[id]);
    last_input_[id] = static_cast<Index>(q);
  });
  const std::uint32_t ids = ids_.Count();
  block_.assign(ids + 1, 0);
  for (std::uint32_t id = 0; id < ids; ++id) block_[id + 1] = block_[id] + room[id];
  std::vector<std::size_t>().swap(room);
  occurrences_.resize(block_[ids]);
  {
    std::vector<std::size_t> fill(block_.begin(), block_.end() - 1);
    std::vector<Index> previous(ids, 0);
    ForEachInputEscape([&](std::size_t q, bool full) {
      if (!full) return;
      const std::uint32_t id = ids_.Find(KeyOfEscape(input.substr(q, kEscapeLength)));
      fill[id] = PutGap(q - previous[id], fill[id]);
      previous[id] = static_cast<Index>(q);
    });
  }
  taken_.assign(ids, false);
  heads_.assign(ids, kNoEntry);
}

template <typename Index>
bool Passes<Index>::ReadWindow(Index x, Window& w) const {
  w[0] = x;
  for (std::size_t i = 1; i < kEscapeLength; ++i) {
    w[i] = Next(w[i - 1]);
    if (w[i] == n_) return false;
  }
  return true;
}

template <typename Index>
std::uint64_t Passes<Index>::KeyOf(const Window& w) const {
  std::uint64_t key = 0;
  for (Index v : w) key = key << 8 | AsciiLower(Byte(v));
  return key;
}

// Indexes the occurrence at x, when x starts one whose text runs passes.
template <typename Index>
void Passes<Index>::IndexIfEscape(Index x) {
  if (Byte(x) != '\\' || !starts_.Has(x)) return;
  Window w;
  if (!ReadWindow(x, w) || !IsU(Byte(w[1]))) return;
  const std::uint32_t id = ids_.Find(KeyOf(w));
  // Only a later pass of the same text takes the occurrence: none comes once
  // the walk has passed the text's last escape in the input.
  if (id == kNoEntry || last_input_[id] <= walk_) return;
  std::uint32_t e = free_entries_;
  if (e == kNoEntry) {
    e = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  } else {
    free_entries_ = entries_[e].next;
  }
  entries_[e] = {x, heads_[id]};
  heads_[id] = e;
}

template <typename Index>
Text Passes<Index>::Run() {
  // The input's full escapes, in order, each running the pass of its text.
  ForEachInputEscape([&](std::size_t q, bool full) {
    if (!full) return;
    walk_ = static_cast<Index>(q);
    Pass(ids_.Find(InputKeyAt(q)));
  });
  // The alive bytes move to the front, in order: the output.
  std::size_t out = 0;
  for (std::size_t v = alive_.NextFrom(0); v != PositionSet::kNone; v = alive_.NextFrom(v + 1)) {
    bytes_[out++] = bytes_[v];
  }
  bytes_.resize(out);
  // The last escapes, cut short, replace what they match in the whole output.
  for (const Text& escape : cut_short_) {
    bytes_ = ReplaceText(bytes_, escape, ReplacementOf(escape), false);
  }
  return std::move(bytes_);
}

template <typename Index>
void Passes<Index>::Pass(std::uint32_t id) {
  // The occurrences indexed before the pass, left to right: the input's own
  // (on its first pass) merged with those that replacements made; those the
  // pass makes are indexed for the next one.
  made_.clear();
  std::uint32_t last = kNoEntry;
  for (std::uint32_t e = heads_[id]; e != kNoEntry; e = entries_[e].next) {
    made_.push_back(entries_[e].node);
    last = e;
  }
  if (last != kNoEntry) {
    entries_[last].next = free_entries_;
    free_entries_ = heads_[id];
  }
  heads_[id] = kNoEntry;
  std::reverse(made_.begin(), made_.end());
  if (!std::is_sorted(made_.begin(), made_.end())) std::sort(made_.begin(), made_.end());
  std::size_t own = 0;
  std::size_t own_end = 0;
  if (!taken_[id]) {
    taken_[id] = true;
    own = block_[id];
    own_end = block_[id + 1];
  }
  std::size_t own_at = 0;  // the input occurrence read last
  auto made = made_.begin();
  bool own_read = false;   // own_at is read and not yet tried
  for (;;) {
    if (!own_read && own != own_end) {
      own_at += GetGap(own);
      own_read = true;
    }
    if (!own_read && made == made_.end()) break;
    Index x;
    if (made == made_.end() || (own_read && own_at <= *made)) {
      x = static_cast<Index>(own_at);
      own_read = false;
    } else {
      x = *made++;
    }
    while (x != kNone) x = TryReplace(x, id);
  }
  for (Index v : changed_list_) changed_.Erase(v);
  changed_list_.clear();
}

template <typename Index>
void Passes<Index>::MarkChanged(Index v) {
  if (changed_.Has(v)) return;
  changed_.Insert(v);
  changed_list_.push_back(v);
}

template <typename Index>
void Passes<Index>::WriteOver(Index v, char byte) {
  if (!rewritten_.Has(v)) {
    rewritten_.Insert(v);
    if (Byte(v) == '\\') {
      was_backslash_.Insert(v);
    } else if (!IsU(Byte(v))) {
      was_digit_.emplace(v, Byte(v));
    }
  }
  bytes_[v] = byte;
}

template <typename Index>
void Passes<Index>::Unlink(Index v) {
  alive_.Erase(v);
  ascii_.Erase(v);
}

template <typename Index>
Index Passes<Index>::TryReplace(Index x, std::uint32_t id) {
  // Still there as the pass reads the output: alive, its six bytes as they
  // were when the pass began, at a character start of the pass's walk.
  if (!IsAlive(x) || changed_.Has(x) || !starts_.Has(x)) return kNone;
  Window w;
  if (!ReadWindow(x, w) || KeyOf(w) != keys_[id]) return kNone;

  // Lead bytes at the end of the replaced bytes, running on behind them.
  std::size_t lead_tail = 0;
  while (lead_tail < 4 && !IsAscii(w[kEscapeLength - 1 - lead_tail])) ++lead_tail;
  const Index before = Prev(w[0]);
  const Index behind = Next(w[kEscapeLength - 1]);

  // The replacement takes the first nodes; the rest go.
  const Replacement& g = replacements_[id];
  for (std::size_t i = 0; i < kEscapeLength; ++i) {
    const Index v = w[i];
    if (i >= g.size) {
      Unlink(v);
      continue;
    }
    const bool was_ascii = IsAscii(v);
    WriteOver(v, g.bytes[i]);
    MarkChanged(v);
    if (!IsAscii(v)) {
      ascii_.Erase(v);
    } else if (!was_ascii) {
      ascii_.Insert(v);  // a digit of a four-byte form over a full-width digit
    }
    if (IsAscii(v) && i % 2 == 1) {
      starts_.Erase(v);  // the second byte of a two-byte character, or of
                         // either half of a four-byte form
    }
    // A first byte below 0x80 keeps x's state: a character start.
  }

  // The occurrences that begin up to five bytes before the replacement, or in
  // it, have new texts.
  std::size_t lefts = 0;
  for (Index v = before; v != kNone && lefts < kEscapeLength - 1; v = Prev(v), ++lefts) {
    MarkChanged(v);
    IndexIfEscape(v);
  }
  for (std::size_t i = 0; i < g.size; ++i) IndexIfEscape(w[i]);

  if (lead_tail % 2 == 0 || behind == n_) return kNone;
  const Index y = FirstAsciiFrom(behind);
  if (y == n_) return kNone;
  if (starts_.Has(y)) {
    starts_.Erase(y);
  } else {
    starts_.Insert(y);
  }
  if (!starts_.Has(y) || Byte(y) != '\\') return kNone;
  Window yw;
  if (!ReadWindow(y, yw) || !IsU(Byte(yw[1]))) return kNone;
  if (KeyOf(yw) == keys_[id] && !changed_.Has(y)) return y;  // the pass meets it next
  IndexIfEscape(y);
  return kNone;
}

}  // namespace

Text RunPasses(Text t) {
  if (t.size() < std::numeric_limits<std::uint32_t>::max()) {
    return Passes<std::uint32_t>(std::move(t)).Run();
  }
  return Passes<std::size_t>(std::move(t)).Run();
}

}  // namespace linkmill::escape_passes
