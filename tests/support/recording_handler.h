// SPDX-License-Identifier: GPL-3.0-or-later
// A download client stand-in: a program registered, in XDG folders of a
// test's own, as the desktop's default handler of ed2k: links. Each link it is
// started with becomes a line of a file the test reads back.
#pragma once

#include <string>
#include <vector>

namespace linkmill::testing {

class RecordingHandler {
 public:
  // Builds the folders under folder, an empty folder of the test's own. When
  // registered is false they name no handler at all.
  RecordingHandler(const std::string& folder, bool registered = true);

  // The NAME=value settings that point GIO at these folders, for a child's
  // environment.
  const std::vector<std::string>& Environment() const { return environment_; }
  // Puts them into this process's environment, before anything asks GIO.
  void Apply() const;

  // The links received, sorted (the handler's runs may finish in any order),
  // once count of them have arrived or a generous guard time has passed.
  std::vector<std::string> WaitForLinks(std::size_t count) const;
  // The links received so far, sorted.
  std::vector<std::string> Links() const;

 private:
  std::string record_;
  std::vector<std::string> environment_;
};

}  // namespace linkmill::testing
