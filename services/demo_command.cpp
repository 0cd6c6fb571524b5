// SPDX-License-Identifier: GPL-3.0-or-later
// The demo mappings installed with the program: filling a new default store
// with them, and forget-demo, which takes them out again.
#include <unistd.h>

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


// Fills a store that was created just now with the installed demo mappings,
// saying so on standard error; store_path is what the messages call it.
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

}  // namespace

void MakeDemoStoreIfMissing(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) || ec) return;
  // Made whole under a name of its own, then linked into place. A server
  // started at the same moment either finds no store and makes its own (the
  // first link wins, the other draft is dropped) or finds this one complete.
  const std::string draft = path + ".new-" + std::to_string(getpid());
  {
    std::string error;
    std::unique_ptr<Store> store = Store::Open(draft, &error);
    if (!store) {
      Complain(error);
      unlink(draft.c_str());
      return;
    }
    FillWithDemoMappings(*store, path);
  }  // closing the store folds its write-ahead log into the file
  // The log's files, kept for readers, belong to the draft's name: the store
  // makes its own.
  unlink((draft + "-wal").c_str());
  unlink((draft + "-shm").c_str());
  if (link(draft.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    Complain("cannot make the store " + path + ": " + std::strerror(errno));
  }
  unlink(draft.c_str());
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
