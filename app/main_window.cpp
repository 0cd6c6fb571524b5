// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <array>
#include <string_view>

#include "app/hidden_selection.h"
#include "app/input_box.h"
#include "app/link_table_model.h"
#include "app/list_menu.h"
#include "app/push_button.h"
#include "app/text_box.h"
#include "links/sample_input.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

namespace {

// The outer size the window is centred by, frame and title bar included.
constexpr int kOuterWidth = 475;
constexpr int kOuterHeight = 391;

constexpr std::array<int, kColumnCount> kColumnWidths = {25, 50, 200, 70, 70, 0, 0};

template <typename Box = TextBox>
Box* MakeBox(QWidget* parent, const QString& name, const QRect& place) {
  auto* box = new Box(parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
}

PushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                       const QRect& place) {
  auto* button = new PushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(place);
  return button;
}

QTableView* MakeList(QWidget* parent, LinkTableModel* rows) {
  auto* list = new QTableView(parent);
  list->setObjectName(QStringLiteral("超级列表框1"));
  list->setGeometry(16, 136, 440, 136);
  list->setModel(rows);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  // Tab leaves the list, as it leaves every other control, instead of walking its cells.
  list->setTabKeyNavigation(false);
  list->setWordWrap(false);
  list->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  HideSelectionWithoutFocus(list);

  QHeaderView* rows_header = list->verticalHeader();
  rows_header->hide();
  rows_header->setSectionResizeMode(QHeaderView::Fixed);
  rows_header->setDefaultSectionSize(list->fontMetrics().height() + 4);

  QHeaderView* header = list->horizontalHeader();
  header->setSectionsClickable(true);  // clickable, but a click sorts nothing
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setMinimumSectionSize(0);
  for (int column = 0; column < kColumnCount; ++column) {
    header->resizeSection(column, kColumnWidths[column]);
  }
  return list;
}

}  // namespace

MainWindow::MainWindow(const ButtonTasksFor& tasks_for)
    : input_(MakeBox<InputBox>(this, QStringLiteral("编辑框1"), QRect(15, 16, 441, 80))),
      log_(MakeBox(this, QStringLiteral("编辑框3"), QRect(14, 280, 440, 63))),
      rows_(new LinkTableModel(this)),
      list_(MakeList(this, rows_)),
      controls_(this, *input_, *log_, *rows_,
                [this](const std::optional<ConvertProgress>& p) { ShowProgress(p); }),
      tasks_(tasks_for(controls_)) {
  ShowProgress(std::nullopt);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  const struct {
    const char16_t* name;
    const char16_t* caption;
    int left;
    void (MainWindow::*handler)();
  } buttons[] = {
      {u"筛选按钮", u"筛选", 15, &MainWindow::OnFilter},
      {u"转换按钮", u"转换", 104, &MainWindow::OnConvert},
      {u"复制按钮", u"复制", 193, &MainWindow::OnCopy},
      {u"清空按钮", u"清空", 282, &MainWindow::OnClear},
      {u"按钮5", u"意见反馈", 373, &MainWindow::OnAbout},
  };
  // Tab walks the controls from the top left.
  QWidget* previous = input_;
  for (const auto& button : buttons) {
    PushButton* widget =
        MakeButton(this, QString::fromUtf16(button.name), QString::fromUtf16(button.caption),
                   QRect(button.left, 102, 80, 32));
    connect(widget, &QPushButton::clicked, this, button.handler);
    setTabOrder(previous, widget);
    previous = widget;
  }
  setTabOrder(previous, list_);
  setTabOrder(list_, log_);
  new ListMenu(list_, rows_,
               {[this] { return tasks_->Converting(); }, [this] { tasks_->StopConverting(); }});
  // Escape stops a running convert; a message box open above the window takes
  // its own Escape first.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          [this] { tasks_->StopConverting(); });
  // Lies right of the client area: never seen, never read or written, and so
  // never given the focus, which Tab from the log would otherwise hand it.
  MakeBox(this, QStringLiteral("编辑框2"), QRect(476, 17, 440, 103))->setFocusPolicy(Qt::NoFocus);

  input_->SetText(SampleInput());

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  move(screen.x() + (screen.width() - kOuterWidth) / 2,
       screen.y() + (screen.height() - kOuterHeight) / 2);

  // The created event: the window and all its controls exist.
  controls_.ResetLog();
}

void MainWindow::FilterText(const Text& text) {
  input_->SetText(text);
  OnFilter();
}

void MainWindow::OnFilter() {
  // Only the start of a big paste is read here; the task reads the rest.
  if (CompareText(input_->GetTextStart(7), "http://") == 0) {
    controls_.AppendLog(Text(kAnalysingAddress));
    tasks_->AnalysePage();
  } else {
    tasks_->Filter();
  }
}

void MainWindow::OnConvert() {
  controls_.AppendLog(Text(kConvertStarted));
  tasks_->Convert();
}

void MainWindow::ShowProgress(const std::optional<ConvertProgress>& progress) {
  if (!progress) {
    setWindowTitle(QStringLiteral("Linkmill"));
    return;
  }
  setWindowTitle(QStringLiteral("Linkmill - 转换中 %1/%2，失败 %3")
                     .arg(progress->done)
                     .arg(progress->total)
                     .arg(progress->failed));
}

void MainWindow::OnCopy() {
  PutLinksOnClipboard(rows_->Rows());
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("复制成功！"), QStringLiteral("已复制"),
                  QMessageBox::Ok, this);
  box.exec();
}

void MainWindow::OnClear() {
  controls_.WriteInput(Text());
  controls_.ClearRows();
  controls_.ResetLog();
}

void MainWindow::OnAbout() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("关于作者"),
                  QStringLiteral("即时通讯：20131220\n电子邮件：author@example.org\n网名：磨链匠"),
                  QMessageBox::Ok, this);
  box.exec();
}

}  // namespace linkmill
