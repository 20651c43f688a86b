#pragma once
// The update list as the core sees it: the cells and check boxes of IListCells, seven columns,
// the version choices in column 2. The desktop page implements it over its list control;
// torvane-cli and tests use UpdateListTable.
#include <QString>
#include <QStringList>

#include "update/list_view.h"

enum UpdateListColumn : int {
  kColumnNumber = 0,
  kColumnName = 1,
  kColumnVersion = 2,    // with a drop-down of the package's versions
  kColumnLanguages = 3,  // "|"-joined
  kColumnRelease = 4,
  kColumnSize = 5,       // size and progress, written by the download
  kColumnStatus = 6,     // status and speed, written by the job, download and installer
  kUpdateListColumns = 7,
};

class IUpdateList : public IListCells {};

// A windowless update list. Lists that watch what is written derive from it and override the
// calls they watch.
class UpdateListTable : public IUpdateList {
 public:
  int RowCount() const override { return table_.RowCount(); }
  QString ItemText(int row, int column) const override { return table_.ItemText(row, column); }
  void SetItemText(int row, int column, const QString& text) override {
    table_.SetItemText(row, column, text);
  }
  bool IsChecked(int row) const override { return table_.IsChecked(row); }
  void SetChecked(int row, bool checked) override { table_.SetChecked(row, checked); }
  void LockCheck(int row) override { table_.LockCheck(row); }
  void SetSingleCheck(bool single) override { table_.SetSingleCheck(single); }
  int AppendRow(const QStringList& columns) override { return table_.AppendRow(columns); }
  void DeleteRow(int row) override { table_.DeleteRow(row); }
  void DeleteAllRows() override { table_.DeleteAllRows(); }
  void SetChoices(int row, int column, const QStringList& choices) override {
    table_.SetChoices(row, column, choices);
  }
  QStringList Choices(int row, int column) const override { return table_.Choices(row, column); }

  bool IsLocked(int row) const { return table_.IsLocked(row); }
  bool SingleCheck() const { return table_.SingleCheck(); }

 private:
  ListCellTable table_;
};
