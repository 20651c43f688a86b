/*
 * RunModal calls the runner kept in one function-local static when it is set, else dialog.exec().
 */
#include "ui/modal.h"

#include <QDialog>

namespace {
ModalRunner& Runner() {
  static ModalRunner runner;
  return runner;
}
}  // namespace

int RunModal(QDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.exec();
}

void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }
