// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gbk_codec.h"

#include "text/gbk_unicode.h"

namespace linkmill {

QString GbkToUnicode(std::string_view gbk) {
  // Never more units than bytes: decoded in place, then trimmed.
  QString text(static_cast<qsizetype>(gbk.size()), Qt::Uninitialized);
  const std::size_t units = GbkToUtf16(gbk, reinterpret_cast<char16_t*>(text.data()));
  text.truncate(static_cast<qsizetype>(units));
  return text;
}

Text UnicodeToGbk(QStringView text) {
  return Utf16ToGbk(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

}  // namespace linkmill
