// SPDX-License-Identifier: GPL-3.0-or-later
// The ed2k link a bdhd link becomes, in the form ed2k clients read:
// "ed2k://|file|" NAME "|" SIZE "|" HASH "|/", where NAME is not empty and
// holds no bar (clients percent-decode it, so "%7C" counts as one) and no
// control character, SIZE is the
// decimal byte count and HASH 32 hexadecimal digits.
#pragma once

#include <string_view>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

struct Ed2kFields {
  // The link's name cut before its first bar, raw or "%7C" in either case,
  // and before its first control character: what a paste leaves behind a
  // closing bar or a line end is no part of the name. Empty where the parse
  // found no name.
  Text name;
  // The size in decimal digits: the field itself when it is digits already,
  // else the number the list's size column reads in it (blanks, sign and
  // full-width digits folded, trailing text ignored); empty when that number
  // is not above 0.
  Text size;

  // An ed2k client takes only a named file of at least one byte.
  bool usable() const { return !name.empty() && !size.empty(); }
};

Ed2kFields Ed2kFieldsOf(const Link& link);

// Precondition: fields.usable() and ed2k_hash is 32 hexadecimal digits.
Text Ed2kLink(const Ed2kFields& fields, std::string_view ed2k_hash);

}  // namespace linkmill
