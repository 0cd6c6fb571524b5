// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/launch_input.h"

#include <sys/stat.h>

#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "app/gbk_codec.h"
#include "text/codepage.h"

namespace linkmill {

namespace {

// A path that exists is a file to read; so is one that exists for all we know
// but lies behind a folder we may not enter, which reading then reports.
bool NamesFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 || errno == EACCES || errno == ELOOP;
}

}  // namespace

TextFile InputOfArgument(const QString& argument) {
  if (argument.startsWith(u"file:", Qt::CaseInsensitive)) {
    const QUrl url(argument);
    if (url.isLocalFile()) return ReadTextFile(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  const std::string path = QFile::encodeName(argument).toStdString();
  if (!path.empty() && NamesFile(path)) return ReadTextFile(path);
  if (argument.startsWith(u"bdhd://") || argument.startsWith(u"qvod://")) {
    return {PercentDecode(argument.toStdString()), {}};
  }
  return {UnicodeToGbk(argument), {}};
}

}  // namespace linkmill
