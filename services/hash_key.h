// SPDX-License-Identifier: GPL-3.0-or-later
// How the services key their mappings.
#pragma once

#include <string>
#include <string_view>

namespace linkmill::services {

// Hashes are keys in upper case, so a link written in lower case finds the
// same file.
std::string UpperHex(std::string_view s);

}  // namespace linkmill::services
