// SPDX-License-Identifier: GPL-3.0-or-later
// Bodies coded as servers code them, for the tests of coded answers.
#pragma once

#include <string>
#include <string_view>

namespace linkmill::testing {

// text in the gzip format (Content-Encoding: gzip).
std::string Gzip(std::string_view text);

}  // namespace linkmill::testing
