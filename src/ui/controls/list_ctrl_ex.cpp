/*
 * Implements a checkable, custom-drawn report list on top of QTreeWidget, together with its header
 * and two in-place cell editors. Each top-level tree item is a row, and per-cell state is kept in
 * item data roles: the check and lock on column 0, and the kind and choices on any column. A left
 * click goes through ClickCell. Editable and choice cells open a CEditBox or CCombBox over the
 * cell; any other cell toggles the row through UserSetCheck, which honours locks and single-check
 * mode. The open editor and its cell are held in editor_ and editIndex_, and the editor hands its
 * text back through EndEdit when it finishes. The header's select-all box ticks or unticks rows
 * through SetAllChecks.
 */
#include "ui/controls/list_ctrl_ex.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "ui/controls/skin.h"
#include "ui/layout_direction.h"
#include "ui/messages.h"

namespace {

// Row height floor. sizeHint takes the larger of this and the font height plus 8, so a 20-pixel
// font gives 28-pixel rows.
constexpr int kRowHeight = 26;
constexpr int kCellPadding = 6;
constexpr int kCheckSize = 16;

// Where a cell's text goes: after the check box in the first column, before the chevron of a
// choice cell.
QRect TextRect(const QRect& r, const QModelIndex& index) {
  // For a cell at x 0 that is 100 wide, the text spans x 6 to 93. In column 0 it starts at 28
  // (padding, box, padding), and a choice cell ends 14 pixels earlier, at 79.
  QRect text = r.adjusted(kCellPadding, 0, -kCellPadding, 0);
  if (index.column() == 0) text.setLeft(r.left() + kCellPadding + kCheckSize + kCellPadding);
  // These 14 pixels are the strip in which paint draws the chevron, 8 wide starting 14 from the
  // right edge.
  if (index.data(CListCtrlEx::kKindRole).toInt() == CListCtrlEx::kComboCell) text.setRight(text.right() - 14);
  return text;
}

// Rows are drawn by the list itself: zebra rows, the selection in light amber, the check box
// picture in front of the first column, a chevron on choice cells.
class RowDelegate : public QStyledItemDelegate {
 public:
  // The delegate is parented to the list, so it goes away with it. The kept pointer supplies the
  // font, the viewport and CutCellText.
  explicit RowDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Pen, font and antialiasing are changed below, and the painter is shared by every cell;
    // restore puts them back.
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // Odd rows get the grey tint and even rows stay white; a selected row is drawn in the
    // selection colour instead.
    QColor background = index.row() % 2 ? QColor(0xF7, 0xF8, 0xFA) : QColor(Qt::white);
    if (selected) background = skin::Selection();
    painter->fillRect(r, background);
    painter->setPen(QColor(0xEC, 0xEE, 0xF1));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    // Laid out left to right inside the cell, then mirrored with the list.
    const QWidget* view = list_->viewport();
    // The cell is moved to x 0 so that its parts are laid out in local left-to-right coordinates.
    // visual() maps each part through ui::Visual and shifts it back by r.left().
    const QRect cell(0, r.top(), r.width(), r.height());
    auto visual = [&](const QRect& logical) {
      return ui::Visual(view, cell, logical).translated(r.left(), 0);
    };
    const QRect text = TextRect(cell, index);
    if (index.column() == 0) {
      const bool checked = index.data(CListCtrlEx::kCheckRole).toBool();
      const QPixmap box = skin::Png(checked ? skin::kCheckOn : skin::kCheckOff);
      // The box is centred vertically: in a 26-high row at top 52 it starts at 52 + (26 - 16) / 2
      // = 57.
      const QRect boxRect(kCellPadding, r.top() + (r.height() - kCheckSize) / 2, kCheckSize,
                          kCheckSize);
      // A pixmap that fails to load draws nothing; the text keeps its place after the box either
      // way.
      if (!box.isNull()) painter->drawPixmap(visual(boxRect), box);
    }
    // A cell without kind data reads as 0, which is kPlainCell.
    const auto kind = static_cast<CListCtrlEx::CellKind>(index.data(CListCtrlEx::kKindRole).toInt());
    if (kind == CListCtrlEx::kComboCell) {
      // A small chevron tells that the cell offers a choice.
      const QPointF c(visual(QRect(r.width() - 14, r.top(), 8, r.height())).center().x() + 0.5,
                      r.center().y() + 0.5);
      // The chevron is a downward V, 7 pixels wide and 3.5 pixels tall, around the centre c.
      QPainterPath chevron;
      chevron.moveTo(c + QPointF(-3.5, -2));
      chevron.lineTo(c + QPointF(0, 1.5));
      chevron.lineTo(c + QPointF(3.5, -2));
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setPen(QPen(skin::Slate(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter->drawPath(chevron);
    }
    // Later assignments win, so the disabled grey overrides the link blue, which overrides the
    // normal ink.
    QColor ink = skin::Ink();
    if (kind == CListCtrlEx::kLinkCell) ink = QColor(0x1F, 0x5F, 0xC8);
    if (!(option.state & QStyle::State_Enabled)) ink = QColor(0x8A, 0x90, 0x99);
    painter->setPen(ink);
    painter->setFont(list_->font());
    // The text is elided to the same TextRect width that CutCellText measures with the list's
    // font. That is why the tooltip appears exactly when the drawn text is cut.
    const QString shown = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width());
    painter->drawText(visual(text),
                      ui::TextFlags(view, Qt::AlignLeft | Qt::AlignVCenter, shown) |
                          Qt::TextSingleLine,
                      shown);
    painter->restore();
  }

  // A cell drawn cut short shows its whole text as a tooltip; one that fits shows none.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Only tooltips are handled here; other help events go to the base delegate.
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString whole = list_->CutCellText(index.row(), index.column());
    // Hiding the tooltip when the cell fits removes one left over from a cut cell hovered earlier.
    // Returning true in both branches keeps the default tooltip away.
    if (whole.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
    }
    return true;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base width is kept and only the height is raised. With uniform row heights, this hint
    // sets the height of every row.
    size.setHeight(std::max(kRowHeight, list_->fontMetrics().height() + 8));
    return size;
  }

 private:
  CListCtrlEx* list_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CMyHeadCtrl

CMyHeadCtrl::CMyHeadCtrl(CListCtrlEx* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
  // Sections neither move nor react as buttons; a click on section 0 is taken over in
  // mousePressEvent as the select-all box.
  setSectionsMovable(false);
  setSectionsClickable(false);
  setHighlightSections(false);
  setStretchLastSection(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The viewport is repainted so the box appears or disappears at once.
void CMyHeadCtrl::SetSelectAllEnabled(bool enabled) {
  enabled_ = enabled;
  viewport()->update();
}

void CMyHeadCtrl::SetChecked(bool checked) {
  checked_ = checked;
  viewport()->update();
}

QSize CMyHeadCtrl::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The header is at least 28 pixels high, or the font height plus 10 when that is larger.
  size.setHeight(std::max(28, fontMetrics().height() + 10));
  return size;
}

void CMyHeadCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  painter->save();
  QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
  fill.setColorAt(0, QColor(0xF6, 0xF7, 0xF8));
  fill.setColorAt(1, QColor(0xEC, 0xEE, 0xF1));
  painter->fillRect(rect, fill);
  painter->setPen(skin::Line());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setPen(QColor(0xDD, 0xE0, 0xE4));
  // The separator closes the section on its trailing side.
  const int edge = isRightToLeft() ? rect.left() : rect.right();
  // The separator stops 5 pixels short of the top and bottom edges.
  painter->drawLine(QPoint(edge, rect.top() + 5), QPoint(edge, rect.bottom() - 5));

  // Laid out left to right inside the section, then mirrored with the header.
  const QRect section(0, rect.top(), rect.width(), rect.height());
  auto visual = [&](const QRect& logical) {
    return ui::Visual(this, section, logical).translated(rect.left(), 0);
  };
  QRect text = section.adjusted(kCellPadding, 0, -kCellPadding, 0);
  // Only the first section carries the box, and only with select-all on; otherwise its heading
  // starts at the normal padding.
  if (logicalIndex == 0 && enabled_) {
    const QPixmap box = skin::Png(checked_ ? skin::kCheckOn : skin::kCheckOff);
    const QRect boxRect(kCellPadding, rect.top() + (rect.height() - kCheckSize) / 2, kCheckSize,
                        kCheckSize);
    if (!box.isNull()) painter->drawPixmap(visual(boxRect), box);
    // boxRect.right() is 6 + 16 - 1 = 21, so the heading starts at 28, level with the text in the
    // rows below.
    text.setLeft(boxRect.right() + 1 + kCellPadding);
  }
  painter->setPen(QColor(0x3A, 0x40, 0x49));
  painter->setFont(font());
  // Without a model the section shows no heading.
  const QString heading = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  const QString shown = painter->fontMetrics().elidedText(heading, Qt::ElideRight, text.width());
  painter->drawText(visual(text),
                    ui::TextFlags(this, Qt::AlignLeft | Qt::AlignVCenter, shown) | Qt::TextSingleLine,
                    shown);
  painter->restore();
}

void CMyHeadCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int logical = logicalIndexAt(pos);
  // The last few pixels of the section are its resize handle (its left end when mirrored).
  const int start = sectionViewportPosition(0);
  // With section 0 at x 0 and 120 wide, clicks at x 115 and beyond land on the handle and go to
  // QHeaderView for resizing. When mirrored, the handle is the first five pixels from start.
  const bool onHandle = isRightToLeft() ? pos.x() < start + 5
                                        : pos.x() >= start + sectionSize(0) - 5;
  // A left click on section 0 is swallowed even when select-all is off. Other buttons, handle
  // clicks and other sections reach the base class.
  if (event->button() == Qt::LeftButton && logical == 0 && !onHandle) {
    if (enabled_) {
      checked_ = !checked_;
      viewport()->update();
      // SetAllChecks goes through the user path, so unticking all leaves locked rows ticked while
      // the header shows unticked.
      list_->SetAllChecks(checked_);
    }
    return;
  }
  QHeaderView::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// CEditBox

CEditBox::CEditBox(CListCtrlEx* list) : QLineEdit(list->viewport()), list_(list) {
  // The editor is a child of the viewport, so its geometry is in the same coordinates as
  // visualRect.
  setFont(list->font());
  setFrame(false);
  setStyleSheet(QStringLiteral(
      "QLineEdit { border: 1px solid #C99A00; background: #FFFFFF; color: #1F2328;"
      " padding: 0 4px; selection-background-color: #FFE27A; selection-color: #1F2328; }"));
}

void CEditBox::Finish() {
  // Moving the focus to the list below fires focusOutEvent, which calls Finish again; done_ makes
  // that inner call return at once.
  if (done_) return;
  done_ = true;
  if (hasFocus() && list_) list_->setFocus(Qt::OtherFocusReason);
  // list_ becomes null when the list is destroyed. EndEdit also ignores an editor that is no
  // longer the list's current one.
  if (list_) list_->EndEdit(this, text());
  hide();
  // deleteLater is used because Finish often runs inside this widget's own event handlers.
  deleteLater();
}

void CEditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup, such as the line edit's context menu, takes the focus without ending the edit.
  if (event->reason() != Qt::PopupFocusReason) Finish();
}

void CEditBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Escape commits the typed text exactly as Enter does.
    case Qt::Key_Escape:
      // Ends the edit without reaching the dialog's default or cancel button.
      Finish();
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------------------------
// CCombBox

CCombBox::CCombBox(CListCtrlEx* list, const QStringList& choices, const QString& current)
    : QComboBox(list->viewport()), list_(list), original_(current) {
  setFont(list->font());
  addItems(choices);
  // A current text that is not among the choices gives index -1, so nothing is selected; Finish
  // then writes original_ back.
  setCurrentIndex(choices.indexOf(current));
  setMaxVisibleItems(12);
  // The drop-down is as wide as the widest choice.
  int widest = 0;
  for (const QString& choice : choices) widest = std::max(widest, fontMetrics().horizontalAdvance(choice));
  // The widest choice plus 32 pixels: a widest text of 120 gives a drop-down at least 152 wide.
  view()->setMinimumWidth(widest + 32);
  // This is connected after setCurrentIndex, so the initial selection does not fire it; any later
  // change finishes with selectionChanged true.
  connect(this, &QComboBox::currentIndexChanged, this, [this] { Finish(true); });
}

void CCombBox::Finish(bool selectionChanged) {
  if (done_) return;
  done_ = true;
  CListCtrlEx* list = list_;
  // The row is read before EndEdit, which clears editIndex_ and would make EditRow return -1.
  const int row = list ? list->EditRow() : -1;
  if (hasFocus() && list) list->setFocus(Qt::OtherFocusReason);
  // Nothing chosen keeps the text the cell had.
  if (list) list->EndEdit(this, currentIndex() >= 0 ? currentText() : original_);
  hide();
  deleteLater();
  // The message is posted only for a real selection change on a known row; both message arguments
  // carry the row.
  if (selectionChanged && list && row >= 0) {
    PostWindowMessage(list->parentWidget(), msg::kVersionChoiceChanged, row, row);
  }
}

void CCombBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the drop-down moves the focus to it; that is not leaving the editor.
  if (event->reason() != Qt::PopupFocusReason && !view()->isVisible()) Finish(false);
}

void CCombBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Keys end the editor with selectionChanged false, so no message is posted.
      Finish(false);
      event->accept();
      return;
    default:
      QComboBox::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------------------------
// CListCtrlEx

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent) {
  // Replaces the default header so that the custom painting and the select-all click apply.
  header_ = new CMyHeadCtrl(this);
  setHeader(header_);
  // The list starts with no columns; InsertColumn adds them as needed.
  setColumnCount(0);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setIndentation(0);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt's own editing never starts; editors are opened only through ClickCell and OpenEditor.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(false);
  setExpandsOnDoubleClick(false);
  // Tracking delivers mouseMoveEvent without a button held, which the link cursor needs.
  setMouseTracking(true);
  setItemDelegate(new RowDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral(
      "QTreeWidget { border: 1px solid #D5D8DD; background: #FFFFFF; outline: 0; }"));
}

CListCtrlEx::~CListCtrlEx() {
  // The signal is emitted while the list is still whole, so listeners can detach before it is torn
  // down.
  emit Destroying();
  // An open editor must not write into a list that is going away.
  if (auto* edit = qobject_cast<CEditBox*>(editor_.data())) {
    // done_ makes later Finish calls return at once, and the null list_ stops any write into the
    // dying list.
    edit->done_ = true;
    edit->list_ = nullptr;
  } else if (auto* combo = qobject_cast<CCombBox*>(editor_.data())) {
    combo->done_ = true;
    combo->list_ = nullptr;
  }
}

int CListCtrlEx::InsertColumn(int column, const QString& heading, int width) {
  // An existing column is relabelled, not shifted. A column past the end grows the count, so
  // InsertColumn(3, …) on one column makes four, and columns 1 and 2 have empty headings.
  if (column < 0) return -1;
  if (column >= columnCount()) setColumnCount(column + 1);
  QTreeWidgetItem* head = headerItem();
  head->setText(column, heading);
  head->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  setColumnWidth(column, width);
  return column;
}

QTreeWidgetItem* CListCtrlEx::Row(int row) const {
  // Every row accessor goes through this bound check and treats an out-of-range row as missing.
  return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int CListCtrlEx::RowCount() const { return topLevelItemCount(); }

int CListCtrlEx::InsertItem(int row, const QString& text) {
  if (row < 0) return -1;
  // The index is clamped, so InsertItem(10, …) on 3 rows inserts at and returns 3.
  row = std::min(row, topLevelItemCount());
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kCheckRole, false);
  insertTopLevelItem(row, item);
  return row;
}

int CListCtrlEx::AppendRow(const QStringList& columns) {
  auto* item = new QTreeWidgetItem(columns);
  item->setData(0, kCheckRole, false);
  addTopLevelItem(item);
  // The new row is always last, so its index is the count minus one.
  return topLevelItemCount() - 1;
}

bool CListCtrlEx::DeleteItem(int row) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return false;
  // The editor is closed only when it edits this row; an edit on another row keeps its persistent
  // index, which moves with the rows.
  if (editor_ && editIndex_.row() == row) CloseEditor();
  delete takeTopLevelItem(row);
  return true;
}

void CListCtrlEx::DeleteAllItems() {
  if (editor_) CloseEditor();
  // Clearing also resets the header box to unticked, because no rows remain.
  clear();
  header_->SetChecked(false);
}

QString CListCtrlEx::ItemText(int row, int column) const {
  QTreeWidgetItem* item = Row(row);
  return item ? item->text(column) : QString();
}

QString CListCtrlEx::CutCellText(int row, int column) const {
  QTreeWidgetItem* item = Row(row);
  // A missing row or a column outside the current count has no tooltip.
  if (!item || column < 0 || column >= columnCount()) return QString();
  const QModelIndex index = indexFromItem(item, column);
  const QString whole = item->text(column);
  const int width = TextRect(visualRect(index), index).width();
  // The whole text is returned only when elision would change it.
  return fontMetrics().elidedText(whole, Qt::ElideRight, width) == whole ? QString() : whole;
}

void CListCtrlEx::SetItemText(int row, int column, const QString& text) {
  QTreeWidgetItem* item = Row(row);
  if (!item || column < 0) return;
  // Columns beyond the count are ignored here, whereas SetKind and SetComboCell check only for a
  // negative column.
  if (column >= columnCount()) return;
  // The item is written only when the text differs, so an unchanged value emits no model change.
  if (item->text(column) != text) item->setText(column, text);
}

bool CListCtrlEx::GetCheck(int row) const {
  QTreeWidgetItem* item = Row(row);
  return item && item->data(0, kCheckRole).toBool();
}

void CListCtrlEx::SetCheck(int row, bool checked) {
  QTreeWidgetItem* item = Row(row);
  if (!item) return;
  // In single mode the others are unticked first, with one CheckChanged each, even when this row
  // is already ticked.
  if (checked && single_) {
    for (int other = 0; other < topLevelItemCount(); ++other) {
      if (other != row && GetCheck(other)) {
        topLevelItem(other)->setData(0, kCheckRole, false);
        emit CheckChanged(other, false);
      }
    }
  }
  // No signal is emitted when the state does not change.
  if (GetCheck(row) == checked) return;
  item->setData(0, kCheckRole, checked);
  emit CheckChanged(row, checked);
}

void CListCtrlEx::LockCheck(int row, bool locked) {
  if (QTreeWidgetItem* item = Row(row)) item->setData(0, kLockRole, locked);
}

bool CListCtrlEx::IsCheckLocked(int row) const {
  QTreeWidgetItem* item = Row(row);
  return item && item->data(0, kLockRole).toBool();
}

void CListCtrlEx::SetSingleCheck(bool single) {
  single_ = single;
  // Single-check mode turns the header's select-all box off.
  header_->SetSelectAllEnabled(!single);
}

void CListCtrlEx::UserSetCheck(int row, bool checked) {
  // A lock only blocks unticking; a locked row can still be ticked.
  if (!checked && IsCheckLocked(row)) return;
  SetCheck(row, checked);
}

void CListCtrlEx::UserToggle(int row) { UserSetCheck(row, !GetCheck(row)); }

void CListCtrlEx::SetAllChecks(bool checked) {
  // Each row is set separately, with its own CheckChanged. In single mode, ticking 3 rows this way
  // leaves only row 2 ticked.
  for (int row = 0; row < topLevelItemCount(); ++row) UserSetCheck(row, checked);
}

std::vector<int> CListCtrlEx::CheckedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    if (GetCheck(row)) rows.push_back(row);
  }
  return rows;
}

void CListCtrlEx::SetKind(int row, int column, CellKind kind) {
  // The kind is stored per cell, on the given column.
  if (QTreeWidgetItem* item = Row(row); item && column >= 0) item->setData(column, kKindRole, kind);
}

void CListCtrlEx::SetEditableCell(int row, int column) { SetKind(row, column, kEditableCell); }

void CListCtrlEx::SetComboCell(int row, int column, const QStringList& choices) {
  QTreeWidgetItem* item = Row(row);
  if (!item || column < 0) return;
  item->setData(column, kKindRole, kComboCell);
  item->setData(column, kChoicesRole, choices);
}

void CListCtrlEx::SetLinkCell(int row, int column) { SetKind(row, column, kLinkCell); }

CListCtrlEx::CellKind CListCtrlEx::KindOf(int row, int column) const {
  QTreeWidgetItem* item = Row(row);
  // A cell with no kind stored reads as kPlainCell.
  return item && column >= 0 ? static_cast<CellKind>(item->data(column, kKindRole).toInt())
                             : kPlainCell;
}

QStringList CListCtrlEx::CellChoices(int row, int column) const {
  QTreeWidgetItem* item = Row(row);
  return item && column >= 0 ? item->data(column, kChoicesRole).toStringList() : QStringList();
}

QWidget* CListCtrlEx::ActiveEditor() const { return editor_.data(); }

// -1 when no editor is open or the edited row has been removed, which makes the persistent index
// invalid.
int CListCtrlEx::EditRow() const { return editor_ && editIndex_.isValid() ? editIndex_.row() : -1; }

void CListCtrlEx::CloseEditor() {
  if (!editor_) return;
  setFocus(Qt::OtherFocusReason);
  // Without a window to take the focus from it (hidden lists), end the edit directly.
  if (auto* edit = qobject_cast<CEditBox*>(editor_.data())) edit->Finish();
  if (auto* combo = qobject_cast<CCombBox*>(editor_.data())) combo->Finish(false);
}

void CListCtrlEx::EndEdit(QWidget* editor, const QString& text) {
  // Editors that are no longer current are ignored.
  if (editor != editor_) return;
  const QPersistentModelIndex index = editIndex_;
  // The editor state is cleared before writing, so EditRow already reports -1 and the write cannot
  // be mistaken for an open edit.
  editor_ = nullptr;
  editIndex_ = QPersistentModelIndex();
  if (index.isValid()) SetItemText(index.row(), index.column(), text);
}

bool CListCtrlEx::OpenEditor(int row, int column) {
  switch (KindOf(row, column)) {
    case kEditableCell: OpenEditBox(row, column); return true;
    case kComboCell: OpenComboBox(row, column); return true;
    default: return false;
  }
}

void CListCtrlEx::OpenEditBox(int row, int column) {
  // Closing first writes any previous editor's text before its cell is replaced.
  CloseEditor();
  const QModelIndex index = indexFromItem(Row(row), column);
  const QString text = ItemText(row, column);
  auto* edit = new CEditBox(this);
  editor_ = edit;
  editIndex_ = index;
  SetItemText(row, column, QString());  // the cell shows nothing while the editor is open
  edit->setText(text);
  edit->setGeometry(visualRect(index));
  edit->show();
  edit->setFocus(Qt::MouseFocusReason);
  // Selecting all makes typing replace the old text.
  edit->selectAll();
}

void CListCtrlEx::OpenComboBox(int row, int column) {
  CloseEditor();
  const QModelIndex index = indexFromItem(Row(row), column);
  const QString text = ItemText(row, column);
  auto* combo = new CCombBox(this, CellChoices(row, column), text);
  editor_ = combo;
  editIndex_ = index;
  SetItemText(row, column, QString());
  combo->setGeometry(visualRect(index));
  combo->show();
  combo->setFocus(Qt::MouseFocusReason);
  // Open the drop-down once the click that opened the editor is over.
  QTimer::singleShot(0, combo, [combo] {
    // The editor may have finished before the timer fires, for example through a scroll, so the
    // popup opens only if it is still live.
    if (!combo->done_ && combo->isVisible()) combo->showPopup();
  });
}

void CListCtrlEx::ClickCell(int row, int column) {
  // Clicks on missing rows do nothing and emit no ItemClicked.
  if (!Row(row)) return;
  if (!OpenEditor(row, column)) UserToggle(row);
  emit ItemClicked(row, column);
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
  // The base class runs first, so the selection and current index follow the click before
  // ClickCell reacts.
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) ClickCell(index.row(), index.column());
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click is a click of its own, as on the list views of Windows.
  mousePressEvent(event);
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Link cells show a hand cursor; every other place restores the viewport's default cursor.
  if (index.isValid() && KindOf(index.row(), index.column()) == kLinkCell) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
  QTreeWidget::mouseMoveEvent(event);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current row through the user path, so locks apply. The key is accepted so
  // the base class does not act on it.
  if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
    UserToggle(currentIndex().row());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CListCtrlEx::scrollContentsBy(int dx, int dy) {
  // Scrolling first takes the focus to the list, which closes an open editor.
  if (editor_) CloseEditor();
  QTreeWidget::scrollContentsBy(dx, dy);
}

void CListCtrlEx::wheelEvent(QWheelEvent* event) {
  // An open editor is closed before the wheel scrolls the view under it.
  if (editor_) CloseEditor();
  QTreeWidget::wheelEvent(event);
}
