// The client's real message boxes: caption, icon, button texts from the text library, the
// answer of the button pressed, and boxes asked for by a worker thread.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "text/text_keys.h"
#include "ui/message_box_qt.h"
#include "desktop_fixture.h"

using namespace desktop_test;

namespace {

class MessageBoxTest : public DesktopTest {
 protected:
  // Presses the button captioned `key` on the box that will open, and remembers the box.
  void PressWhenShown(const char* key) {
    // The press is queued on the event loop, so it runs once the box's own loop is running and the
    // box can be found.
    QTimer::singleShot(0, [this, key] { Press(key); });
  }
  void Press(const char* key) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      // The box may not be the active modal widget yet, for example while a worker thread's
      // request is still on its way, so the press tries again every 5 ms until the box appears.
      QTimer::singleShot(5, [this, key] { Press(key); });
      return;
    }
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton* button : box->buttons()) {
      captions << button->text();
      // Buttons are matched by their text from the text library, so the button texts themselves
      // are checked as well.
      if (button->text() == Tx(key)) pressed = button;
    }
    // A failed ASSERT returns from Press without clicking.
    ASSERT_NE(pressed, nullptr);
    pressed->click();
  }

  QtMessageBox real;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList captions;
  QAbstractButton* pressed = nullptr;
};

TEST_F(MessageBoxTest, AnswersWithTheButtonPressed) {
  struct Case {
    unsigned flags;
    const char* press;
    int answer;
    QStringList buttons;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {platform::MB_OK, text_keys::kOk, platform::IDOK, {Tx(text_keys::kOk)}, QMessageBox::NoIcon},
      {platform::MB_OKCANCEL | platform::MB_ICONQUESTION, text_keys::kCancel, platform::IDCANCEL,
       {Tx(text_keys::kOk), Tx(text_keys::kCancel)}, QMessageBox::Question},
      {platform::MB_YESNO | platform::MB_ICONWARNING, text_keys::kNo, platform::IDNO,
       {Tx(text_keys::kYes), Tx(text_keys::kNo)}, QMessageBox::Warning},
      {platform::MB_YESNO | platform::MB_ICONWARNING, text_keys::kYes, platform::IDYES,
       {Tx(text_keys::kYes), Tx(text_keys::kNo)}, QMessageBox::Warning},
      {platform::MB_OK | platform::MB_ICONINFORMATION, text_keys::kOk, platform::IDOK,
       {Tx(text_keys::kOk)}, QMessageBox::Information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    captions.clear();
    pressed = nullptr;
    PressWhenShown(c.press);
    // An empty caption is passed, so the "Torvane" checked next is the caption the box supplies
    // itself.
    EXPECT_EQ(real.Show("An update is in progress.", QString(), c.flags), c.answer);
    EXPECT_EQ(caption, "Torvane");
    EXPECT_EQ(text, "An update is in progress.");
    EXPECT_EQ(icon, c.icon);
    // Both lists are sorted first because the order of the buttons is not part of what is checked.
    QStringList sorted = captions, expected = c.buttons;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected);
  }
}

TEST_F(MessageBoxTest, AWorkerThreadsBoxIsShownOnTheGuiThread) {
  int answer = 0;
  std::atomic<bool> done{false};
  // Show is called off the GUI thread and blocks the worker until a button is pressed; the press
  // queued below runs on the GUI thread.
  std::thread worker([&] {
    answer = real.Show("From a worker", "Torvane", platform::MB_YESNO);
    done = true;
  });
  PressWhenShown(text_keys::kNo);
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
  // Joining the worker makes its write to answer visible before it is read.
  worker.join();
  EXPECT_EQ(answer, platform::IDNO);
  EXPECT_EQ(text, "From a worker");
}

}  // namespace
