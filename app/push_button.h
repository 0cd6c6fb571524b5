// SPDX-License-Identifier: GPL-3.0-or-later
// A push button of the window.
#pragma once

#include <QPushButton>

namespace linkmill {

// Return and Enter press the button that has the focus, as Space does. The
// window has no default button, and QPushButton only heeds Return when it
// is one.
class PushButton : public QPushButton {
  Q_OBJECT

 public:
  PushButton(const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace linkmill
