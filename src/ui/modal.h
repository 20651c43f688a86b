#pragma once
// Every modal dialog of the client runs through RunModal, so tests can drive a nested dialog
// (open it, type, click) instead of blocking in its event loop.
#include <functional>

class QDialog;

using ModalRunner = std::function<int(QDialog& dialog)>;

// dialog.exec(), or the runner set for tests. Returns the dialog's result.
int RunModal(QDialog& dialog);
// nullptr (an empty function) puts exec() back.
void SetModalRunner(ModalRunner runner);
