#pragma once
// The start-up spine shared by torvane and torvane-cli: single instance, program folder as the
// current directory, language settings, download mirror, the Update working folder; and the
// matching shutdown. The desktop client adds its windows (fonts, self-update, login) on top.
#include <QString>

#include <memory>

namespace platform {
class SingleInstance;
}

struct StartupOptions {
  QString home;                 // program folder; empty: the folder of the program file
  bool singleInstance = true;   // take the single-instance lock
};

enum class StartupResult {
  Ready,           // prepared; call Shutdown (or let the session go) at the end
  AlreadyRunning,  // another instance holds the lock: end at once, silently
  FolderMissing,   // the program folder does not exist or cannot be entered: nothing touched
};

// Name of the single-instance lock for a program folder. Each installed program folder is its
// own instance, so copies in different folders (and tests on temporary folders) do not meet.
QString SingleInstanceName(const QString& programFolder);

class ProgramSession {
 public:
  ProgramSession();
  ~ProgramSession();  // Shutdown()
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  StartupResult Start(const StartupOptions& options);
  void Shutdown();  // releases the single-instance lock; safe to call twice

 private:
  std::unique_ptr<platform::SingleInstance> instance_;
};

// The folder a program started with `home` (may be empty) uses: absolute, clean, no trailing
// separator.
QString ResolveProgramFolder(const QString& home);

// What both clients say when the program folder they were given is missing. Fixed text: the
// text library lives in that folder.
QString ProgramFolderMissingText(const QString& home);
