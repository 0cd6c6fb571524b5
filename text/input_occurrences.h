// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: where the input's escapes of each text stand, for
// the text's first "\u" pass (text/escape_passes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linkmill::escape_passes {

// The input's occurrences of each escape text, left to right: those of id
// from block_[id] to block_[id + 1], each as its distance from the one before
// (the first from 0) in seven-bit groups, the lowest first, a set high bit
// for more to come. Escapes of one text stand close where they are dense, so
// this takes a byte or two for each, where a list of positions would take
// four. Filled by two walks over the same escapes: Count on the first, in the
// order of the input, then Lay, then Put on the second in the same order.
template <typename Index>
class InputOccurrences {
 public:
  // Reads the occurrences of one text, left to right.
  class Reader {
   public:
    Reader() = default;
    Reader(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}
    // The next occurrence in q; false after the last.
    bool Next(std::size_t& q) {
      if (at_ == end_) return false;
      std::size_t gap = 0;
      for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *at_++;
        gap |= std::size_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) break;
      }
      q = position_ += gap;
      return true;
    }

   private:
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::size_t position_ = 0;
  };

  // An occurrence of id at q on the first walk; a new text takes the next id.
  void Count(std::uint32_t id, std::size_t q) {
    if (id == last_.size()) {
      last_.push_back(0);
      room_.push_back(0);
      previous_.push_back(static_cast<Index>(q));
    }
    room_[id] += static_cast<Index>(GapBytes(q - last_[id]));
    last_[id] = static_cast<Index>(q);
  }

  // Room for what the first walk counted.
  void Lay() {
    const std::size_t ids = last_.size();
    block_.assign(ids + 1, 0);
    for (std::size_t id = 0; id < ids; ++id) block_[id + 1] = block_[id] + room_[id];
    std::vector<Index>().swap(room_);
    gaps_.resize(block_[ids]);
    fill_.assign(block_.begin(), block_.end() - 1);
    taken_.assign(ids, false);
  }

  // An occurrence of id at q on the second walk.
  void Put(std::uint32_t id, std::size_t q) {
    // The first one's distance is from 0.
    std::size_t gap = q == previous_[id] ? q : q - previous_[id];
    Index at = fill_[id];
    for (; gap >= 0x80; gap >>= 7) gaps_[at++] = static_cast<std::uint8_t>(gap | 0x80);
    gaps_[at++] = static_cast<std::uint8_t>(gap);
    fill_[id] = at;
    previous_[id] = static_cast<Index>(q);
  }

  // After the second walk.
  void Done() {
    std::vector<Index>().swap(fill_);
    std::vector<Index>().swap(previous_);
  }

  // Where id's first occurrence stands: on the second walk before it is Put
  // (FirstOnSecondWalk), and after the second walk (First).
  Index FirstOnSecondWalk(std::uint32_t id) const { return previous_[id]; }
  Index First(std::uint32_t id) const {
    std::size_t q = 0;
    Reader(gaps_.data() + block_[id], gaps_.data() + block_[id + 1]).Next(q);
    return static_cast<Index>(q);
  }

  // Where id's last occurrence stands.
  Index Last(std::uint32_t id) const { return last_[id]; }

  // The occurrences of id the first time; none after that.
  Reader Take(std::uint32_t id) {
    if (taken_[id]) return Reader();
    taken_[id] = true;
    return Reader(gaps_.data() + block_[id], gaps_.data() + block_[id + 1]);
  }

 private:
  static std::size_t GapBytes(std::size_t gap) {
    std::size_t bytes = 1;
    for (; gap >= 0x80; gap >>= 7) ++bytes;
    return bytes;
  }

  // Positions, and offsets into gaps_: Index numbers both.
  std::vector<Index> last_;   // by id
  std::vector<Index> room_;   // by id, on the first walk
  std::vector<Index> block_;  // by id, and one more
  std::vector<std::uint8_t> gaps_;
  std::vector<Index> fill_;      // by id, on the second walk
  std::vector<Index> previous_;  // by id, on both walks: the first, then the last Put
  std::vector<bool> taken_;      // by id
};

}  // namespace linkmill::escape_passes
