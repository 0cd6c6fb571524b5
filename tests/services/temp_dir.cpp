// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace linkmill::services::testing {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "linkmill-services-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and makes the folder; when it fails, path_ stays empty
  // and the destructor removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream truncates by default and is binary, so the file ends up holding exactly bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace linkmill::services::testing
