// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application_setup.h"

#include <malloc.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace linkmill {

namespace {

// Buffers from this size on get a mapping of their own.
constexpr int kOwnMappingFrom = 256 * 1024;

}  // namespace

void ReturnBigBuffersAtOnce() {
  // A fixed threshold also keeps glibc from raising it.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
}

QLocale QtStringsLocale(const QLocale& system) {
  if (system.language() == QLocale::Chinese) return system;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

bool InstallQtTranslation(QApplication& app, const QLocale& system) {
  const QLocale wanted = QtStringsLocale(system);
  // A Chinese locale without a translation of its own takes that of its
  // script (Traditional: Taiwan's), then Simplified Chinese.
  const QLocale::Script script = wanted.script() == QLocale::TraditionalHanScript
                                     ? QLocale::TraditionalHanScript
                                     : QLocale::SimplifiedHanScript;
  const QLocale candidates[] = {
      wanted,
      QLocale(QLocale::Chinese, script,
              script == QLocale::TraditionalHanScript ? QLocale::Taiwan : QLocale::China),
      QtStringsLocale(QLocale::c()),
  };
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(&app);
  for (const QLocale& locale : candidates) {
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      return QApplication::installTranslator(translator);
    }
  }
  delete translator;
  return false;
}

void SetProgramIdentity(QApplication& app) {
  // Fixed, so that a renamed or wrapped binary still pairs with its desktop file.
  QApplication::setApplicationName(QStringLiteral("linkmill"));
  app.setWindowIcon(QIcon(QStringLiteral(":/linkmill.svg")));
}

}  // namespace linkmill
