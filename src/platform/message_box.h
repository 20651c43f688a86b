#pragma once
// Every message box of the program goes through this interface: the desktop client shows real
// boxes, torvane-cli prints, tests script the answers.
#include <QString>

namespace platform {

enum MessageBoxFlags : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual int Show(const QString& text, const QString& caption, unsigned flags) = 0;
};

// Process-wide sink; without one set, boxes are written to standard error and answer IDOK.
IMessageBox& MessageBoxes();
void SetMessageBoxes(IMessageBox* sink);  // caller keeps ownership; nullptr restores default

}  // namespace platform
