/*
 * Keeps a mutex-guarded copy of a CListCtrlEx's rows (cell texts, per-cell choice lists and check
 * marks) so that any thread can read them, while every change reaches the control only on its GUI
 * thread. A setter updates the copy at once, then Shared::Apply runs the matching control call
 * directly on the GUI thread or queues it there. Model signals copy changes made on the control
 * itself back into the copy, except while applying is set during the adapter's own calls. Signal
 * handlers hold Shared weakly and queued calls hold it strongly. The Destroying signal clears list
 * so that later calls do nothing.
 */
#include "ui/controls/list_cells.h"

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "ui/controls/list_ctrl_ex.h"

struct CListCtrlCells::Shared {
  struct Row {
    QStringList cells;
    std::vector<QStringList> choices;
    bool checked = false;
  };

  // Guards rows and single for readers on any thread.
  mutable std::mutex mutex;
  std::vector<Row> rows;
  bool single = false;

  // Cleared when the control reports Destroying; each access reads it once into a local.
  std::atomic<CListCtrlEx*> list{nullptr};
  // GUI thread only: set while the adapter applies its own writes, so that the control's change
  // notifications do not copy back values that later queued writes have already replaced.
  bool applying = false;
  std::vector<QMetaObject::Connection> connections;

  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }

  // The column count is the larger of the header's and the item's, so cells beyond the header are
  // kept. choices grows only up to the last column that has any: choices in column 2 alone give
  // three entries, the first two empty.
  static Row ReadRow(const CListCtrlEx* list, int row) {
    Row copy;
    const int columns = std::max(list->columnCount(), list->topLevelItem(row)->columnCount());
    for (int c = 0; c < columns; ++c) {
      copy.cells.append(list->ItemText(row, c));
      const QStringList choices = list->CellChoices(row, c);
      if (!choices.isEmpty()) {
        copy.choices.resize(c + 1);
        copy.choices[c] = choices;
      }
    }
    copy.checked = list->GetCheck(row);
    return copy;
  }

  void Snapshot() {
    const CListCtrlEx* control = list;
    if (!control) return;
    // Rows are read before the lock is taken, so readers are blocked only for the swap.
    std::vector<Row> fresh;
    for (int r = 0; r < control->RowCount(); ++r) fresh.push_back(ReadRow(control, r));
    std::lock_guard lock(mutex);
    rows = std::move(fresh);
    single = control->SingleCheck();
  }

  // Runs `change` on the control: now on the GUI thread, queued from any other thread.
  static void Apply(const std::shared_ptr<Shared>& shared, std::function<void(CListCtrlEx*)> change) {
    CListCtrlEx* list = shared->list;
    if (!list) return;
    // The closure holds a strong reference, so Shared outlives the adapter until a queued call has
    // run. It reads list again because the control may be gone by then.
    auto run = [shared, change = std::move(change)] {
      CListCtrlEx* target = shared->list;
      if (!target) return;
      shared->applying = true;
      change(target);
      shared->applying = false;
    };
    // In both branches the change runs inside run with applying set, so the control's
    // notifications for it are not copied back.
    if (QThread::currentThread() == list->thread()) {
      run();
    } else {
      // Queued on the list: if it is destroyed first, Qt drops the call.
      QMetaObject::invokeMethod(list, std::move(run), Qt::QueuedConnection);
    }
  }
};

CListCtrlCells::CListCtrlCells(CListCtrlEx* list) : shared_(std::make_shared<Shared>()) {
  shared_->list = list;
  shared_->Snapshot();
  // Handlers keep only a weak reference; once the adapter and its queued calls are gone, they do
  // nothing.
  std::weak_ptr<Shared> weak = shared_;
  QAbstractItemModel* model = list->model();
  auto& c = shared_->connections;

  c.push_back(QObject::connect(
      model, &QAbstractItemModel::dataChanged,
      [weak](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
        auto shared = weak.lock();
        // Child indices are ignored, and so are changes made during the adapter's own writes.
        if (!shared || shared->applying || topLeft.parent().isValid() || !shared->list) return;
        // An empty role list means any role may have changed, so all three parts are re-read.
        const bool text = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole);
        const bool check = roles.isEmpty() || roles.contains(CListCtrlEx::kCheckRole);
        const bool choices = roles.isEmpty() || roles.contains(CListCtrlEx::kChoicesRole);
        if (!text && !check && !choices) return;
        const CListCtrlEx* list = shared->list;
        std::lock_guard lock(shared->mutex);
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
          // Only rows present in both the copy and the control are refreshed.
          if (!shared->Valid(r) || r >= list->RowCount()) continue;
          Shared::Row& row = shared->rows[r];
          for (int col = topLeft.column(); col <= bottomRight.column(); ++col) {
            if (text) {
              while (row.cells.size() <= col) row.cells.append(QString());
              row.cells[col] = list->ItemText(r, col);
            }
            if (choices) {
              if (static_cast<int>(row.choices.size()) <= col) row.choices.resize(col + 1);
              row.choices[col] = list->CellChoices(r, col);
            }
          }
          if (check) row.checked = list->GetCheck(r);
        }
      }));
  c.push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted,
                               [weak](const QModelIndex& parent, int first, int last) {
                                 auto shared = weak.lock();
                                 if (!shared || shared->applying || parent.isValid() ||
                                     !shared->list) {
                                   return;
                                 }
                                 std::vector<Shared::Row> added;
                                 for (int r = first; r <= last; ++r) {
                                   added.push_back(Shared::ReadRow(shared->list, r));
                                 }
                                 std::lock_guard lock(shared->mutex);
                                 // The insert position is clamped so that a copy shorter than the
                                 // control still takes the rows, at its end.
                                 first = std::min(first, static_cast<int>(shared->rows.size()));
                                 shared->rows.insert(shared->rows.begin() + first, added.begin(),
                                                     added.end());
                               }));
  c.push_back(QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                               [weak](const QModelIndex& parent, int first, int last) {
                                 auto shared = weak.lock();
                                 if (!shared || shared->applying || parent.isValid()) return;
                                 std::lock_guard lock(shared->mutex);
                                 const int size = static_cast<int>(shared->rows.size());
                                 // Both ends are clamped to the copy: with 3 rows, removing rows 2
                                 // to 4 erases only row 2.
                                 first = std::min(first, size);
                                 last = std::min(last + 1, size);
                                 shared->rows.erase(shared->rows.begin() + first,
                                                    shared->rows.begin() + last);
                               }));
  c.push_back(QObject::connect(model, &QAbstractItemModel::modelReset, [weak] {
    auto shared = weak.lock();
    if (shared && !shared->applying) shared->Snapshot();
  }));
  c.push_back(QObject::connect(list, &CListCtrlEx::Destroying, [weak] {
    if (auto shared = weak.lock()) shared->list = nullptr;
  }));
}

CListCtrlCells::~CListCtrlCells() {
  // Only the connections are dropped; calls already queued still run on the control while it
  // exists.
  for (const auto& connection : shared_->connections) QObject::disconnect(connection);
}

int CListCtrlCells::RowCount() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<int>(shared_->rows.size());
}

QString CListCtrlCells::ItemText(int row, int column) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->Valid(row) || column < 0 || column >= shared_->rows[row].cells.size()) return {};
  return shared_->rows[row].cells[column];
}

void CListCtrlCells::SetItemText(int row, int column, const QString& text) {
  {
    std::lock_guard lock(shared_->mutex);
    // Out-of-range rows are ignored here and never reach the control. Missing columns are padded
    // with empty cells.
    if (!shared_->Valid(row) || column < 0) return;
    QStringList& cells = shared_->rows[row].cells;
    while (cells.size() <= column) cells.append(QString());
    cells[column] = text;
  }
  Shared::Apply(shared_, [row, column, text](CListCtrlEx* list) { list->SetItemText(row, column, text); });
}

bool CListCtrlCells::IsChecked(int row) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->Valid(row) && shared_->rows[row].checked;
}

void CListCtrlCells::SetChecked(int row, bool checked) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->Valid(row)) return;
    // In single-check mode, every row in the copy is unchecked first: with rows [on, off, off],
    // checking row 2 gives [off, off, on].
    if (checked && shared_->single) {
      for (auto& other : shared_->rows) other.checked = false;
    }
    shared_->rows[row].checked = checked;
  }
  Shared::Apply(shared_, [row, checked](CListCtrlEx* list) { list->SetCheck(row, checked); });
}

// Only the control changes; the copy keeps no lock state.
void CListCtrlCells::LockCheck(int row) {
  Shared::Apply(shared_, [row](CListCtrlEx* list) { list->LockCheck(row, true); });
}

void CListCtrlCells::SetSingleCheck(bool single) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->single = single;
  }
  Shared::Apply(shared_, [single](CListCtrlEx* list) { list->SetSingleCheck(single); });
}

int CListCtrlCells::AppendRow(const QStringList& columns) {
  int index;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->rows.push_back(Shared::Row{columns, {}, false});
    // The index is the copy's. When the call is queued, the control has the row only once that
    // call runs.
    index = static_cast<int>(shared_->rows.size()) - 1;
  }
  Shared::Apply(shared_, [columns](CListCtrlEx* list) { list->AppendRow(columns); });
  return index;
}

void CListCtrlCells::DeleteRow(int row) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->Valid(row)) return;
    shared_->rows.erase(shared_->rows.begin() + row);
  }
  // Rows after the deleted one move up in the copy at once, and in the control when the call runs.
  Shared::Apply(shared_, [row](CListCtrlEx* list) { list->DeleteItem(row); });
}

void CListCtrlCells::DeleteAllRows() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->rows.clear();
  }
  Shared::Apply(shared_, [](CListCtrlEx* list) { list->DeleteAllItems(); });
}

void CListCtrlCells::SetChoices(int row, int column, const QStringList& choices) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->Valid(row) || column < 0) return;
    auto& all = shared_->rows[row].choices;
    if (static_cast<int>(all.size()) <= column) all.resize(column + 1);
    all[column] = choices;
  }
  Shared::Apply(shared_, [row, column, choices](CListCtrlEx* list) {
    list->SetComboCell(row, column, choices);
  });
}

QStringList CListCtrlCells::Choices(int row, int column) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->Valid(row) || column < 0 ||
      column >= static_cast<int>(shared_->rows[row].choices.size())) {
    return {};
  }
  return shared_->rows[row].choices[column];
}
