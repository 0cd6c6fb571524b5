// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/send_to_downloader.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <numeric>

#include "app/gbk_codec.h"
#include "app/link_table_model.h"
#include "app/list_menu.h"
#include "links/converted_links.h"

namespace linkmill {

namespace {

// The log takes GBK text, so each message is converted from Unicode before it is appended.
Text LogText(const QString& message) { return UnicodeToGbk(message); }

}  // namespace

// The menu becomes the parent, so this object and both actions are destroyed with it. hand_on_
// starts as the desktop's default ed2k handler until SetHandOn replaces it.
SendToDownloader::SendToDownloader(QTableView* list, LinkTableModel* rows, Controls& controls,
                                   ListMenu* menu)
    : QObject(menu),
      list_(list),
      rows_(rows),
      controls_(controls),
      action_(new QAction(QStringLiteral("发送到下载工具(&D)"), this)),
      all_action_(new QAction(QStringLiteral("全部发送到下载工具(&L)"), this)),
      hand_on_([](const std::vector<std::string>& links) {
        return OpenWithDefaultHandler(kEd2kScheme, links);
      }) {
  menu->AddEntry(action_);
  menu->AddEntry(all_action_);
  // Both entries are refreshed each time the menu opens. With no selection, the first entry covers
  // every row, so its enabled state follows the all-rows check.
  connect(menu, &ListMenu::AboutToShow, this, [this] {
    const qsizetype selected = list_->selectionModel()->selectedRows().size();
    action_->setText(selected > 0 ? QStringLiteral("发送选中的%1行到下载工具(&D)").arg(selected)
                                  : QStringLiteral("发送全部行到下载工具(&D)"));
    const bool any = AnyLinkIn(AllRows());
    all_action_->setEnabled(any);
    action_->setEnabled(selected > 0 ? AnyLinkIn(ChosenRows()) : any);
  });
  connect(action_, &QAction::triggered, this, [this] { Send(LinksOf(ChosenRows())); });
  connect(all_action_, &QAction::triggered, this, [this] { Send(LinksOf(AllRows())); });
}

std::vector<int> SendToDownloader::ChosenRows() const {
  const QModelIndexList selected = list_->selectionModel()->selectedRows();
  // An empty selection falls back to every row, matching the entry text shown for that case.
  if (selected.isEmpty()) return AllRows();
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(selected.size()));
  for (const QModelIndex& index : selected) {
    // Selected indexes at or beyond RowCount are skipped, so GetCell is only asked for rows the
    // model reports.
    if (index.row() < rows_->RowCount()) rows.push_back(index.row());
  }
  // Rows are sorted so links go out in list order, whatever order the user selected them in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<int> SendToDownloader::AllRows() const {
  std::vector<int> rows(static_cast<std::size_t>(rows_->RowCount()));
  // With zero rows the vector is empty, so AnyLinkIn is false and the all-rows entry is disabled.
  std::iota(rows.begin(), rows.end(), 0);
  return rows;
}

std::vector<Text> SendToDownloader::LinksOf(const std::vector<int>& rows) const {
  std::vector<Text> links;
  for (int row : rows) {
    Text link = rows_->GetCell(row, kLinkColumn);
    // Cells that are not converted links are skipped, so the result can be shorter than rows.
    if (IsConvertedLink(link)) links.push_back(std::move(link));
  }
  return links;
}

bool SendToDownloader::AnyLinkIn(const std::vector<int>& rows) const {
  return std::any_of(rows.begin(), rows.end(),
                     [this](int row) { return IsConvertedLink(rows_->GetCell(row, kLinkColumn)); });
}

void SendToDownloader::Send(const std::vector<Text>& links) {
  // An empty list only logs; hand_on_ is never called with nothing.
  if (links.empty()) {
    controls_.AppendLog(LogText(QStringLiteral("没有可发送的ED2K地址......")));
    return;
  }
  std::vector<std::string> uris;
  uris.reserve(links.size());
  // The cells hold GBK, while HandOn takes UTF-8, so each link goes through Unicode first.
  for (const Text& link : links) uris.push_back(GbkToUnicode(link).toStdString());
  const HandOnResult result = hand_on_(uris);
  switch (result.outcome) {
    case HandOnResult::Outcome::kHandedOn:
      controls_.AppendLog(
          LogText(QStringLiteral("已发送到下载工具%1条......").arg(result.handed_on)));
      break;
    case HandOnResult::Outcome::kNoHandler:
      controls_.AppendLog(
          LogText(QStringLiteral("没有打开ed2k链接的下载工具(x-scheme-handler/ed2k)......")));
      break;
    // A failure reports both the reason and how many links were handed on before it.
    case HandOnResult::Outcome::kFailed:
      controls_.AppendLog(LogText(QStringLiteral("发送到下载工具失败：%1（已发送%2条）......")
                                      .arg(QString::fromStdString(result.reason))
                                      .arg(result.handed_on)));
      break;
  }
}

}  // namespace linkmill
