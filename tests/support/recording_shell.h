#pragma once
// Records shell hand-overs instead of starting programs. Installed for its lifetime; answers
// queued with SetAnswers are given in turn (true once they run out). Calls may come from any
// thread.
#include <QString>

#include <deque>
#include <mutex>
#include <vector>

#include "platform/shell.h"

namespace test_support {

class RecordingShell final : public platform::IShell {
 public:
  struct Call {
    QString verb, file, parameters, directory;
    int show = -1;
  };
  RecordingShell() { platform::SetShell(this); }
  ~RecordingShell() override { platform::SetShell(nullptr); }
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;

  bool Execute(const QString& verb, const QString& file, const QString& parameters,
               const QString& directory, int show) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({verb, file, parameters, directory, show});
    if (answers_.empty()) return true;
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  void SetAnswers(std::deque<bool> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::deque<bool> answers_;
};

}  // namespace test_support
