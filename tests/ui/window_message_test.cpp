/*
 * Checks that the window message ids keep fixed numbers. Also checks that messages posted from a
 * worker thread wait until the GUI thread dispatches them, then arrive in posting order. Receiver
 * records each WindowMessageEvent and notes whether every one was handled on the application's
 * thread.
 */
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ui/messages.h"

namespace {

class Receiver : public QObject {
 public:
  std::vector<std::tuple<int, qintptr, qintptr>> received;
  bool onGuiThread = true;

 protected:
  bool event(QEvent* event) override {
    if (const auto* message = WindowMessageEvent::From(event)) {
      received.emplace_back(message->message(), message->wParam(), message->lParam());
      // Once any message is handled off the GUI thread, this stays false.
      onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
      return true;
    }
    // Events that are not window messages go on to QObject unchanged.
    return QObject::event(event);
  }
};

TEST(WindowMessageTest, IdsKeepTheirValues) {
  EXPECT_EQ(msg::kInstalled, 0x0868);
  EXPECT_EQ(msg::kInstallStarting, 0x0869);
  EXPECT_EQ(msg::kRefreshList, 0x0870);
  EXPECT_EQ(msg::kVersionChoiceChanged, 0x0B80);
  EXPECT_EQ(msg::kDeleteProgress, 0x0968);
  EXPECT_EQ(msg::kLoginResult, 2664);
  EXPECT_EQ(msg::kPrintProgress, 2161);
  EXPECT_EQ(msg::kPrintDone, 2162);
  EXPECT_EQ(msg::kPageSwitch, 0x0400 + 990);
}

TEST(WindowMessageTest, WorkerPostsArriveInOrderOnTheGuiThread) {
  Receiver receiver;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) PostWindowMessage(&receiver, msg::kDeleteProgress, 0, 0);
    PostWindowMessage(&receiver, msg::kDeleteProgress, 100, 100);
  });
  worker.join();
  // Posting only queues the messages, so nothing is handled until sendPostedEvents runs on this
  // thread.
  EXPECT_TRUE(receiver.received.empty());
  QCoreApplication::sendPostedEvents(&receiver);
  ASSERT_EQ(receiver.received.size(), 4u);
  // The last of the four posts carries 100, 100, which shows the order was kept.
  EXPECT_EQ(receiver.received.back(), std::make_tuple(msg::kDeleteProgress, qintptr(100), qintptr(100)));
  EXPECT_TRUE(receiver.onGuiThread);

  QEvent other(QEvent::User);
  // From gives null for any other event type.
  EXPECT_EQ(WindowMessageEvent::From(&other), nullptr);
}

}  // namespace
