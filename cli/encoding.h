// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool reads and writes UTF-8 or raw GBK.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "text/types.h"

namespace linkmill {

enum class Encoding { kUtf8, kGbk };

// The input's bytes as GBK text: GBK bytes as they lie, up to the first zero
// byte, since Text holds none; UTF-8 converted, into converted.
std::string_view InputAsGbk(std::string_view bytes, Encoding encoding, Text& converted);

// GBK to the output encoding; a byte that starts no GBK character becomes U+FFFD.
std::string GbkToOutput(std::string_view text, Encoding encoding);

// Writes GBK text to out in the output encoding, in one write; false when
// writing failed.
bool WriteInEncoding(std::string_view text, Encoding encoding, std::FILE* out);

}  // namespace linkmill
