#pragma once
// A list of rows with check boxes as the core sees it: the update list and the installed list.
// The desktop pages implement it over their list controls (writes from worker threads are
// queued to the GUI thread, reads come from a copy kept under a mutex); torvane-cli and the
// core's tests use ListCellTable. Every operation may be called from any thread.
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

class IListCells {
 public:
  virtual ~IListCells() = default;

  // Cells. A row or column out of range reads as empty and is ignored on writes.
  virtual int RowCount() const = 0;
  virtual QString ItemText(int row, int column) const = 0;
  virtual void SetItemText(int row, int column, const QString& text) = 0;

  // Check boxes.
  virtual bool IsChecked(int row) const = 0;
  virtual void SetChecked(int row, bool checked) = 0;
  // The user cannot untick a locked row.
  virtual void LockCheck(int row) = 0;
  // Single-check mode: ticking a row unticks the one ticked before, and select-all is off.
  virtual void SetSingleCheck(bool single) = 0;

  // Rows.
  virtual int AppendRow(const QStringList& columns) = 0;  // returns the new row's index
  virtual void DeleteRow(int row) = 0;                    // later rows move up by one
  virtual void DeleteAllRows() = 0;

  // Choice cells: the user picks the cell's text from a drop-down of these choices.
  virtual void SetChoices(int row, int column, const QStringList& choices) = 0;
  virtual QStringList Choices(int row, int column) const = 0;
};

// Indices of the ticked rows in list order.
std::vector<int> CheckedRows(const IListCells& list);

// A plain table behind a mutex, for windowless use.
class ListCellTable : public IListCells {
 public:
  int RowCount() const override;
  QString ItemText(int row, int column) const override;
  void SetItemText(int row, int column, const QString& text) override;
  bool IsChecked(int row) const override;
  void SetChecked(int row, bool checked) override;
  void LockCheck(int row) override;
  void SetSingleCheck(bool single) override;
  int AppendRow(const QStringList& columns) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  void SetChoices(int row, int column, const QStringList& choices) override;
  QStringList Choices(int row, int column) const override;

  bool IsLocked(int row) const;
  bool SingleCheck() const;

 private:
  struct Row {
    QStringList cells;
    std::vector<QStringList> choices;
    bool checked = false;
    bool locked = false;
  };
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }

  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  bool single_ = false;
};
