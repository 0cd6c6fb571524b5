// SPDX-License-Identifier: GPL-3.0-or-later
// The program's only window: the input box, five buttons, the link list and
// the log, and the handlers of the buttons.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/link_copy.h"
#include "app/qt_controls.h"
#include "convert/converters.h"
#include "tasks/controls.h"
#include "tasks/task_runner.h"

class QPushButton;
class QTableView;

namespace linkmill {

class InputBox;
class LinkTableModel;
class TextBox;

// Makes the tasks the buttons start, on the window's controls.
using ButtonTasksFor = std::function<std::unique_ptr<ButtonTasks>(Controls&)>;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The window must outlive every task it has started. The about box names
  // hosts as the service hosts in use.
  explicit MainWindow(const ButtonTasksFor& tasks_for, const ServiceHosts& hosts = {});
  // Lets the tasks waiting on the window go, then tells them to stop and
  // waits until they have ended, before any control is destroyed.
  ~MainWindow() override;

  // What the tasks reach the controls through.
  Controls& controls() { return controls_; }

  // Replaces the input box's text and presses "筛选": what the program does
  // with the text or link it was started with.
  void FilterText(const Text& text);

  // What the window does with text handed over while it runs (a later start,
  // a click in the browser, the clipboard watch): into an empty, idle list it
  // is filtered as FilterText does; otherwise its links join the list as new
  // rows and nothing the window holds is replaced. A page address is
  // fetched and the links of the page join the list in the same way.
  void TakeHandedText(const Text& text);

  // A warning for the log: what standard error says is out of a window
  // user's sight.
  void LogWarning(const QString& text);

  // Each warning about the settings as a line of the log: standard error is
  // out of a window user's sight.
  void ShowSettingsWarnings(const std::vector<std::string>& warnings);

  // In place of the clipboard, for tests.
  void SetClipboardWriter(ClipboardWriter write) { write_clipboard_ = std::move(write); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void LayOut();
  void OnFilter();
  void OnConvert();
  void OnCopy();
  void OnClear();
  void OnAbout();
  // The window title tells how far a running convert has got.
  void ShowProgress(const std::optional<ConvertProgress>& progress);
  InputBox* input_;
  TextBox* log_;
  LinkTableModel* rows_;
  QTableView* list_;
  std::array<QPushButton*, 5> buttons_{};
  QWidget* spare_;
  QtControls controls_;
  std::unique_ptr<ButtonTasks> tasks_;
  ServiceHosts hosts_;
  ClipboardWriter write_clipboard_ = WriteClipboard;
};

}  // namespace linkmill
