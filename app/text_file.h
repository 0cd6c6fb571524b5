// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a text file into the input box: from the command line, or dropped
// onto the box.
#pragma once

#include <string>

#include "text/types.h"

namespace linkmill {

struct TextFile {
  Text text;
  // Empty when the file was read; else "PATH: reason", the reason from the system.
  std::string error;
};

// The whole file at path (bytes as the system names it), as GBK text.
TextFile ReadTextFile(const std::string& path);

// A file's bytes as GBK text: UTF-8 when the bytes are valid UTF-8 (a byte
// order mark dropped), else GBK as they are. Zero bytes are dropped first
// (see DropZeroBytes).
Text FileBytesToText(std::string bytes);

}  // namespace linkmill
