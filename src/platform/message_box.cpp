/*
 * Holds the process-wide message box sink as an atomic pointer, falling back to a static box that
 * prints "caption: text" to standard error and always answers IDOK.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

class StderrMessageBox final : public IMessageBox {
 public:
  int Show(const QString& text, const QString& caption, unsigned) override {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    return IDOK;
  }
};

StderrMessageBox g_default;
std::atomic<IMessageBox*> g_sink{nullptr};

}  // namespace

IMessageBox& MessageBoxes() {
  IMessageBox* sink = g_sink.load();
  return sink ? *sink : g_default;
}

void SetMessageBoxes(IMessageBox* sink) { g_sink.store(sink); }

}  // namespace platform
