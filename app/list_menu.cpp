// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/list_menu.h"

#include <QAction>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QTableView>
#include <algorithm>

#include "app/gbk_codec.h"
#include "app/link_copy.h"
#include "app/link_table_model.h"
#include "links/copy.h"
#include "links/list_table.h"

namespace linkmill {

namespace {

// The save path asker used unless SetAskSavePath replaces it. It returns the first chosen file, or
// an empty string when the dialog is cancelled or closed, which SaveList takes as "do nothing".
QString AskWithFileDialog(QWidget* parent) {
  const QString tsv = QStringLiteral("制表符分隔 (*.tsv)");
  const QString csv = QStringLiteral("逗号分隔 (*.csv)");
  QFileDialog dialog(parent, QStringLiteral("保存列表"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({tsv, csv});
  dialog.setDefaultSuffix(QStringLiteral("tsv"));
  dialog.selectFile(QStringLiteral("links.tsv"));
  // A name typed without a suffix gets the one of the chosen format.
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString& f) {
        // Only the csv filter gives "csv"; the tsv filter, or any other, gives "tsv". The
        // connection has the dialog as its context, so it ends with the dialog.
        dialog.setDefaultSuffix(f == csv ? QStringLiteral("csv") : QStringLiteral("tsv"));
      });
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) gives an empty string rather than failing when no file was chosen.
  return dialog.selectedFiles().value(0);
}

// The file is written whole or not at all: QSaveFile replaces it only on commit.
QString SaveTable(const QString& path, const std::string& table) {
  // Returns an empty string on success, otherwise Qt's text for the first step that failed.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // A short write counts as a failure too. The file is then never committed, so whatever was at
  // the path stays as it was.
  if (file.write(table.data(), static_cast<qint64>(table.size())) !=
      static_cast<qint64>(table.size())) {
    return file.errorString();
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace

// The four actions have the menu as parent, and the menu has the list, so Qt deletes them all with
// the list.
ListMenu::ListMenu(QTableView* list, LinkTableModel* rows, Converting converting)
    : QObject(list),
      list_(list),
      rows_(rows),
      copy_row_(new QAction(QStringLiteral("复制链接(&C)"), this)),
      copy_all_(new QAction(QStringLiteral("复制全部链接(&A)"), this)),
      save_list_(new QAction(QStringLiteral("保存列表(&S)..."), this)),
      stop_converting_(new QAction(QStringLiteral("停止转换(&T)"), this)),
      converting_(std::move(converting)),
      ask_save_path_(AskWithFileDialog) {
  // With this policy the view emits customContextMenuRequested with a viewport position, which
  // Show maps to the screen.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, &ListMenu::Show);
  connect(copy_row_, &QAction::triggered, this, &ListMenu::CopySelectedLinks);
  connect(copy_all_, &QAction::triggered, this, [this] {
    const CopyResult result = CopyLinks(rows_->Store());
    // A successful copy of every link stays silent; any other result is shown over the list's
    // window.
    if (result != CopyResult::kCopied) ShowCopyResult(list_->window(), result);
  });
  connect(save_list_, &QAction::triggered, this, &ListMenu::SaveList);
  connect(stop_converting_, &QAction::triggered, this, [this] { converting_.stop(); });
}

void ListMenu::Show(const QPoint& at) {
  // Each entry says whether it acts on the selected rows or on all of them.
  const qsizetype selected = list_->selectionModel()->selectedRows().size();
  // With three rows selected the entry reads "复制选中的3行的链接(&C)"; with none it keeps the plain text,
  // and the next line disables it.
  copy_row_->setText(selected > 0 ? QStringLiteral("复制选中的%1行的链接(&C)").arg(selected)
                                  : QStringLiteral("复制选中行的链接(&C)"));
  copy_row_->setEnabled(!SelectedLinks().isEmpty());
  // Emitted before the menu is built, so handlers can enable or disable the added entries in time.
  emit AboutToShow();
  stop_converting_->setEnabled(converting_.running());
  QMenu menu(list_);
  menu.addActions({copy_row_, copy_all_, save_list_, stop_converting_});
  // The separator keeps the added entries apart from the menu's own four; with none added there is
  // no trailing separator.
  if (!added_.empty()) menu.addSeparator();
  for (QAction* action : added_) menu.addAction(action);
  // The list reports places in its viewport.
  menu.exec(list_->viewport()->mapToGlobal(at));
}

QString ListMenu::SelectedLinks() const {
  QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.size() == 1) {
    // A single row gives its link cell as it is, with no joining.
    return GbkToUnicode(rows_->GetCell(selected.constFirst().row(), kLinkColumn));
  }
  // In the list's order, whatever order they were selected in.
  std::sort(selected.begin(), selected.end());
  std::vector<LinkRow> rows;
  for (const QModelIndex& row : selected) rows.push_back(rows_->Row(row.row()));
  // Each selected row is copied whole and joined by CopiedLinks with "\n" between links.
  return GbkToUnicode(CopiedLinks(rows, "\n"));
}

void ListMenu::CopySelectedLinks() {
  const QString links = SelectedLinks();
  if (!links.isEmpty()) WriteClipboard(links);
}

void ListMenu::SaveList() {
  const QString path = ask_save_path_(list_->window());
  if (path.isEmpty()) return;
  // The format comes from the chosen path: "list.CSV" gives kCsv, and "list.txt" gives kTsv.
  const std::string table = ListAsTable(rows_->Store(), TableFormatOfPath(path.toStdString()));
  const QString error = SaveTable(path, table);
  if (error.isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("保存失败"),
                  QStringLiteral("%1：%2").arg(path, error), QMessageBox::Ok, list_->window());
  box.exec();
}

}  // namespace linkmill
