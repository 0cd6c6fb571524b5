// SPDX-License-Identifier: GPL-3.0-or-later
// Lists numbered from 1, as the rest of the program counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "text/types.h"

namespace linkmill {

template <typename List>
std::int32_t ListCount(const List& list) {
  return static_cast<std::int32_t>(list.size());
}

// Precondition: 1 <= i <= ListCount(list).
template <typename List>
const typename List::value_type& ListItem(const List& list, std::int32_t i) {
  return list[static_cast<std::size_t>(i - 1)];
}

template <typename List>
void ListAppend(List& list, typename List::value_type v) {
  list.push_back(std::move(v));
}

void SortIntList(IntList& list, bool ascending);

}  // namespace linkmill
