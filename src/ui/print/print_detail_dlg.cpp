/*
 * Shows one parsed diagnostic report in a fixed-size dialog: a title with name and version, the
 * header block, and a three-column list of the current page's rows, with previous, next and close
 * buttons. Open and ShowPage change only report_ and page_ and then call Fill. Fill rebuilds the
 * widgets from those two values, so the label and the buttons' enabled state follow them.
 * RenderToText parses a file on its own and touches no widget.
 */
#include "ui/print/print_detail_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"

CPrintDetailDlg::CPrintDetailDlg(QWidget* parent) : QDialog(parent) {
  setFixedSize(760, 560);
  setWindowTitle(Tx(text_keys::kProductName));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, skin::Page());
  setPalette(palette);
  setAutoFillBackground(true);

  title_ = new CStaticEx(this);
  title_->setFont(UiFont24());
  title_->SetTextColor(skin::Ink());
  ui::Place(title_, 20, 14, 720, 32);

  header_ = new QLabel(this);
  header_->setFont(UiFont16());
  header_->setStyleSheet(QStringLiteral("color: #5B616B; background: transparent;"));
  header_->setTextFormat(Qt::PlainText);
  header_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui::Place(header_, 20, 50, 720, 84);

  rows_ = new QTreeWidget(this);
  ui::Place(rows_, 20, 140, 720, 350);
  rows_->setColumnCount(3);
  rows_->setHeaderHidden(true);
  rows_->setRootIsDecorated(false);
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  rows_->setFocusPolicy(Qt::NoFocus);
  rows_->setFont(UiFont16());
  rows_->setAlternatingRowColors(true);
  rows_->header()->setStretchLastSection(true);
  rows_->setColumnWidth(0, 260);
  rows_->setColumnWidth(1, 300);
  rows_->setStyleSheet(QStringLiteral(
      "QTreeWidget { border: 1px solid #D5D8DD; background: #FFFFFF; color: #1F2328; "
      "alternate-background-color: #F6F7F8; }"
      "QTreeWidget::item { height: 26px; padding: 0 4px; }"));
  rows_->setUniformRowHeights(true);

  previous_ = new ClrButton(Tx(text_keys::kPrintPrevious), this);
  previous_->SetStripImage(skin::kButtonDark);
  ui::Place(previous_, 20, 506, 140, 36);
  pageLabel_ = new CStaticEx(this);
  pageLabel_->setFont(UiFont20());
  pageLabel_->SetTextColor(skin::Ink());
  pageLabel_->setAlignment(Qt::AlignCenter);
  ui::Place(pageLabel_, 170, 506, 120, 36);
  next_ = new ClrButton(Tx(text_keys::kPrintNext), this);
  next_->SetStripImage(skin::kButtonDark);
  ui::Place(next_, 300, 506, 140, 36);
  close_ = new ClrButton(Tx(text_keys::kClose), this);
  close_->SetStripImage(skin::kButtonDark);
  ui::Place(close_, 600, 506, 140, 36);

  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  // With no report yet, Fill shows the unreadable-report line and disables both page buttons until
  // Open succeeds.
  Fill();
}

bool CPrintDetailDlg::Open(const QString& path) {
  // A failed read leaves report_ empty, so the dialog shows the unreadable state; the page resets
  // to 0 either way.
  report_ = report::ReadReportFile(path);
  page_ = 0;
  Fill();
  return report_.has_value();
}

QString CPrintDetailDlg::RenderToText(const QString& path) {
  const auto parsed = report::ReadReportFile(path);
  return parsed ? report::RenderReportText(*parsed) : QString();
}

int CPrintDetailDlg::PageCount() const {
  if (!report_) return 0;
  // A series pages by frame; other types round the row count up by kRowsPerPage, e.g. 33 rows give
  // (33 + 15) / 16 = 3 pages. Neither gives less than 1, so ShowPage's clamp range stays valid.
  if (report_->type == report::kSeries) return std::max(1, int(report_->frames.size()));
  return std::max(1, int((report_->rows.size() + kRowsPerPage - 1) / kRowsPerPage));
}

QString CPrintDetailDlg::PageLabel() const {
  if (!report_) return QString();
  const bool series = report_->type == report::kSeries;
  // A series uses its real frame count here, so one with no frames reads 0/0 while PageCount still
  // reports 1.
  const int count = series ? int(report_->frames.size()) : PageCount();
  return QString::asprintf("%d/%d", count == 0 ? 0 : page_ + 1, count);
}

void CPrintDetailDlg::ShowPage(int page) {
  if (!report_) return;
  // A request past either end lands on the first or last page instead of being ignored.
  page_ = std::clamp(page, 0, PageCount() - 1);
  Fill();
}

void CPrintDetailDlg::Fill() {
  rows_->clear();
  if (!report_) {
    title_->setText(QString());
    header_->setText(Tx(text_keys::kPrintUnreadable));
    pageLabel_->setText(QString());
    previous_->setEnabled(false);
    next_->setEnabled(false);
    return;
  }
  title_->setText(report_->name + QStringLiteral("  ") + report::VersionText(report_->version));
  header_->setText(report::RenderHeaderBlock(*report_).trimmed());

  std::vector<report::Row> rows;
  if (report_->type == report::kSeries) {
    rows = report::FrameRows(*report_, page_);
  } else {
    // Example: page 2 of 33 rows gives from = 32, to = min(33, 48) = 33, so one row; the from < to
    // test keeps an empty or short report from building an inverted range.
    const size_t from = size_t(page_) * kRowsPerPage;
    const size_t to = std::min(report_->rows.size(), from + kRowsPerPage);
    if (from < to) rows.assign(report_->rows.begin() + qsizetype(from),
                               report_->rows.begin() + qsizetype(to));
  }
  for (const report::Row& row : rows) {
    rows_->addTopLevelItem(new QTreeWidgetItem(QStringList{row[0], row[1], row[2]}));
  }
  pageLabel_->setText(PageLabel());
  previous_->setEnabled(page_ > 0);
  // Disabled on the last page, so the next button never asks beyond PageCount.
  next_->setEnabled(page_ + 1 < PageCount());
}
