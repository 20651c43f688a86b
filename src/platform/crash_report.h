#pragma once
// The crash report of an update run. When a run starts, the update page installs a handler for
// the fatal signals; if the process then crashes, the handler writes a short report (signal,
// faulting address, thread, stack) to one fixed file, always created anew, and ends the
// process at once with exit status 128 + signal, so no core dump is written and no crash
// dialog of the desktop appears.
#include <QString>

namespace platform {

// "C:\Test.dmp" when drive C: is mapped, else "Test.dmp" in the program folder (native path).
QString CrashReportPath();

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. May be called at every
// run start; the report path is taken anew each time.
void InstallCrashReportWriter();

}  // namespace platform
