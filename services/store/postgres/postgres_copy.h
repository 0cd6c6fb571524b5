// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of PostgreSQL's COPY, in which imports and exports stream:
// one row a line, fields separated by tabs, a backslash escaping the bytes
// that would break the form; a bytea field as "\x" and hexadecimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linkmill::services {

// Appends value as a text field, escaped.
void AppendCopyText(std::string_view value, std::string* line);
// Appends bytes as a bytea field, escaped.
void AppendCopyBytea(std::string_view bytes, std::string* line);

// A text field as COPY writes it, unescaped; nothing when it is not one.
std::optional<std::string> ReadCopyText(std::string_view field);
// A bytea field as COPY writes it, its bytes; nothing when it is not one.
std::optional<std::string> ReadCopyBytea(std::string_view field);

}  // namespace linkmill::services
