/*
 * Implements the check-box row list with a vector of rows guarded by one mutex. Every method takes
 * the lock and checks the row with Valid, so out-of-range reads give empty values and out-of-range
 * writes do nothing. CheckedRows only uses the interface, so it works for any IListCells. It takes
 * the lock anew for RowCount and for each IsChecked, so changes made between those calls show up
 * in its result.
 */
#include "update/list_view.h"

std::vector<int> CheckedRows(const IListCells& list) {
  std::vector<int> rows;
  const int count = list.RowCount();
  for (int row = 0; row < count; ++row) {
    if (list.IsChecked(row)) rows.push_back(row);
  }
  return rows;
}

int ListCellTable::RowCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

QString ListCellTable::ItemText(int row, int column) const {
  std::lock_guard lock(mutex_);
  // The column is checked against the row's own cells, so a row with fewer cells reads empty past
  // its end.
  if (!Valid(row) || column < 0 || column >= rows_[row].cells.size()) return {};
  return rows_[row].cells[column];
}

void ListCellTable::SetItemText(int row, int column, const QString& text) {
  std::lock_guard lock(mutex_);
  if (!Valid(row) || column < 0) return;
  QStringList& cells = rows_[row].cells;
  while (cells.size() <= column) cells.append(QString());
  cells[column] = text;
}

bool ListCellTable::IsChecked(int row) const {
  std::lock_guard lock(mutex_);
  return Valid(row) && rows_[row].checked;
}

void ListCellTable::SetChecked(int row, bool checked) {
  std::lock_guard lock(mutex_);
  if (!Valid(row)) return;
  // In single mode a tick first clears every other tick. Unticking touches only this row.
  if (checked && single_) {
    for (Row& other : rows_) other.checked = false;
  }
  rows_[row].checked = checked;
}

void ListCellTable::LockCheck(int row) {
  std::lock_guard lock(mutex_);
  // Only recorded for IsLocked: SetChecked does not consult this flag.
  if (Valid(row)) rows_[row].locked = true;
}

void ListCellTable::SetSingleCheck(bool single) {
  std::lock_guard lock(mutex_);
  single_ = single;
}

int ListCellTable::AppendRow(const QStringList& columns) {
  std::lock_guard lock(mutex_);
  // A new row starts unticked, unlocked and without choices, and its index is the last one.
  rows_.push_back(Row{columns, {}, false, false});
  return static_cast<int>(rows_.size()) - 1;
}

void ListCellTable::DeleteRow(int row) {
  std::lock_guard lock(mutex_);
  if (Valid(row)) rows_.erase(rows_.begin() + row);
}

void ListCellTable::DeleteAllRows() {
  std::lock_guard lock(mutex_);
  rows_.clear();
}

void ListCellTable::SetChoices(int row, int column, const QStringList& choices) {
  std::lock_guard lock(mutex_);
  if (!Valid(row) || column < 0) return;
  auto& all = rows_[row].choices;
  // The choice lists grow to column + 1 entries, and the entries in between stay empty.
  if (static_cast<int>(all.size()) <= column) all.resize(column + 1);
  all[column] = choices;
}

QStringList ListCellTable::Choices(int row, int column) const {
  std::lock_guard lock(mutex_);
  if (!Valid(row) || column < 0 || column >= static_cast<int>(rows_[row].choices.size())) return {};
  return rows_[row].choices[column];
}

bool ListCellTable::IsLocked(int row) const {
  std::lock_guard lock(mutex_);
  return Valid(row) && rows_[row].locked;
}

bool ListCellTable::SingleCheck() const {
  std::lock_guard lock(mutex_);
  return single_;
}
