// SPDX-License-Identifier: GPL-3.0-or-later
// The "\u" passes over a text (text/escape_passes.h tells how they run).
#include "text/escape_passes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/escape_ids.h"
#include "text/escape_output.h"
#include "text/gbk.h"
#include "text/input_occurrences.h"
#include "text/made_occurrences.h"
#include "text/position_set.h"
#include "text/search.h"

namespace linkmill::escape_passes {

namespace {

// The passes over a text, in the order of the input's escapes, over its
// output (text/escape_output.h). Index is wide enough to number every byte of
// the text and one more, and every byte of the input's occurrences as gaps
// (text/input_occurrences.h).
template <typename Index>
class Passes {
 public:
  explicit Passes(Text t);

  Text Run();

 private:
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  static constexpr std::uint32_t kNoId = EscapeIds::kNone;

  // The six nodes of an occurrence, in order.
  using Window = std::array<Index, kEscapeLength>;

  unsigned char Byte(Index v) const { return out_.Byte(v); }
  std::uint64_t InputKeyAt(std::size_t q) const {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kEscapeLength; ++i) {
      key = key << 8 | AsciiLower(out_.Original(q + i));
    }
    return key;
  }
  Index Next(Index v) const { return out_.Next(v); }
  bool ReadWindow(Index x, Window& w) const;
  std::uint64_t KeyOf(const Window& w) const;
  void IndexIfEscape(Index x);
  void Pass(std::uint32_t id);
  // Replaces the occurrence at x when it is one of id's in this pass; returns
  // the node to try next in the same pass, or kNone.
  Index TryReplace(Index x, std::uint32_t id);
  void MarkChanged(Index v);
  void Unlink(Index v);

  Output<Index> out_;
  Index n_;               // the node after the last
  PositionBits changed_;  // rewritten in the pass under way: left to later passes

  EscapeIds ids_;
  std::vector<Replacement> replacements_;  // by id
  InputOccurrences<Index> input_;          // taken by each text's first pass
  MadeOccurrences<Index> made_;            // made by replacements, for later passes
  std::vector<Text> cut_short_;            // the input's escapes cut short by the end, in order

  Index walk_ = 0;                   // the input escape whose pass is under way
  std::vector<Index> made_list_;     // occurrences made for the pass under way, left to right
  std::vector<Index> changed_list_;  // the members of changed_
};

template <typename Index>
Passes<Index>::Passes(Text t) : out_(std::move(t)), n_(out_.End()), changed_(n_), made_(n_) {
  // The ids of the input's escape texts, and the room their occurrences
  // take; then, grouped by id, where each occurs (a second walk over the same
  // escapes, rather than a list of them).
  const std::string_view input = out_.Input();
  out_.ForEachInputEscape([&](std::size_t q, bool full) {
    if (!full) {
      cut_short_.emplace_back(input.substr(q));
      return;
    }
    bool added = false;
    const std::uint64_t key = KeyOfEscape(input.substr(q, kEscapeLength));
    const std::uint32_t id = ids_.Add(key, added);
    if (added) {
      replacements_.push_back(Compact(ReplacementOf(input.substr(q, kEscapeLength))));
    }
    input_.Count(id, q);
  });
  input_.Lay();
  // A text's first escape takes the next id, without a look-up.
  std::uint32_t next_new = 0;
  out_.ForEachInputEscape([&](std::size_t q, bool full) {
    if (!full) return;
    if (next_new < ids_.Count() && q == input_.FirstOnSecondWalk(next_new)) {
      input_.Put(next_new++, q);
    } else {
      input_.Put(ids_.Find(KeyOfEscape(input.substr(q, kEscapeLength))), q);
    }
  });
  input_.Done();
  made_.Ids(ids_.Count());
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
  if (Byte(x) != '\\' || !out_.IsStart(x)) return;
  const Index after = Next(x);
  if (after == n_ || !IsU(Byte(after))) return;
  Window w;
  if (!ReadWindow(x, w)) return;
  const std::uint32_t id = ids_.Find(KeyOf(w));
  // Only a later pass of the same text takes the occurrence: none comes once
  // the walk has passed the text's last escape in the input.
  if (id == kNoId || input_.Last(id) <= walk_) return;
  made_.Add(id, x);
}

template <typename Index>
Text Passes<Index>::Run() {
  // The input's full escapes, in order, each running the pass of its text.
  // Ids go by the texts' first escapes, so the next new id is known without
  // a look-up; a later escape of a text runs a pass that has nothing to do
  // while no replacement has made an occurrence of any text.
  std::uint32_t next_new = 0;
  std::size_t next_new_at = ids_.Count() > 0 ? input_.First(0) : n_;
  out_.ForEachInputEscape([&](std::size_t q, bool full) {
    if (!full) return;
    std::uint32_t id;
    if (q == next_new_at) {
      id = next_new++;
      next_new_at = next_new < ids_.Count() ? input_.First(next_new) : n_;
    } else if (made_.Empty()) {
      return;
    } else {
      id = ids_.Find(InputKeyAt(q));
    }
    walk_ = static_cast<Index>(q);
    Pass(id);
  });
  // The last escapes, cut short, replace what they match in the whole output.
  Text result = out_.Take();
  for (const Text& escape : cut_short_) {
    result = ReplaceText(result, escape, ReplacementOf(escape), false);
  }
  return result;
}

template <typename Index>
void Passes<Index>::Pass(std::uint32_t id) {
  // The occurrences indexed before the pass, left to right: the input's own
  // (on its first pass) merged with those that replacements made; those the
  // pass makes are indexed for the next one.
  made_.Take(id, made_list_);
  typename InputOccurrences<Index>::Reader own = input_.Take(id);
  std::size_t own_at = 0;  // the input occurrence read last
  auto made = made_list_.cbegin();
  bool own_read = false;  // own_at is read and not yet tried
  for (;;) {
    if (!own_read) own_read = own.Next(own_at);
    if (!own_read && made == made_list_.cend()) break;
    Index x;
    if (made == made_list_.cend() || (own_read && own_at <= *made)) {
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
void Passes<Index>::Unlink(Index v) {
  out_.Unlink(v);
  made_.Forget(v);
}

template <typename Index>
Index Passes<Index>::TryReplace(Index x, std::uint32_t id) {
  // Still there as the pass reads the output: alive, its six bytes as they
  // were when the pass began, at a character start of the pass's walk.
  if (!out_.IsAlive(x) || changed_.Has(x) || !out_.IsStart(x)) return kNone;
  Window w;
  if (!ReadWindow(x, w) || KeyOf(w) != ids_.Key(id)) return kNone;

  // Lead bytes at the end of the replaced bytes, running on behind them.
  std::size_t lead_tail = 0;
  while (lead_tail < 4 && !out_.IsAscii(w[kEscapeLength - 1 - lead_tail])) ++lead_tail;
  const Index behind = Next(w[kEscapeLength - 1]);

  // The nodes up to five before the replacement, nearest first, and the
  // texts of those with an entry, as they are before the replacement: their
  // windows run on into w.
  std::array<Index, kEscapeLength - 1> left;
  std::array<std::uint64_t, kEscapeLength - 1> left_key{};
  std::size_t lefts = 0;
  for (Index v = out_.Prev(w[0]); v != kNone && lefts < left.size(); v = out_.Prev(v)) {
    left[lefts++] = v;
  }
  for (std::size_t j = 0; j < lefts; ++j) {
    if (!made_.Has(left[j])) continue;
    for (std::size_t k = 0; k < kEscapeLength; ++k) {
      left_key[j] = left_key[j] << 8 | AsciiLower(Byte(k <= j ? left[j - k] : w[k - j - 1]));
    }
  }

  // The replacement takes the first nodes; the rest go.
  const Replacement& g = replacements_[id];
  for (std::size_t i = 0; i < kEscapeLength; ++i) {
    const Index v = w[i];
    if (i >= g.size) {
      Unlink(v);
      continue;
    }
    // The second byte of a two-byte character, or of either half of a
    // four-byte form, starts none; a first byte below 0x80 keeps x's state,
    // a character start.
    out_.WriteOver(v, g.bytes[i], i % 2 == 1);
    MarkChanged(v);
  }

  // The occurrences that begin up to five bytes before the replacement, or in
  // it, have new texts.
  for (std::size_t j = 0; j < lefts; ++j) {
    const Index v = left[j];
    MarkChanged(v);
    if (made_.Has(v)) {
      Window vw;
      if (ReadWindow(v, vw) && KeyOf(vw) == left_key[j]) continue;  // its entry holds
      made_.Forget(v);
    }
    IndexIfEscape(v);
  }
  for (std::size_t i = 0; i < g.size; ++i) {
    made_.Forget(w[i]);
    IndexIfEscape(w[i]);
  }

  if (lead_tail % 2 == 0 || behind == n_) return kNone;
  const Index y = out_.FirstAsciiFrom(behind);
  if (y == n_) return kNone;
  if (!out_.ToggleStart(y)) {
    made_.Forget(y);
    return kNone;
  }
  if (Byte(y) != '\\') return kNone;
  Window yw;
  if (!ReadWindow(y, yw) || !IsU(Byte(yw[1]))) return kNone;
  if (KeyOf(yw) == ids_.Key(id) && !changed_.Has(y)) return y;  // the pass meets it next
  IndexIfEscape(y);
  return kNone;
}

}  // namespace

Text RunPasses(Text t) {
  // Escapes start at least two bytes apart, and a gap takes at most five
  // bytes below 2^32: the gaps take less than three bytes a byte of text.
  if (t.size() < std::numeric_limits<std::uint32_t>::max() / 3) {
    return Passes<std::uint32_t>(std::move(t)).Run();
  }
  return Passes<std::size_t>(std::move(t)).Run();
}

}  // namespace linkmill::escape_passes
