#pragma once
// The update list as the core sees it. The desktop page implements it over its list control
// (writes from worker threads are queued to the GUI thread, reads come from a copy kept under
// a mutex); torvane-cli implements it over a table it prints.
#include <QString>
#include <QStringList>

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

class IUpdateList {
 public:
  virtual ~IUpdateList() = default;

  // Cells. Any thread.
  virtual int RowCount() const = 0;
  virtual QString ItemText(int row, int column) const = 0;
  virtual void SetItemText(int row, int column, const QString& text) = 0;

  // Check boxes. Any thread.
  virtual bool IsChecked(int row) const = 0;
  virtual void SetChecked(int row, bool checked) = 0;

  // Building the list (GUI thread, while no job runs).
  virtual void DeleteAllRows() = 0;
  virtual int AppendRow(const QStringList& columns) = 0;  // returns the new row's index
  virtual void SetVersionChoices(int row, const QStringList& versions) = 0;
  virtual void LockCheck(int row) = 0;  // the user cannot untick the row
  // Single-tick mode: ticking a row unticks the one ticked before, and the header's select-all
  // box is disabled. Multi-tick mode enables it again.
  virtual void SetSingleCheck(bool single) = 0;
  virtual void SetFocus() = 0;

  // Used by the update job. Any thread.
  virtual void EnsureVisible(int row) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void Redraw() = 0;
};
