/*
 * In-memory recorders for the update tests. FakeUpdateList is the real UpdateListTable with every
 * cell write also logged and passed to an optional hook. FakePage serves as both the catalogue
 * view and the run view, turning each run event into status texts, event strings, notices, visible
 * rows and results that tests read back through accessors. Each class keeps its records behind its
 * own mutex, and every accessor returns a copy, so a test reads a fixed snapshot while the job's
 * threads keep writing.
 */
#pragma once
// In-memory stand-ins for the update page, its list and the message boxes, shared by the
// catalogue and job tests. Everything is guarded so the job's threads may use them.
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <mutex>
#include <set>
#include <vector>

#include "card/card_types.h"
#include "platform/message_box.h"
#include "support/recording_boxes.h"
#include "update/catalogue_view.h"
#include "update/run_view.h"
#include "update/update_list.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace update_test {

using test_support::RecordingBoxes;

// Builds a CardPackage from path, version and languages, leaving the two fields between path and
// version empty.
inline CardPackage Pkg(const QString& path, const QString& version, const QString& languages) {
  return CardPackage{path, QString(), QString(), version, languages};
}

// A snapshot of one list row, filled by FakeUpdateList::Row.
struct FakeRow {
  QStringList cells;
  QStringList versionChoices;
  bool checked = false;
  bool locked = false;
};

// The windowless table, plus a hook on every cell write and a record of them.
class FakeUpdateList : public UpdateListTable {
 public:
  // Called after every SetItemText, on the writing thread.
  std::function<void(int row, int column, const QString& text)> onSetText;

  // The real table is written first, then the write is logged under the lock, and only then is the
  // hook called outside the lock. Because std::mutex is not recursive, a hook that calls History()
  // would deadlock if it ran while the lock was held.
  void SetItemText(int row, int column, const QString& text) override {
    UpdateListTable::SetItemText(row, column, text);
    {
      std::lock_guard lock(mutex_);
      history_.push_back({row, column, text});
    }
    if (onSetText) onSetText(row, column, text);
  }

  // Reads every column up to kUpdateListColumns, the choices offered in the version column, and
  // the checked and locked flags, all through the base table.
  FakeRow Row(int row) const {
    FakeRow r;
    for (int c = 0; c < kUpdateListColumns; ++c) r.cells << ItemText(row, c);
    r.versionChoices = Choices(row, kColumnVersion);
    r.checked = IsChecked(row);
    r.locked = IsLocked(row);
    return r;
  }
  bool Single() const { return SingleCheck(); }
  struct Write {
    int row, column;
    QString text;
  };
  // Returns a copy, so callers can iterate while other threads keep appending.
  std::vector<Write> History() const {
    std::lock_guard lock(mutex_);
    return history_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Write> history_;
};

// The page as the catalogue and an update run see it. The run's events are recorded as the
// desktop page shows them: status texts, captions and selectors, notices.
class FakePage : public ICatalogueView, public IRunView {
 public:
  // Public so a test can change the name the catalogue sees before it runs.
  QString login = QStringLiteral("tester");

  QString LoginName() const override { return login; }
  void SetUpdateButtonEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    buttonEnabled_ = enabled;
  }
  void ShowStartCaption() override { Note("start-caption"); }
  void SetStatusText(const QString& text) override {
    std::lock_guard lock(mutex_);
    statusTexts_.push_back(text);
  }
  void SetDescription(const QString& text) override {
    std::lock_guard lock(mutex_);
    description_ = text;
  }
  void FocusList() override {}
  void ProductSoftwareChanged(const QString& serialText, const QString& make) override {
    Note(("software-changed:" + serialText + ":" + make).toStdString());
  }

  // Ignores the row list and logs two events in a fixed order; tests compare Events() against that
  // order.
  void RunStarted(const std::vector<int>&) override {
    Note("selectors-off");
    Note("stop-caption");
  }
  // SetStatusText and SetDescription each take the mutex themselves, so the lock for visible_ must
  // be taken after they return and not before.
  void PackageStarted(int row, int k, int n, const QString& description) override {
    SetStatusText(DownloadingStatusText(k, n));
    SetDescription(description);
    std::lock_guard lock(mutex_);
    visible_.push_back(row);
  }
  void RowChanged(int row, const RowState& state) override {
    std::lock_guard lock(mutex_);
    rowChanges_.push_back({row, state});
  }
  void CardSpaceChanged() override {}
  // Only outcome 0 adds the downloads-done text; any other outcome leaves the status list
  // unchanged.
  void DownloadsEnded(int outcome) override {
    if (outcome == 0) SetStatusText(DownloadsDoneStatusText());
  }
  void Notice(const JobNotice& notice) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(notice);
  }
  // A handed-over run logs only close-main-window, and any other run logs selectors-on then
  // start-caption. A kRefreshList notice is added when the software changed without a hand-over,
  // and it goes in before the result is stored. The lock is taken only after SetStatusText and
  // Note have released theirs.
  void RunEndedWith(const RunResult& result) override {
    SetStatusText(RunEndText(result));
    if (result.handedOver) {
      Note("close-main-window");
    } else {
      Note("selectors-on");
      Note("start-caption");
    }
    std::lock_guard lock(mutex_);
    if (result.softwareChanged && !result.handedOver) notices_.push_back({msg::kRefreshList, {}, {}, {}});
    results_.push_back(result);
  }

  bool ButtonEnabled() const {
    std::lock_guard lock(mutex_);
    return buttonEnabled_;
  }
  QStringList StatusTexts() const {
    std::lock_guard lock(mutex_);
    return statusTexts_;
  }
  // Gives an empty QString when no status text has been set yet.
  QString Status() const {
    std::lock_guard lock(mutex_);
    return statusTexts_.isEmpty() ? QString() : statusTexts_.last();
  }
  QString Description() const {
    std::lock_guard lock(mutex_);
    return description_;
  }
  std::vector<JobNotice> Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<int> Visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  std::vector<RunResult> Results() const {
    std::lock_guard lock(mutex_);
    return results_;
  }
  std::vector<std::pair<int, RowState>> RowChanges() const {
    std::lock_guard lock(mutex_);
    return rowChanges_;
  }

 private:
  // The shared path for every event string; it locks on its own, so callers must not hold mutex_
  // when they call it.
  void Note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mutex_;
  bool buttonEnabled_ = false;
  QStringList statusTexts_;
  QString description_;
  std::vector<JobNotice> notices_;
  std::vector<std::string> events_;
  std::vector<int> visible_;
  std::vector<RunResult> results_;
  std::vector<std::pair<int, RowState>> rowChanges_;
};

}  // namespace update_test
