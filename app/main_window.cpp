// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <array>
#include <iterator>
#include <string_view>
#include <tuple>

#include "app/about_box.h"
#include "app/clipboard_watch.h"
#include "app/column_menu.h"
#include "app/gbk_codec.h"
#include "app/hidden_selection.h"
#include "app/input_box.h"
#include "app/link_table_model.h"
#include "app/list_menu.h"
#include "app/push_button.h"
#include "app/send_to_downloader.h"
#include "app/text_box.h"
#include "app/window_layout.h"
#include "app/window_state.h"
#include "links/page.h"
#include "links/sample_input.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

namespace {

// What a usual frame and title bar add to the client area: the window is
// centred by its outer size, 475 x 391 at the smallest.
constexpr QSize kFrame(16, 38);

// The hash and link columns start hidden; shown from the header's menu, they
// take these widths.
constexpr std::array<int, kColumnCount> kColumnWidths = {25, 50, 200, 70, 70, 270, 450};
constexpr int kHiddenColumns[] = {kHashColumn, kLinkColumn};

template <typename Box = TextBox>
Box* MakeBox(QWidget* parent, const QString& name) {
  auto* box = new Box(parent);
  box->setObjectName(name);
  return box;
}

QTableView* MakeList(QWidget* parent, LinkTableModel* rows) {
  auto* list = new QTableView(parent);
  list->setObjectName(QStringLiteral("超级列表框1"));
  list->setModel(rows);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
  for (int column : kHiddenColumns) header->hideSection(column);
  return list;
}

}  // namespace

MainWindow::MainWindow(const ButtonTasksFor& tasks_for, const ServiceHosts& hosts)
    : input_(MakeBox<InputBox>(this, QStringLiteral("编辑框1"))),
      log_(MakeBox(this, QStringLiteral("编辑框3"))),
      rows_(new LinkTableModel(this)),
      list_(MakeList(this, rows_)),
      // Lies right of the client area: never seen, never read or written, and
      // so never given the focus, which Tab from the log would otherwise hand it.
      spare_(MakeBox(this, QStringLiteral("编辑框2"))),
      controls_(this, *input_, *log_, *rows_,
                [this](const std::optional<ConvertProgress>& p) { ShowProgress(p); }),
      tasks_(tasks_for(controls_)),
      hosts_(hosts) {
  ShowProgress(std::nullopt);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  spare_->setFocusPolicy(Qt::NoFocus);

  const struct {
    const char16_t* name;
    const char16_t* caption;
    void (MainWindow::*handler)();
  } buttons[] = {
      {u"筛选按钮", u"筛选", &MainWindow::OnFilter}, {u"转换按钮", u"转换", &MainWindow::OnConvert},
      {u"复制按钮", u"复制", &MainWindow::OnCopy},   {u"清空按钮", u"清空", &MainWindow::OnClear},
      {u"按钮5", u"意见反馈", &MainWindow::OnAbout},
  };
  static_assert(std::size(buttons) == std::tuple_size_v<decltype(buttons_)>);
  // Tab walks the controls from the top left.
  QWidget* previous = input_;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto* widget = new PushButton(QString::fromUtf16(buttons[i].caption), this);
    widget->setObjectName(QString::fromUtf16(buttons[i].name));
    connect(widget, &QPushButton::clicked, this, buttons[i].handler);
    setTabOrder(previous, widget);
    previous = widget;
    buttons_[i] = widget;
  }
  setTabOrder(previous, list_);
  setTabOrder(list_, log_);
  auto* menu =
      new ListMenu(list_, rows_,
                   {[this] { return tasks_->Converting(); }, [this] { tasks_->StopConverting(); }});
  new SendToDownloader(list_, rows_, controls_, menu);
  new ClipboardWatch(
      QGuiApplication::clipboard(), [this](const Text& text) { TakeHandedText(text); }, menu);
  // Escape stops a running convert; a message box open above the window takes
  // its own Escape first.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          [this] { tasks_->StopConverting(); });
  connect(input_, &InputBox::UnreadableDrop, this, [this](const QString& error) {
    LogWarning(QStringLiteral("无法读取拖入的文件：%1").arg(error));
  });

  input_->SetText(SampleInput());

  // The layout's size is where the window starts and the least it takes.
  setMinimumSize(kSmallestClient);
  resize(kSmallestClient);
  RestoreWindowState(this, list_->horizontalHeader());
  new ColumnMenu(list_->horizontalHeader());
  LayOut();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize outer = size() + kFrame;
  move(screen.x() + (screen.width() - outer.width()) / 2,
       screen.y() + (screen.height() - outer.height()) / 2);

  // The created event: the window and all its controls exist.
  controls_.ResetLog();
}

MainWindow::~MainWindow() {
  controls_.Close();
  tasks_.reset();
}

void MainWindow::LayOut() {
  const WindowLayout layout = LayOutWindow(size());
  input_->setGeometry(layout.input);
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setGeometry(layout.buttons[i]);
  list_->setGeometry(layout.list);
  log_->setGeometry(layout.log);
  spare_->setGeometry(layout.spare);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  SaveWindowState(this, list_->horizontalHeader());
  QWidget::closeEvent(event);
}

void MainWindow::FilterText(const Text& text) {
  input_->SetText(text);
  OnFilter();
}

void MainWindow::TakeHandedText(const Text& text) {
  // With no rows and no conversion there is nothing to lose: the text is
  // filtered as the program's argument is.
  // A filter still at work counts as rows: what it fills would be lost.
  if (rows_->RowCount() == 0 && !tasks_->Converting() && !tasks_->Filling()) {
    FilterText(text);
  } else if (HoldsLinks(text)) {
    tasks_->AddLinks(text);
  } else if (IsPageAddress(text)) {
    // Analysed as 筛选 would, but its links join the list as handed links do.
    controls_.AppendLog(Text(kAnalysingAddress));
    tasks_->AddPageLinks(text);
  } else {
    controls_.AppendLog(Text(kArrivedNothing));
  }
}

void MainWindow::ShowSettingsWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    LogWarning(QStringLiteral("设置有误：%1").arg(QString::fromStdString(warning)));
  }
}

void MainWindow::LogWarning(const QString& text) { controls_.AppendLog(UnicodeToGbk(text)); }

void MainWindow::OnFilter() {
  // Only the start of a big paste is read here; the task reads the rest.
  if (IsPageAddress(input_->GetTextStart(8))) {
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
  int copied = 0;
  const CopyResult result = CopyLinks(rows_->Store(), write_clipboard_, &copied);
  ShowCopyResult(this, result, rows_->RowCount(), copied);
}

void MainWindow::OnClear() {
  controls_.WriteInput(Text());
  controls_.ClearRows();
  controls_.ResetLog();
}

void MainWindow::OnAbout() { ShowAboutBox(this, hosts_); }

}  // namespace linkmill
