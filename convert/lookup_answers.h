// SPDX-License-Identifier: GPL-3.0-or-later
// What a lookup service's answer to one link gives: the converted link, or
// why it failed.
#pragma once

#include "convert/converters.h"
#include "convert/ed2k_link.h"
#include "net/http_get.h"
#include "text/types.h"

namespace linkmill {

// The ed2k link of the bdhd link whose fields are given, from the hash
// lookup's answer at host: the answer must be an ed2k hash and nothing else.
Converted Ed2kOfAnswer(const Text& host, const Ed2kFields& fields, const FetchResult& answer);

// The bdhd link of a qvod link, from the link query's answer at host: one
// bdhd link and nothing else.
Converted BdhdOfAnswer(const Text& host, const FetchResult& answer);

}  // namespace linkmill
