// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: the escape texts that run "\u" passes
// (text/escape_passes.h), each with a number of its own, and what each is
// replaced by.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/types.h"

namespace linkmill::escape_passes {

// A replacement: at most one character, so at most two bytes.
struct Replacement {
  std::array<char, 2> bytes{};
  std::uint8_t size = 0;
};

inline Replacement Compact(const Text& g) {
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

// The six bytes of an escape as one number, letter case aside: the same
// escape written with other letter cases has the same key.
inline std::uint64_t KeyOfEscape(std::string_view escape) {
  std::uint64_t key = 0;
  for (char c : escape) key = key << 8 | AsciiLower(static_cast<unsigned char>(c));
  return key;
}

}  // namespace linkmill::escape_passes
