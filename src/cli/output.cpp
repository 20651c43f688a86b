#include <cstdio>

#include "cli/commands.h"

namespace cli {

void PrintLine(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintError(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fprintf(stderr, "torvane-cli: %s\n", utf8.constData());
}

}  // namespace cli
