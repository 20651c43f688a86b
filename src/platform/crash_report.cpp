/*
 * Prepares a crash reporter for the fatal signals in kSignals. Each call to
 * InstallCrashReportWriter copies the encoded report path into the fixed buffer g_path. Only the
 * first call also warms up backtrace, sets an alternate signal stack and registers OnFatalSignal,
 * so later calls just move the report. The handler writes its report with WriteText and
 * WriteNumber, which need no heap, adds the stack through backtrace_symbols_fd, then ends the
 * process.
 */
#include "platform/crash_report.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/paths.h"
#include "platform/program_folder.h"
#include "version/client_version.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler touches is prepared beforehand: it may only use async-signal-safe
// calls (open, write, close, _exit) and these buffers.
char g_path[4096];
std::atomic<bool> g_installed{false};
std::mutex g_installMutex;

// Loops because write may take only part of the text. On an error or a zero-byte write, the rest
// is dropped silently.
void WriteText(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Fills digits from the end, least significant digit first. For 255 in base 16 it writes 'f', then
// 'f', and prints "ff"; the do-while still prints "0" for zero.
void WriteNumber(int fd, unsigned long long value, int base) {
  char digits[32];
  int i = sizeof(digits) - 1;
  digits[i] = '\0';
  do {
    const int d = static_cast<int>(value % static_cast<unsigned>(base));
    digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= static_cast<unsigned>(base);
  } while (value != 0 && i > 0);
  WriteText(fd, digits + i);
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// SA_RESETHAND restores the default action before this runs, so a fault inside the handler ends
// the process the default way. For SIGSEGV (11) the exit status is 139.
extern "C" void OnFatalSignal(int signal, siginfo_t* info, void*) {
  const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteText(fd, "Torvane ");
    WriteText(fd, ClientVersionText());
    WriteText(fd, " crash report\n");
    WriteText(fd, "signal: ");
    WriteNumber(fd, static_cast<unsigned>(signal), 10);
    WriteText(fd, " (");
    WriteText(fd, SignalName(signal));
    WriteText(fd, ")\ncode: ");
    WriteNumber(fd, info ? static_cast<unsigned>(info->si_code) : 0u, 10);
    WriteText(fd, "\naddress: 0x");
    WriteNumber(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0ull, 16);
    WriteText(fd, "\nprocess: ");
    WriteNumber(fd, static_cast<unsigned>(::getpid()), 10);
    WriteText(fd, "\nthread: ");
    WriteNumber(fd, static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
    WriteText(fd, "\nstack:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  ::_exit(128 + signal);
}

QString ReportPathNow() {
  const QString onC = NativePath(QStringLiteral("C:\\Test.dmp"));
  if (!onC.isEmpty()) return onC;
  return QDir(ProgramFolder()).absoluteFilePath(QStringLiteral("Test.dmp"));
}

}  // namespace

QString CrashReportPath() { return ReportPathNow(); }

void InstallCrashReportWriter() {
  std::lock_guard lock(g_installMutex);
  const QByteArray path = QFile::encodeName(ReportPathNow());
  // Paths longer than 4095 bytes are cut, so the terminating NUL always fits.
  const size_t length = std::min(static_cast<size_t>(path.size()), sizeof(g_path) - 1);
  std::memcpy(g_path, path.constData(), length);
  g_path[length] = '\0';

  // Checked after the copy, so a repeat call only changes where the report goes.
  if (g_installed.load()) return;
  // backtrace() loads its unwinder on first use; do that here, not inside the handler.
  void* warmUp[2];
  ::backtrace(warmUp, 2);

  // A stack of its own for this thread, so that a stack overflow can still be reported.
  static char* altStack = new char[kAltStackSize];
  stack_t stack{};
  stack.ss_sp = altStack;
  stack.ss_size = kAltStackSize;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_ONSTACK runs the handler on the alternate stack set above. sigaltstack applies only to the
  // calling thread.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
  g_installed = true;
}

}  // namespace platform
