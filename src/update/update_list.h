#pragma once
// The update list as the core sees it: the cells and check boxes of IListCells, seven columns,
// the version choices in column 2. The desktop page implements it over its list control;
// torvane-cli and tests use UpdateListTable.
#include <QString>
#include <QStringList>
#include <QtGlobal>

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

class IUpdateList : public IListCells {
 public:
  // What the download and the installer report of a row's package. A plain list shows it in
  // columns 5 and 6 at once; an update run keeps it as the row's typed state (run_rows.h) and
  // shows that.
  virtual void ArchiveSizesCleared(int row);
  virtual void ArchiveSizeAnnounced(int row, qint64 bytes);
  // fraction: of the archive being fetched, 0 to 1; speed in KB/s.
  virtual void TransferProgress(int row, qint64 bytesDone, qint64 bytesTotal, double speed,
                                double fraction);
  // entries 0: the installation of the row's package begins (old files go first).
  virtual void InstallProgress(int row, qint64 entriesDone, qint64 entries);
};

// Percent of entries written, computed in single precision as the installer always showed it.
double InstallPercent(qint64 entriesDone, qint64 entries);

// An update list that hands every cell, check box and row operation to another list; the
// progress reports take the plain list's way unless a derived list keeps them.
class ForwardingUpdateList : public IUpdateList {
 public:
  explicit ForwardingUpdateList(IListCells& cells) : cells_(cells) {}
  ForwardingUpdateList(const ForwardingUpdateList&) = delete;
  ForwardingUpdateList& operator=(const ForwardingUpdateList&) = delete;

  int RowCount() const override { return cells_.RowCount(); }
  QString ItemText(int row, int column) const override { return cells_.ItemText(row, column); }
  void SetItemText(int row, int column, const QString& text) override {
    cells_.SetItemText(row, column, text);
  }
  bool IsChecked(int row) const override { return cells_.IsChecked(row); }
  void SetChecked(int row, bool checked) override { cells_.SetChecked(row, checked); }
  void LockCheck(int row) override { cells_.LockCheck(row); }
  void SetSingleCheck(bool single) override { cells_.SetSingleCheck(single); }
  int AppendRow(const QStringList& columns) override { return cells_.AppendRow(columns); }
  void DeleteRow(int row) override { cells_.DeleteRow(row); }
  void DeleteAllRows() override { cells_.DeleteAllRows(); }
  void SetChoices(int row, int column, const QStringList& choices) override {
    cells_.SetChoices(row, column, choices);
  }
  QStringList Choices(int row, int column) const override { return cells_.Choices(row, column); }

 private:
  IListCells& cells_;
};

// A windowless update list. Lists that watch what is written derive from it and override the
// calls they watch.
class UpdateListTable : public ForwardingUpdateList {
 public:
  UpdateListTable() : ForwardingUpdateList(table_) {}

  bool IsLocked(int row) const { return table_.IsLocked(row); }
  bool SingleCheck() const { return table_.SingleCheck(); }

 private:
  ListCellTable table_;
};
