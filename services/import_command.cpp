// SPDX-License-Identifier: GPL-3.0-or-later
// linkmill-services import: reads the mapping file a line at a time and puts
// each mapping into one transaction, so memory does not grow with the file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "services/commands.h"
#include "services/mapping_file.h"
#include "services/progress_line.h"

namespace linkmill::services {
namespace {

// Bad lines shown one by one; the rest are counted.
constexpr std::int64_t kShownFaults = 100;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// The code page the file is read in: the one the options name, else UTF-8
// when every line is valid UTF-8 and GBK otherwise. Telling needs a reading
// of the whole file before the import reads it again.
std::optional<FileCodePage> CodePageOf(const Options& options, std::FILE* file) {
  if (options.encoding) return options.encoding;
  struct stat about {};
  if (fstat(fileno(file), &about) != 0 || !S_ISREG(about.st_mode)) {
    Complain("cannot tell the code page of " + options.file +
             ", which can be read only once; name it with --encoding gbk or --encoding utf-8");
    return std::nullopt;
  }
  const CodePageGuess guess = GuessCodePage(file);
  if (guess.failed || std::fseek(file, 0, SEEK_SET) != 0) {
    Complain("cannot read " + options.file + ": " + std::strerror(errno));
    return std::nullopt;
  }
  if (guess.ambiguous_line > 0) {
    std::cerr << options.file << ":" << guess.ambiguous_line << ": warning: read as UTF-8, \""
              << guess.as_utf8 << "\", but as GBK it reads \"" << guess.as_gbk
              << "\"; if the file is GBK, import it with --encoding gbk\n";
  }
  return guess.code_page;
}

std::int64_t SizeOf(std::FILE* file) {
  struct stat about {};
  return fstat(fileno(file), &about) == 0 && S_ISREG(about.st_mode) ? about.st_size : 0;
}

}  // namespace

int RunImport(const Options& options) {
  File file(std::fopen(options.file.c_str(), "rb"));
  if (!file) {
    Complain("cannot read " + options.file + ": " + std::strerror(errno));
    return kFailed;
  }
  struct stat about {};
  if (fstat(fileno(file.get()), &about) == 0 && S_ISDIR(about.st_mode)) {
    Complain("cannot read " + options.file + ": it is a folder");
    return kFailed;
  }
  const std::optional<FileCodePage> code_page = CodePageOf(options, file.get());
  if (!code_page) return kFailed;
  std::string path;
  std::unique_ptr<Store> store = OpenStore(options, &path);
  if (!store) return kFailed;
  std::string error;
  std::unique_ptr<Store::Import> import = store->BeginImport(&error);
  if (!import) {
    Complain(error + "; nothing imported");
    return kFailed;
  }

  MappingReader reader(file.get(), *code_page);
  ProgressLine progress("importing " + options.file, SizeOf(file.get()));
  MappingReader::Line line;
  std::int64_t faults = 0;
  std::int64_t counts[2] = {0, 0};
  bool stored = true;
  while (stored && reader.Next(&line)) {
    if (!line.fault.empty()) {
      if (++faults <= kShownFaults) {
        progress.Clear();
        std::cerr << options.file << ":" << line.number << ": " << line.fault << "\n";
      }
    } else if (line.mapping && faults == 0) {
      stored = import->Put(*line.mapping, &error);
      ++counts[line.mapping->kind == MappingKind::kBdhd ? 0 : 1];
    }
    if (line.number % 4096 == 0) progress.Update(reader.consumed(), line.number);
  }
  progress.Clear();

  if (reader.failed()) {
    Complain("cannot read " + options.file + "; nothing imported");
    return kFailed;
  }
  if (faults > kShownFaults) {
    std::cerr << options.file << ": " << faults - kShownFaults << " more bad line(s) not shown\n";
  }
  if (faults > 0) {
    Complain(std::to_string(faults) + " bad line(s) in " + options.file + "; nothing imported");
    return kFailed;
  }
  if (!stored || !import->Commit(&error)) {
    Complain(error + "; nothing imported");
    return kFailed;
  }
  std::cout << "imported " << counts[0] << " bdhd and " << counts[1] << " qvod mapping(s) from "
            << options.file << " (" << (*code_page == FileCodePage::kGbk ? "GBK" : "UTF-8")
            << ") into " << path << "\n";
  return 0;
}

}  // namespace linkmill::services
