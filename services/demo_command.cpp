// SPDX-License-Identifier: GPL-3.0-or-later
// The demo mappings installed with the program: filling a new default store
// with them, and forget-demo, which takes them out again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "services/commands.h"

namespace linkmill::services {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// ../share/linkmill/demo-mappings.tsv from the folder of the running program,
// which holds for /usr/bin and for the build's bin/ alike; empty when the
// program cannot be found.
std::string DemoMappingsPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (program.parent_path().parent_path() / "share" / "linkmill" / "demo-mappings.tsv")
      .string();
}

// The installed demo file; null, with *path turned into the reason, when it cannot be read.
File OpenDemoFile(std::string* path) {
  *path = DemoMappingsPath();
  File file(path->empty() ? nullptr : std::fopen(path->c_str(), "rb"), std::fclose);
  if (!file) *path = (path->empty() ? "the demo mappings" : *path) + ": " + std::strerror(errno);
  return file;
}

}  // namespace

void FillWithDemoMappings(Store& store, const std::string& store_path) {
  std::string demo;
  File file = OpenDemoFile(&demo);
  if (!file) {
    Complain("the new store " + store_path + " starts empty: cannot read " + demo);
    return;
  }
  // The demo file is written in UTF-8 (plain ASCII today).
  const std::optional<ImportCounts> counts =
      ImportMappings(store, file.get(), FileCodePage::kUtf8, demo);
  if (!counts) return;
  std::cerr << "filled the new store " << store_path << " with " << counts->bdhd + counts->qvod
            << " demo mapping(s) from " << demo
            << "; 'linkmill-services forget-demo' removes them\n";
}

int RunForgetDemo(const Options& options) {
  std::string demo;
  File file = OpenDemoFile(&demo);
  if (!file) {
    Complain("cannot read " + demo);
    return kFailed;
  }
  std::string path;
  std::unique_ptr<Store> store = OpenStore(options, &path);
  if (!store) return kFailed;
  std::string error;
  std::unique_ptr<Store::Import> change = store->BeginImport(&error);
  if (!change) {
    Complain(error + "; nothing removed");
    return kFailed;
  }
  // Only a mapping equal to a demo line goes: a demo key the user has since
  // given an answer of their own keeps it.
  MappingReader reader(file.get(), FileCodePage::kUtf8);
  MappingReader::Line line;
  std::int64_t removed = 0;
  bool ok = true;
  while (ok && reader.Next(&line)) {
    if (!line.fault.empty()) {
      Complain(demo + ":" + std::to_string(line.number) + ": " + line.fault + "; nothing removed");
      return kFailed;
    }
    bool gone = false;
    if (line.mapping) ok = change->Remove(*line.mapping, &gone, &error);
    removed += gone ? 1 : 0;
  }
  if (reader.failed()) {
    Complain("cannot read " + demo + "; nothing removed");
    return kFailed;
  }
  if (!ok || !change->Commit(&error)) {
    Complain(error + "; nothing removed");
    return kFailed;
  }
  std::cout << "removed " << removed << " demo mapping(s) from " << path << "\n";
  return 0;
}

}  // namespace linkmill::services
