#pragma once
// Runs this test program again as a child process that executes one test, with extra
// environment variables; the child test finds them with ChildValue(). For behaviour that
// only a second process shows (single instance).
#include <QProcessEnvironment>
#include <QString>

namespace test_support {

struct ChildResult {
  int exitCode = -1;
  bool crashed = false;
  QByteArray output;  // standard output and standard error together
};

// `test` is a gtest filter naming one test, e.g. "SingleInstanceChild.Acquire".
ChildResult RunTestInChild(const QString& test, const QProcessEnvironment& extra);

// The value of TORVANE_CHILD_<name> in this process; empty when not running as a child.
QString ChildValue(const char* name);

}  // namespace test_support
