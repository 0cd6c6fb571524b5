// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about_box.h"

#include <QMessageBox>

#include "app/gbk_codec.h"

#ifndef LINKMILL_VERSION
#error "LINKMILL_VERSION must hold the project's version"
#endif
#ifndef LINKMILL_HOMEPAGE
#error "LINKMILL_HOMEPAGE must hold the project's homepage"
#endif

namespace linkmill {

// The version and homepage are pasted into the literal when it is compiled, so the build must
// define both as string literals; only the two hosts are filled in when the program runs.
QString AboutText(const ServiceHosts& hosts) {
  // The hosts are held as GBK bytes, so each is decoded before it takes the place of %1 and %2.
  // The two-argument arg fills both in one pass, so a host that itself holds "%2" is not replaced
  // a second time.
  return QStringLiteral("Linkmill " LINKMILL_VERSION
                        "\n"
                        "许可证：GPL-3.0-or-later\n"
                        "主页：" LINKMILL_HOMEPAGE
                        "\n"
                        "哈希查询服务：%1\n"
                        "链接查询服务：%2")
      .arg(GbkToUnicode(hosts.hash_lookup), GbkToUnicode(hosts.link_query));
}

void ShowAboutBox(QWidget* parent, const ServiceHosts& hosts) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("关于 Linkmill"), AboutText(hosts),
                  QMessageBox::Ok, parent);
  // exec blocks until Ok closes the box; the box lives on the stack and is gone once this returns.
  box.exec();
}

}  // namespace linkmill
