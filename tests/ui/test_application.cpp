// UI tests run on Qt's offscreen platform with the program's own look.
#include <QApplication>
#include <QtGlobal>

#include <memory>

#include <gtest/gtest.h>

#include "text/language.h"
#include "ui/controls/skin.h"
#include "ui/layout_direction.h"
#include "ui/test_language.h"

namespace {

// A test that switched the direction (a right-to-left language) leaves the next one as it found
// it: the direction of the test language.
class DirectionReset final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    ui::ApplyLanguageDirection(LanguageForIndex(ui_test::TestLanguageIndex()));
  }
};

}  // namespace

std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = std::make_unique<QApplication>(argc, argv);
  skin::ApplyApplicationLook();
  ::testing::UnitTest::GetInstance()->listeners().Append(new DirectionReset);
  return app;
}
