#pragma once
// Shell open: run a program, or open a document with the desktop's handler. Behind an
// interface so tests record the hand-overs instead of starting programs.
#include <QString>

namespace platform {

enum ShowCommand : int { SW_HIDE = 0, SW_SHOWNORMAL = 1 };

class IShell {
 public:
  virtual ~IShell() = default;
  // verb "open" (or empty); file is a Windows-form or native path, relative names resolve in
  // the current folder; parameters are split like a command line; directory empty keeps the
  // current one. True when the program or handler was started.
  virtual bool Execute(const QString& verb, const QString& file, const QString& parameters,
                       const QString& directory, int show) = 0;
};

IShell& Shell();
void SetShell(IShell* shell);  // caller keeps ownership; nullptr restores the system's

// Shorthand for Shell().Execute(...).
bool ShellExecute(const QString& verb, const QString& file, const QString& parameters,
                  const QString& directory, int show);

}  // namespace platform
