// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: the application object, waiting on the event
// loop, reading message boxes, and a window whose buttons start no task.
#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "tasks/task_runner.h"
#include "text/types.h"

namespace linkmill {

// Creates the one QApplication of the test program (offscreen unless
// QT_QPA_PLATFORM says otherwise) on first use. What the window remembers
// between runs is kept in a folder of the test program's own.
void EnsureApplication();

// Forgets what windows remembered: the next window starts as a first one does.
void ForgetWindowState();

// Runs the event loop until done() holds; false when it still does not hold
// after a generous guard time (a hang guard, not a measure of speed).
bool RunEventsUntil(const std::function<bool()>& done);

// What a message box showed.
struct ShownBox {
  bool shown = false;
  QString title;
  QString text;
  bool has_icon = true;
  int button_count = 0;
};

// Runs action (which opens a modal message box), and while the box is open
// calls while_open until it returns true; then closes the box with its OK
// button and returns what the box showed.
ShownBox RunWithMessageBox(
    const std::function<void()>& action,
    const std::function<bool()>& while_open = [] { return true; });

// Runs action (which opens a modal message box), then does close to the open
// box (a key press, say) and returns whether that closed it; a box that
// stays open is closed with its OK button after a guard time.
bool MessageBoxClosesBy(const std::function<void()>& action,
                        const std::function<void(QWidget* box)>& close);

// Button tasks that start nothing: each call only appends its name
// ("filter", "analyse_page", "add_links TEXT", "add_page_links ADDRESS", "convert",
// "stop_converting") to calls, in press
// order. A convert runs while converting says so.
class RecordedTasks : public ButtonTasks {
 public:
  RecordedTasks(std::vector<std::string>& calls, const bool& converting)
      : calls_(calls), converting_(converting) {}
  void Filter() override { calls_.push_back("filter"); }
  void AnalysePage() override { calls_.push_back("analyse_page"); }
  void AddLinks(Text text) override { calls_.push_back("add_links " + text); }
  void AddPageLinks(Text address) override { calls_.push_back("add_page_links " + address); }
  void Convert() override { calls_.push_back("convert"); }
  void StopConverting() override { calls_.push_back("stop_converting"); }
  bool Converting() const override { return converting_; }
  bool Filling() const override { return false; }

 private:
  std::vector<std::string>& calls_;
  const bool& converting_;
};

// GBK text from UTF-8 text, for readable expectations.
Text Gbk(const char8_t* utf8);

// A window whose buttons only record the tasks they ask for.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ForgetWindowState();
    Controls* tasks_controls = nullptr;
    window_ = std::make_unique<MainWindow>([&](Controls& controls) {
      tasks_controls = &controls;
      return std::make_unique<RecordedTasks>(asked_, converting_);
    });
    // The tasks work on the window's own controls.
    EXPECT_EQ(tasks_controls, &window_->controls());
  }

  // The tasks asked for since the last call, in press order.
  std::vector<std::string> AskedTasks() { return std::exchange(asked_, {}); }

  template <typename T>
  T* Child(const char16_t* name) {
    T* child = window_->findChild<T*>(QString::fromUtf16(name));
    EXPECT_NE(child, nullptr) << QString::fromUtf16(name).toStdString();
    return child;
  }

  QPushButton* Button(const char16_t* name) { return Child<QPushButton>(name); }
  QPlainTextEdit* InputBox() { return Child<QPlainTextEdit>(u"编辑框1"); }
  QPlainTextEdit* LogBox() { return Child<QPlainTextEdit>(u"编辑框3"); }
  QString LogShown() { return LogBox()->toPlainText(); }
  Controls& controls() { return window_->controls(); }

  std::vector<std::string> asked_;
  bool converting_ = false;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace linkmill
