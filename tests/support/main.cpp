// Test entry point. A Qt application object exists for the whole run so that threads, timers
// and queued calls work; UI test programs provide a strong MakeTestApplication that makes a
// QApplication on the offscreen platform.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

__attribute__((weak)) std::unique_ptr<QCoreApplication> MakeTestApplication(int& argc,
                                                                              char** argv) {
  return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto app = MakeTestApplication(argc, argv);
  return RUN_ALL_TESTS();
}
