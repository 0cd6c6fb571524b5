// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: the output of the "\u" passes
// (text/escape_passes.h), the text's own bytes rewritten where they stand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "text/escape_passes.h"
#include "text/gbk.h"
#include "text/position_set.h"
#include "text/types.h"

namespace linkmill::escape_passes {

// The output is the text's own bytes, rewritten where they stand, without
// those deleted; a byte is a node of the output while it is alive, and the
// nodes' order is the bytes' order, so the next and the previous node are the
// next and the previous alive byte. Index is wide enough to number every byte
// of the text and one more.
//
// The input's escapes are read from the same bytes: a byte is only ever
// written over as the first or second byte of an occurrence, a backslash or
// a "u" (either case) when first written over, so two bits a byte tell what
// it was.
template <typename Index>
class Output {
 public:
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  explicit Output(Text t)
      : bytes_(std::move(t)),
        n_(static_cast<Index>(bytes_.size())),
        alive_(n_),
        ascii_(n_),
        starts_(n_),
        rewritten_(n_),
        was_backslash_(n_) {
    std::size_t run = 0;  // lead bytes right before the byte
    for (std::size_t i = 0; i * 64 < n_; ++i) {
      const std::size_t end = std::min<std::size_t>(n_, i * 64 + 64);
      std::uint64_t ascii = 0;
      std::uint64_t starts = 0;
      for (std::size_t v = i * 64; v < end; ++v) {
        const bool is_ascii = IsAscii(static_cast<Index>(v));
        if (is_ascii) {
          ascii |= std::uint64_t{1} << (v & 63);
          if (run % 2 == 0) starts |= std::uint64_t{1} << (v & 63);
        }
        run = is_ascii ? 0 : run + 1;
      }
      alive_.SetWord(i,
                     end - i * 64 == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end & 63)) - 1);
      ascii_.SetWord(i, ascii);
      starts_.SetWord(i, starts);
    }
    alive_.Summarise();
    ascii_.Summarise();
  }

  // The number of bytes of the text: the node after the last.
  Index End() const { return n_; }
  // The input, as long as no byte was written over.
  std::string_view Input() const { return bytes_; }

  unsigned char Byte(Index v) const { return static_cast<unsigned char>(bytes_[v]); }
  // Byte v of the input, letter case aside for a "u" written over.
  unsigned char Original(std::size_t v) const {
    if (!rewritten_.Has(v)) return static_cast<unsigned char>(bytes_[v]);
    if (was_backslash_.Has(v)) return '\\';
    if (!original_.empty()) return static_cast<unsigned char>(original_[v]);
    if (!was_other_.empty()) {
      const auto found = was_other_.find(static_cast<Index>(v));
      if (found != was_other_.end()) return found->second;
    }
    return 'u';
  }
  // Calls visit (q, full) with the position of every escape of the input at
  // a character start, in order; full tells whether it has all six bytes.
  template <typename Visit>
  void ForEachInputEscape(Visit visit) const {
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

  bool IsAlive(Index v) const { return v < n_ && alive_.Has(v); }
  bool IsAscii(Index v) const { return !IsLeadByte(Byte(v)); }
  // Whether v starts a character; only bytes below 0x80 are kept.
  bool IsStart(Index v) const { return starts_.Has(v); }
  // The node after v (End () at the end) and the one before (kNone at the
  // start).
  Index Next(Index v) const {
    const std::size_t next = alive_.NextFrom(std::size_t{v} + 1);
    return next == PositionSet::kNone ? n_ : static_cast<Index>(next);
  }
  Index Prev(Index v) const {
    const std::size_t prev = alive_.PrevBefore(v);
    return prev == PositionSet::kNone ? kNone : static_cast<Index>(prev);
  }
  // The first alive byte below 0x80 at or after v, or End ().
  Index FirstAsciiFrom(Index v) const {
    const std::size_t found = ascii_.NextFrom(v);
    return found == PositionSet::kNone ? n_ : static_cast<Index>(found);
  }

  // Writes byte over node v. The caller keeps the character starts: the
  // byte is no longer counted below 0x80 when it is a lead byte, counted
  // again when it is not, and not a start when second says it is the second
  // byte of a character (or of either half of a four-byte form).
  void WriteOver(Index v, char byte, bool second) {
    if (!rewritten_.Has(v)) {
      rewritten_.Insert(v);
      if (Byte(v) == '\\') {
        was_backslash_.Insert(v);
      } else if (!IsU(Byte(v))) {
        KeepOther(v);
      }
    }
    const bool was_ascii = IsAscii(v);
    bytes_[v] = byte;
    if (!IsAscii(v)) {
      ascii_.Erase(v);
      return;
    }
    if (!was_ascii) ascii_.Insert(v);  // a digit of a four-byte form over a lead byte
    if (second) starts_.Erase(v);
  }
  // Keeps byte v, neither a backslash nor a "u", before a four-byte form's
  // byte is written over it: in a table while such bytes are few, and once
  // they are many, in a copy of the input, which then costs less.
  void KeepOther(Index v) {
    if (!original_.empty()) return;
    was_other_.emplace(v, Byte(v));
    if (was_other_.size() < std::size_t{n_} / 256 + 1024) return;
    original_ = bytes_;
    for (std::size_t u = 0; u < n_; ++u) {
      if (!rewritten_.Has(u) || u == v) continue;
      const auto found = was_other_.find(static_cast<Index>(u));
      original_[u] = was_backslash_.Has(u)       ? '\\'
                     : found != was_other_.end() ? static_cast<char>(found->second)
                                                 : 'u';
    }
    std::unordered_map<Index, unsigned char>().swap(was_other_);
  }
  void Unlink(Index v) {
    alive_.Erase(v);
    ascii_.Erase(v);
  }
  // v starts a character when it did not, and no longer when it did;
  // returns whether it does now.
  bool ToggleStart(Index v) {
    if (starts_.Has(v)) {
      starts_.Erase(v);
      return false;
    }
    starts_.Insert(v);
    return true;
  }

  // The alive bytes, moved to the front in order.
  Text Take() {
    std::size_t out = 0;
    for (std::size_t v = alive_.NextFrom(0); v != PositionSet::kNone; v = alive_.NextFrom(v + 1)) {
      bytes_[out++] = bytes_[v];
    }
    bytes_.resize(out);
    return std::move(bytes_);
  }

 private:
  Text bytes_;  // the output's bytes where they stand
  Index n_;
  PositionSet alive_;
  PositionSet ascii_;           // the alive bytes below 0x80
  PositionBits starts_;         // the alive bytes below 0x80 that start a character
  PositionBits rewritten_;      // bytes written over at least once
  PositionBits was_backslash_;  // of those, the ones that held a backslash
  // and the other bytes that a four-byte form wrote over, with what they
  // held: by position while they are few, then as a copy of the input
  std::unordered_map<Index, unsigned char> was_other_;
  Text original_;
};

}  // namespace linkmill::escape_passes
