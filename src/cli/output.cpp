// Output of torvane-cli: plain lines, tables, JSON and the live progress line. Lines may come
// from the update job's threads, so every write goes through one lock.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/message_box.h"

namespace cli {
namespace {

// One lock serialises every write in this file, so a result line, an error and the live line never
// mix mid-line when several threads print.
std::mutex g_outputMutex;
bool g_liveShown = false;  // a live line is on the terminal (guarded by g_outputMutex)
FILE* g_out = stdout;      // the commands' results; see SeparateOutput
int g_outFd = STDOUT_FILENO;

void WriteUtf8(FILE* stream, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
}

// The caller must hold g_outputMutex. A carriage return and the erase-to-end-of-line sequence wipe
// the live line, so the next text starts at column one.
void ClearLiveLocked() {
  if (!g_liveShown) return;
  std::fputs("\r\033[K", g_out);
  std::fflush(g_out);
  g_liveShown = false;
}

// Message boxes of the core (catalogue, download base, installer) as lines on stderr.
class ConsoleMessageBox final : public platform::IMessageBox {
 public:
  int Show(const QString& text, const QString&, unsigned flags) override {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    PrintError(line);
    // Nobody can answer at the console, so each question gets its refusing answer: Yes/No returns
    // No, OK/Cancel returns Cancel, and anything else returns OK.
    if (flags & platform::MB_YESNO) return platform::IDNO;
    if (flags & platform::MB_OKCANCEL) return platform::IDCANCEL;
    return platform::IDOK;
  }
};

}  // namespace

// Keeps the real standard output on a new descriptor for results. Descriptor 1 is then pointed at
// stderr, so anything else printed to stdout lands on stderr. Pending stdout text is flushed first
// so it still reaches the original destination. On any failure both streams stay as they were.
void SeparateOutput() {
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0) return;
  FILE* out = fdopen(fd, "w");
  if (!out) {
    close(fd);
    return;
  }
  std::fflush(stdout);
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fclose(out);
    return;
  }
  g_out = out;
  g_outFd = fd;
}

void PrintLine(const QString& text) {
  std::lock_guard lock(g_outputMutex);
  ClearLiveLocked();
  WriteUtf8(g_out, text);
  std::fputc('\n', g_out);
  std::fflush(g_out);
}

void PrintError(const QString& text) {
  std::lock_guard lock(g_outputMutex);
  ClearLiveLocked();
  // Results are flushed before the error is written, so both keep their order when they share a
  // terminal.
  std::fflush(g_out);
  WriteUtf8(stderr, QStringLiteral("torvane-cli: ") + text);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool StdoutIsTerminal() { return isatty(g_outFd) == 1; }
bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void PrintLive(const QString& text) {
  // This is decided once, on the first call. SeparateOutput only affects it if it ran before that
  // call.
  static const bool terminal = StdoutIsTerminal();
  if (!terminal) return;
  std::lock_guard lock(g_outputMutex);
  static QString shown;
  // Repeating the shown text writes nothing, and empty text is ignored when nothing is shown.
  // Otherwise empty text erases the line and leaves nothing shown.
  if (g_liveShown && text == shown) return;
  if (!g_liveShown && text.isEmpty()) return;
  std::fputs("\r\033[K", g_out);
  WriteUtf8(g_out, text);
  std::fflush(g_out);
  shown = text;
  g_liveShown = !text.isEmpty();
}

void ClearLive() {
  std::lock_guard lock(g_outputMutex);
  ClearLiveLocked();
}

// Each column is as wide as its widest cell among the headings and rows. Cells beyond the headings
// are dropped and missing cells print blank. All but the last column get two spaces of padding, so
// headings {"Name","Size"} and row {"abc","10"} print "Name  Size" and "abc   10". Each line is
// printed separately, so another thread's line can fall between rows.
void PrintTable(const QStringList& headings, const std::vector<QStringList>& rows) {
  std::vector<qsizetype> widths(static_cast<size_t>(headings.size()), 0);
  auto measure = [&widths](const QStringList& cells) {
    for (qsizetype i = 0; i < cells.size() && i < static_cast<qsizetype>(widths.size()); ++i)
      widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], cells[i].size());
  };
  measure(headings);
  for (const QStringList& row : rows) measure(row);
  auto line = [&widths](const QStringList& cells) {
    QString text;
    for (size_t i = 0; i < widths.size(); ++i) {
      const QString cell = static_cast<qsizetype>(i) < cells.size() ? cells[static_cast<qsizetype>(i)] : QString();
      text += i + 1 < widths.size() ? cell.leftJustified(widths[i] + 2) : cell;
    }
    return text;
  };
  PrintLine(line(headings));
  for (const QStringList& row : rows) PrintLine(line(row));
}

void PrintJson(const QJsonValue& value) {
  QJsonDocument document;
  if (value.isArray()) document.setArray(value.toArray());
  else document.setObject(value.toObject());
  PrintLine(QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed());
}

void InstallMessageSink() {
  static ConsoleMessageBox sink;
  platform::SetMessageBoxes(&sink);
}

}  // namespace cli
