#pragma once
// Records every message box instead of showing it, installed for its lifetime. Answers queued
// with Answer or SetAnswers are given in turn; once they run out a box is answered IDOK, a
// yes/no box `yesNoAnswer` (IDOK unless the constructor says otherwise). Boxes may come from
// any thread.
#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

#include "platform/message_box.h"

namespace test_support {

class RecordingBoxes final : public platform::IMessageBox {
 public:
  struct Box {
    QString text;
    QString caption;
    unsigned flags = 0;
  };

  explicit RecordingBoxes(int yesNoAnswer = platform::IDOK) : yesNoAnswer_(yesNoAnswer) {
    platform::SetMessageBoxes(this);
  }
  ~RecordingBoxes() override { platform::SetMessageBoxes(nullptr); }
  RecordingBoxes(const RecordingBoxes&) = delete;
  RecordingBoxes& operator=(const RecordingBoxes&) = delete;

  int Show(const QString& text, const QString& caption, unsigned flags) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({text, caption, flags});
    if (!answers_.empty()) {
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    return (flags & 0xF) == platform::MB_YESNO ? yesNoAnswer_ : platform::IDOK;
  }

  void Answer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
  }
  void SetAnswers(std::deque<int> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }

  std::vector<Box> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  QStringList Texts() const {
    QStringList texts;
    for (const Box& box : Shown()) texts << box.text;
    return texts;
  }
  // The texts shown since the last Take or Clear.
  QStringList Take() {
    QStringList texts = Texts();
    Clear();
    return texts;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Box> shown_;
  std::deque<int> answers_;
  const int yesNoAnswer_;
};

}  // namespace test_support
