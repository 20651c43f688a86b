#pragma once
// Report list of the skin: rows with check boxes, custom-drawn, with in-place cell editors.
//
// Cells are plain, editable (a click opens a CEditBox over the cell), choice cells (a click
// opens a CCombBox with the cell's choices) or link cells (hand cursor, no editor). A click on
// any other cell toggles the row's check box. The header's first column carries a select-all
// check box (CMyHeadCtrl). Only the GUI thread may touch the list; workers use CListCtrlCells.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <vector>

class CListCtrlEx;

class CMyHeadCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit CMyHeadCtrl(CListCtrlEx* list);

  // With select-all off the first column shows no check box and a click on it does nothing.
  void SetSelectAllEnabled(bool enabled);
  bool IsSelectAllEnabled() const { return enabled_; }
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked);  // the image only
  // The picture the first column shows: 1 unticked, 2 ticked, 0 none.
  int ImageIndex() const { return enabled_ ? (checked_ ? 2 : 1) : 0; }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  CListCtrlEx* list_;
  bool enabled_ = true;
  bool checked_ = false;
};

// In-place text editor: on losing the focus it writes its text into the cell, hides itself
// and deletes itself later.
class CEditBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditBox(CListCtrlEx* list);
  void Finish();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class CListCtrlEx;
  QPointer<CListCtrlEx> list_;
  bool done_ = false;
};

// In-place choice editor: on losing the focus it writes the chosen text into the cell; when the
// selection changes it does the same and posts msg::kVersionChoiceChanged (row, row) to the
// list's parent. Its drop-down is as wide as the widest choice.
class CCombBox : public QComboBox {
  Q_OBJECT
 public:
  CCombBox(CListCtrlEx* list, const QStringList& choices, const QString& current);
  void Finish(bool selectionChanged);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class CListCtrlEx;
  QPointer<CListCtrlEx> list_;
  QString original_;
  bool done_ = false;
};

class CListCtrlEx : public QTreeWidget {
  Q_OBJECT
 public:
  enum CellKind { kPlainCell = 0, kEditableCell, kComboCell, kLinkCell };
  // Data roles of the rows' items (column 0 for the check state and the lock).
  static constexpr int kCheckRole = Qt::UserRole + 1;
  static constexpr int kLockRole = Qt::UserRole + 2;
  static constexpr int kKindRole = Qt::UserRole + 3;
  static constexpr int kChoicesRole = Qt::UserRole + 4;

  explicit CListCtrlEx(QWidget* parent = nullptr);
  ~CListCtrlEx() override;

  // Columns are left-aligned.
  int InsertColumn(int column, const QString& heading, int width);

  int RowCount() const;
  int InsertItem(int row, const QString& text);  // returns the row's index
  int AppendRow(const QStringList& columns);
  bool DeleteItem(int row);  // later rows move up by one
  void DeleteAllItems();
  QString ItemText(int row, int column) const;
  void SetItemText(int row, int column, const QString& text);
  // The whole text of a cell that is drawn cut short (its tooltip); empty when it fits.
  QString CutCellText(int row, int column) const;

  bool GetCheck(int row) const;
  void SetCheck(int row, bool checked);
  // A locked row cannot be unticked by the user (clicks, select-all, space).
  void LockCheck(int row, bool locked = true);
  bool IsCheckLocked(int row) const;
  // Single-check mode: ticking a row unticks the others, and select-all is off.
  void SetSingleCheck(bool single);
  bool SingleCheck() const { return single_; }
  // Ticks or unticks every row as the user would.
  void SetAllChecks(bool checked);
  std::vector<int> CheckedRows() const;

  void SetEditableCell(int row, int column);
  void SetComboCell(int row, int column, const QStringList& choices);
  void SetLinkCell(int row, int column);
  CellKind KindOf(int row, int column) const;
  QStringList CellChoices(int row, int column) const;

  CMyHeadCtrl* Header() const { return header_; }

  // The open in-place editor, if any, and the cell it edits.
  QWidget* ActiveEditor() const;
  int EditRow() const;
  // Opens the editor of a cell as a click would; false for plain and link cells.
  bool OpenEditor(int row, int column);
  // Takes the focus to the list, which closes an open editor (it writes its cell).
  void CloseEditor();

  // Called by the editors when they finish.
  void EndEdit(QWidget* editor, const QString& text);

  // The user clicked a cell (after the list handled it: toggled the row or opened an editor).
  // The same as a click on the cell at (row, column).
  void ClickCell(int row, int column);

 signals:
  void ItemClicked(int row, int column);
  void CheckChanged(int row, bool checked);
  void Destroying();                        // first thing of the destructor

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QTreeWidgetItem* Row(int row) const;
  void UserToggle(int row);
  void UserSetCheck(int row, bool checked);
  void SetKind(int row, int column, CellKind kind);
  void OpenEditBox(int row, int column);
  void OpenComboBox(int row, int column);

  CMyHeadCtrl* header_;
  bool single_ = false;
  QPointer<QWidget> editor_;
  QPersistentModelIndex editIndex_;
};
