#pragma once
// The program's private window messages. Workers never touch widgets: they post one of these
// to the window that owns them, and the window handles it on the GUI thread in
// QObject::event(). QtCore only, so the update job and the other core workers can post too.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QtGlobal>

namespace msg {

constexpr int kWmUser = 0x0400;

// Update job -> update page.
constexpr int kInstalled = 0x0868;        // a package was installed
constexpr int kInstallStarting = 0x0869;  // an installation starts
constexpr int kRefreshList = 0x0870;      // rebuild the list after the tool's software changed
// In-place choice editor -> the list's parent: wParam = lParam = the row.
constexpr int kVersionChoiceChanged = kWmUser + 1920;
// Deletion worker -> installed page: 0 after every file, 100 when done.
constexpr int kDeleteProgress = 0x0968;
// Login worker -> login dialog: wParam = the reply's MSG_CODE.
constexpr int kLoginResult = 2664;
// Print worker -> print page: 2161 with the 1-based report number, 2162 when finished.
constexpr int kPrintProgress = 2161;
constexpr int kPrintDone = 2162;
// Page switch in the main window: wParam the group to show, lParam the group to hide.
constexpr int kPageSwitch = kWmUser + 990;

static_assert(kVersionChoiceChanged == 0x0B80);
static_assert(kPageSwitch == 0x07DE);
static_assert(kLoginResult == 0x0A68 && kPrintProgress == 0x0871 && kPrintDone == 0x0872);

}  // namespace msg

// A posted window message. All messages share one registered event type; the id is inside.
class WindowMessageEvent : public QEvent {
 public:
  WindowMessageEvent(int message, qintptr wParam, qintptr lParam)
      : QEvent(Type()), message_(message), wParam_(wParam), lParam_(lParam) {}

  int message() const { return message_; }
  qintptr wParam() const { return wParam_; }
  qintptr lParam() const { return lParam_; }

  static QEvent::Type Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  // The window message carried by an event, or nullptr for any other event.
  static const WindowMessageEvent* From(const QEvent* event) {
    return event && event->type() == Type() ? static_cast<const WindowMessageEvent*>(event)
                                            : nullptr;
  }

 private:
  int message_;
  qintptr wParam_;
  qintptr lParam_;
};

// Any thread. The target must outlive the delivery or be destroyed on its own thread (Qt then
// drops the pending message).
inline void PostWindowMessage(QObject* target, int message, qintptr wParam = 0,
                              qintptr lParam = 0) {
  if (target) QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}
