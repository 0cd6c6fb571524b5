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
#include <vector>

#include "text/ascii.h"
#include "text/types.h"

namespace linkmill::escape_passes {

// A replacement: at most one character, so at most four bytes (the GB18030
// form of a character GBK lacks).
struct Replacement {
  std::array<char, 4> bytes{};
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
// hundred thousand different escapes in a mebibyte. A slot holds only the
// id, and the keys lie by id, which the passes read anyway: four bytes a
// slot and eight an id, where keys in the slots would take twelve a slot
// beside the keys by id.
class EscapeIds {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t Count() const { return static_cast<std::uint32_t>(keys_.size()); }

  // The key of id.
  std::uint64_t Key(std::uint32_t id) const { return keys_[id]; }

  // The id of key, or kNone.
  std::uint32_t Find(std::uint64_t key) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      const std::uint32_t id = slots_[i];
      if (id == kNone || keys_[id] == key) return id;
    }
  }

  // The id of key, which becomes the next id when key is new.
  std::uint32_t Add(std::uint64_t key, bool& added) {
    // At most three slots in four taken.
    if (4 * (keys_.size() + 1) > 3 * slots_.size()) Grow();
    std::size_t i = Home(key);
    for (; slots_[i] != kNone; i = (i + 1) & mask_) {
      if (keys_[slots_[i]] == key) {
        added = false;
        return slots_[i];
      }
    }
    const std::uint32_t id = Count();
    slots_[i] = id;
    keys_.push_back(key);
    added = true;
    return id;
  }

 private:
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void Grow() {
    const std::size_t size = std::max<std::size_t>(64, 2 * slots_.size());
    slots_.assign(size, kNone);
    mask_ = size - 1;
    for (std::uint32_t id = 0; id < Count(); ++id) {
      std::size_t i = Home(keys_[id]);
      while (slots_[i] != kNone) i = (i + 1) & mask_;
      slots_[i] = id;
    }
  }

  std::vector<std::uint32_t> slots_;  // ids; kNone for an empty slot
  std::vector<std::uint64_t> keys_;   // by id
  std::size_t mask_ = 0;
};

// The six bytes of an escape as one number, letter case aside: the same
// escape written with other letter cases has the same key.
inline std::uint64_t KeyOfEscape(std::string_view escape) {
  std::uint64_t key = 0;
  for (char c : escape) key = key << 8 | AsciiLower(static_cast<unsigned char>(c));
  return key;
}

}  // namespace linkmill::escape_passes
