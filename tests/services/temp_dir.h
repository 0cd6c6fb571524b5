// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace linkmill::services::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of name inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes bytes to path, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);

// The bytes of the file at path; none when it cannot be read.
std::string ReadWhole(const std::string& path);

}  // namespace linkmill::services::testing
