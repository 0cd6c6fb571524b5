// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_file.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "app/gbk_codec.h"
#include "text/bytes.h"
#include "text/utf8.h"

namespace linkmill {

namespace {

std::string Failure(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

}  // namespace

TextFile ReadTextFile(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return {{}, Failure(path, errno)};
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got = 0;
  // A directory opens, and fails at its first read (EISDIR).
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  if (std::ferror(file.get())) return {{}, Failure(path, errno)};
  return {FileBytesToText(std::move(bytes)), {}};
}

Text FileBytesToText(std::string bytes) {
  // The zero bytes go first: no UTF-8 or GBK character holds one.
  bytes.resize(DropZeroBytes(bytes.data(), bytes.size()));
  // A cut-off character at the end counts as invalid too.
  if (!IsValidUtf8(bytes)) return bytes;
  // The byte order mark goes with the decoding.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString unicode = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return UnicodeToGbk(unicode);
}

}  // namespace linkmill
