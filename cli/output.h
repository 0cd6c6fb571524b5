// SPDX-License-Identifier: GPL-3.0-or-later
// What linkmill-cli prints of the controls after a task.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "tasks/memory_controls.h"

namespace linkmill {

// A field of --rows and --state: backslash, TAB, CR and LF escaped.
Text EscapeField(std::string_view field);

// A row as --rows prints it (and --state after "row" and a TAB): the seven
// fields escaped, separated by TAB, ended by LF.
Text RowLine(const LinkRow& row);

// Every CR LF, byte for byte, as LF: what line-based tools expect.
Text WithLfLineEnds(std::string_view text);

// What convert prints of these rows: the links "复制" copies, or with --rows
// the rows; each row's text stands alone, so the rows may be printed a few
// at a time.
Text RenderRows(const std::vector<LinkRow>& rows, const Options& options);

// How much text linkmill-cli writes at once: big enough that the writes are
// few, small beside a big paste.
inline constexpr std::size_t kOutputPieceBytes = 256 << 10;

// Takes a piece of output, in GBK.
using TextSink = std::function<void(std::string_view piece)>;

// The whole output of a command but the tables, in GBK, handed to write a
// few lines at a time: the input box's text or the copied links with their
// CR LF line ends turned into LF unless crlf, or --rows or --state, which
// are the same either way.
void RenderOutput(MemoryControls& controls, const Options& options, const TextSink& write);

// Writes RenderOutput to out in the output encoding, a piece at a time;
// false when writing failed.
bool WriteOutput(MemoryControls& controls, const Options& options, std::FILE* out);

}  // namespace linkmill
