/*
 * Shows a Qt message box for a flag word in the platform's MB_ style and returns the platform's ID
 * answer code. QtMessageBox::Show chooses where the box runs. On the GUI thread it builds the box
 * directly. On any other thread it queues the same work onto the application's thread and blocks
 * until the answer comes back. With no application object it answers IDOK without showing
 * anything. ShowMessage goes through the process-wide sink from platform::MessageBoxes() with the
 * program's fixed caption.
 */
#include "ui/message_box_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "text/text_keys.h"
#include "text/text_library.h"

namespace {

// Must run on the GUI thread. The high nibble of flags picks the icon and the low nibble the
// buttons. For example, a low nibble equal to MB_YESNO gives Yes then No, answering IDYES or IDNO.
int ShowOnGuiThread(const QString& text, const QString& caption, unsigned flags) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(caption.isEmpty() ? QString::fromLatin1(kMessageCaption) : caption);
  box.setText(text);
  // Any icon value not listed, zero included, shows no icon.
  switch (flags & 0xF0u) {
    case platform::MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case platform::MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case platform::MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case platform::MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }

  struct Choice {
    const char* key;
    QMessageBox::ButtonRole role;
    int result;
  };
  std::vector<Choice> choices;
  switch (flags & 0x0Fu) {
    case platform::MB_OKCANCEL:
      choices = {{text_keys::kOk, QMessageBox::AcceptRole, platform::IDOK},
                 {text_keys::kCancel, QMessageBox::RejectRole, platform::IDCANCEL}};
      break;
    case platform::MB_YESNO:
      choices = {{text_keys::kYes, QMessageBox::YesRole, platform::IDYES},
                 {text_keys::kNo, QMessageBox::NoRole, platform::IDNO}};
      break;
    // Any other button value, MB_OK among them, shows OK alone.
    default:
      choices = {{text_keys::kOk, QMessageBox::AcceptRole, platform::IDOK}};
      break;
  }
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const Choice& choice : choices) {
    QPushButton* button = box.addButton(Tx(choice.key), choice.role);
    buttons.emplace_back(button, choice.result);
  }
  // The first choice (OK or Yes) answers Enter; the cast holds because addButton returned a
  // QPushButton.
  box.setDefaultButton(static_cast<QPushButton*>(buttons.front().first));
  // Closing the box with Escape or its frame answers like the last button (Cancel, No, OK).
  box.setEscapeButton(buttons.back().first);
  box.exec();
  // The clicked button is matched back to its result; if none matches, the last button's result is
  // returned.
  for (const auto& [button, result] : buttons) {
    if (box.clickedButton() == button) return result;
  }
  return buttons.back().second;
}

}  // namespace

int QtMessageBox::Show(const QString& text, const QString& caption, unsigned flags) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return platform::IDOK;
  // This check is required: a blocking queued call made from the GUI thread itself would wait on
  // its own event loop and never return.
  if (QThread::currentThread() == app->thread()) return ShowOnGuiThread(text, caption, flags);
  int result = platform::IDOK;
  // Capturing text, caption and result by reference is sound because this thread waits until the
  // lambda has run.
  QMetaObject::invokeMethod(
      app, [&] { result = ShowOnGuiThread(text, caption, flags); },
      Qt::BlockingQueuedConnection);
  return result;
}

int ShowMessage(const QString& text, unsigned flags) {
  return platform::MessageBoxes().Show(text, QString::fromLatin1(kMessageCaption), flags);
}
