#pragma once
// The desktop client's message boxes: real Qt boxes in the program's look, with the button
// texts from the text library. Installed once at start-up as the process-wide sink.
#include <QString>

#include "platform/message_box.h"

// The caption of the program's message boxes.
inline constexpr const char* kMessageCaption = "Torvane";

class QtMessageBox final : public platform::IMessageBox {
 public:
  // Any thread: a box asked for off the GUI thread is shown on it, and the caller waits for
  // the answer. An empty caption becomes "Torvane".
  int Show(const QString& text, const QString& caption, unsigned flags) override;
};

// Shorthand for the windows: a box with the caption "Torvane" through the process-wide sink.
int ShowMessage(const QString& text, unsigned flags = platform::MB_OK);
