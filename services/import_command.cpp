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

using File = std::unique_ptr<std::FILE, void (*)(std::FILE*)>;

// The code page the file is read in: the one the options name, else UTF-8
// when every line is valid UTF-8 and GBK otherwise. Telling needs a reading
// of the whole file, from where it stands, before the import reads it again;
// holding a pipe's bytes for that would grow with the file.
std::optional<FileCodePage> CodePageOf(const Options& options, const std::string& name,
                                       std::FILE* file) {
  if (options.encoding) return options.encoding;
  struct stat about {};
  const off_t start = ftello(file);
  if (fstat(fileno(file), &about) != 0 || !S_ISREG(about.st_mode) || start < 0) {
    Complain("cannot tell the code page of " + name +
             ", which can be read only once; name it with --encoding gbk or --encoding utf-8");
    return std::nullopt;
  }
  const CodePageGuess guess = GuessCodePage(file);
  if (guess.failed || fseeko(file, start, SEEK_SET) != 0) {
    Complain("cannot read " + name + ": " + std::strerror(errno));
    return std::nullopt;
  }
  if (guess.ambiguous_line > 0) {
    std::cerr << name << ":" << guess.ambiguous_line << ": warning: read as UTF-8, \""
              << guess.as_utf8 << "\", but as GBK it reads \"" << guess.as_gbk
              << "\"; if the file is GBK, import it with --encoding gbk\n";
  }
  return guess.code_page;
}

// The bytes left to read, for the progress line; 0 when unknown.
std::int64_t SizeOf(std::FILE* file) {
  struct stat about {};
  const off_t at = ftello(file);
  return fstat(fileno(file), &about) == 0 && S_ISREG(about.st_mode) && at >= 0 &&
                 at <= about.st_size
             ? about.st_size - at
             : 0;
}

// The file to import; standard input for "-", which is left open.
File OpenInput(const std::string& file) {
  if (file == "-") return File(stdin, [](std::FILE*) {});
  return File(std::fopen(file.c_str(), "rb"), [](std::FILE* f) { std::fclose(f); });
}

}  // namespace

std::optional<ImportCounts> ImportMappings(Store& store, std::FILE* file, FileCodePage code_page,
                                           const std::string& name) {
  std::string error;
  std::unique_ptr<Store::Import> import = store.BeginImport(&error);
  if (!import) {
    Complain(error + "; nothing imported");
    return std::nullopt;
  }
  MappingReader reader(file, code_page);
  ProgressLine progress("importing " + name, SizeOf(file));
  MappingReader::Line line;
  std::int64_t faults = 0;
  ImportCounts counts;
  bool stored = true;
  while (stored && reader.Next(&line)) {
    if (!line.fault.empty()) {
      if (++faults <= kShownFaults) {
        progress.Clear();
        std::cerr << name << ":" << line.number << ": " << line.fault << "\n";
      }
    } else if (line.mapping && faults == 0) {
      stored = import->Put(*line.mapping, &error);
      ++(line.mapping->kind == MappingKind::kBdhd ? counts.bdhd : counts.qvod);
    }
    if (line.number % 4096 == 0) progress.Update(reader.consumed(), line.number);
  }
  progress.Clear();

  if (reader.failed()) {
    Complain("cannot read " + name + "; nothing imported");
    return std::nullopt;
  }
  if (faults > kShownFaults) {
    std::cerr << name << ": " << faults - kShownFaults << " more bad line(s) not shown\n";
  }
  if (faults > 0) {
    Complain(std::to_string(faults) + " bad line(s) in " + name + "; nothing imported");
    return std::nullopt;
  }
  if (!stored || !import->Commit(&error)) {
    Complain(error + "; nothing imported");
    return std::nullopt;
  }
  return counts;
}

int RunImport(const Options& options) {
  // What messages call the file.
  const std::string name = options.file == "-" ? "standard input" : options.file;
  File file = OpenInput(options.file);
  if (!file) {
    Complain("cannot read " + name + ": " + std::strerror(errno));
    return kFailed;
  }
  struct stat about {};
  if (fstat(fileno(file.get()), &about) == 0 && S_ISDIR(about.st_mode)) {
    Complain("cannot read " + name + ": it is a folder");
    return kFailed;
  }
  const std::optional<FileCodePage> code_page = CodePageOf(options, name, file.get());
  if (!code_page) return kFailed;
  std::string path;
  std::unique_ptr<Store> store = OpenStore(options, &path);
  if (!store) return kFailed;
  const std::optional<ImportCounts> counts = ImportMappings(*store, file.get(), *code_page, name);
  if (!counts) return kFailed;
  std::cout << "imported " << counts->bdhd << " bdhd and " << counts->qvod
            << " qvod mapping(s) from " << name << " ("
            << (*code_page == FileCodePage::kGbk ? "GBK" : "UTF-8") << ") into " << path << "\n";
  return 0;
}

}  // namespace linkmill::services
