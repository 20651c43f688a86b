#pragma once
// The thread-safe face of a CListCtrlEx for the core's workers. Reads come from a copy of the
// cells kept under a mutex; writes change the copy at once and are queued to the GUI thread for
// the control (made directly when the caller is the GUI thread). Changes made on the control
// itself (the user ticking rows, in-place editors, the page) are mirrored into the copy.
//
// Made on the GUI thread. The list must outlive every use of the adapter; while workers write
// rows in or out, the GUI side leaves the list's rows alone (the pages disable the list or keep
// their hands off it while a job runs), so that row indices agree on both sides.
#include <QStringList>

#include <memory>

#include "update/update_list.h"

class CListCtrlEx;

class CListCtrlCells final : public IUpdateList {
 public:
  explicit CListCtrlCells(CListCtrlEx* list);
  ~CListCtrlCells() override;
  CListCtrlCells(const CListCtrlCells&) = delete;
  CListCtrlCells& operator=(const CListCtrlCells&) = delete;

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

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
