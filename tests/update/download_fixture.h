#pragma once
// Shared by the downloader's tests: a clock whose tick count the test drives (so a line can be
// made "slow" without waiting) and that records the program's waits, and a fixture with a
// temporary program folder, a loopback mirror and a one-row update list.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/mirror_stub.h"
#include "support/program_folder.h"
#include "update/archive_sizes.h"
#include "update/download.h"
#include "update/run_flags.h"
#include "update/update_fakes.h"

namespace download_test {

using std::chrono::milliseconds;

class ScriptedClock final : public platform::IClock {
 public:
  ScriptedClock() { platform::SetClock(this); }
  ~ScriptedClock() override { platform::SetClock(nullptr); }

  QDateTime Now() const override { return QDateTime(QDate(2026, 12, 6), QTime(10, 0)); }
  // The next `calls` tick readings each move the clock on by `step`; later ones stand still.
  void Advance(int calls, milliseconds step) {
    std::lock_guard lock(mutex_);
    advancingCalls_ = calls;
    step_ = step;
  }
  std::chrono::steady_clock::time_point Steady() const override {
    std::lock_guard lock(mutex_);
    if (advancingCalls_ > 0) {
      --advancingCalls_;
      now_ += step_;
    }
    return now_;
  }
  void Sleep(milliseconds duration) override {
    std::function<void(int)> hook;
    int index = 0;
    {
      std::lock_guard lock(mutex_);
      waits_.push_back(duration);
      now_ += duration;
      hook = onSleep;
      index = static_cast<int>(waits_.size());
    }
    if (hook) hook(index);
  }
  std::vector<milliseconds> Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  // Called after the n-th wait (from 1), on the waiting thread.
  std::function<void(int n)> onSleep;

 private:
  mutable std::mutex mutex_;
  mutable std::chrono::steady_clock::time_point now_{};
  mutable int advancingCalls_ = 0;
  milliseconds step_{0};
  std::vector<milliseconds> waits_;
};

inline std::vector<milliseconds> Seconds(int count) {
  return std::vector<milliseconds>(static_cast<size_t>(count), milliseconds(1000));
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() {
    ResetRunFlags();
    ClearArchiveSizesForTests();
    ClearFetchedList();
    list.AppendRow({QStringLiteral("001"), QStringLiteral("EOBD"), QStringLiteral("V1.00"),
                    QStringLiteral("EN"), QString(), QString(), QString()});
  }
  ~DownloadTest() override {
    ResetRunFlags();
    ClearArchiveSizesForTests();
    ClearFetchedList();
  }

  // Serves content at /mirror/<name> and answers its address.
  QString Serve(const std::string& name, const std::string& content) {
    mirror.AddFile("/mirror/" + name, content);
    return mirror.Url(QString::fromStdString("/mirror/" + name));
  }
  QString Local(const QString& name) const { return folder.File(QStringLiteral("Update/") + name); }
  int Download(const QStringList& addresses, QStringList& localFiles,
               const QString& cardFolder = QStringLiteral("Scan\\EOBD")) {
    return DownloadPackage(list, 0, addresses, cardFolder, localFiles);
  }

  test_support::TempProgramFolder folder;
  ScriptedClock clock;
  test_support::MirrorStub mirror;
  update_test::FakeUpdateList list;
};

}  // namespace download_test
