// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: sets of byte positions for the "\u" passes
// (text/escape_passes.h), a bit for every position.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace linkmill::escape_passes {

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

  // Fills the set a word at a time: word i holds the positions 64 i to
  // 64 i + 63, and Summarise then sets the levels above.
  void SetWord(std::size_t i, std::uint64_t bits) { levels_[0][i] = bits; }
  void Summarise() {
    for (std::size_t level = 1; level < levels_.size(); ++level) {
      const std::vector<std::uint64_t>& below = levels_[level - 1];
      std::vector<std::uint64_t>& words = levels_[level];
      std::fill(words.begin(), words.end(), 0);
      for (std::size_t i = 0; i < below.size(); ++i) {
        if (below[i] != 0) words[i >> 6] |= std::uint64_t{1} << (i & 63);
      }
    }
  }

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
      const std::uint64_t bits = levels_[level][v >> 6] & (~std::uint64_t{0} >> (63 - (v & 63)));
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
  void SetWord(std::size_t i, std::uint64_t bits) { words_[i] = bits; }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace linkmill::escape_passes
