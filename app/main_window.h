// SPDX-License-Identifier: GPL-3.0-or-later
// The program's only window: the input box, five buttons, the link list and
// the log, and the handlers of the buttons.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/qt_controls.h"
#include "tasks/controls.h"
#include "tasks/task_runner.h"

class QTableView;

namespace linkmill {

class LinkTableModel;
class TextBox;

// Makes the tasks the buttons start, on the window's controls.
using ButtonTasksFor = std::function<std::unique_ptr<ButtonTasks>(Controls&)>;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client area's size; with a usual frame the window is 475 x 391.
  static constexpr int kClientWidth = 459;
  static constexpr int kClientHeight = 353;

  // The window must outlive every task it has started.
  explicit MainWindow(const ButtonTasksFor& tasks_for);

  // What the tasks reach the controls through.
  Controls& controls() { return controls_; }

  // Replaces the input box's text and presses "筛选": what the program does
  // with the text or link it was started with.
  void FilterText(const Text& text);

 private:
  void OnFilter();
  void OnConvert();
  void OnCopy();
  void OnClear();
  void OnAbout();
  // The window title tells how far a running convert has got.
  void ShowProgress(const std::optional<ConvertProgress>& progress);
  TextBox* input_;
  TextBox* log_;
  LinkTableModel* rows_;
  QTableView* list_;
  QtControls controls_;
  std::unique_ptr<ButtonTasks> tasks_;
};

}  // namespace linkmill
