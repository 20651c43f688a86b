/*
 * Runs one test of this same binary in a child with the extra environment added, merging its
 * output and killing it as crashed after 60 seconds; ChildValue reads back the TORVANE_CHILD_
 * variables the parent set.
 */
#include "support/child_process.h"

#include <QCoreApplication>
#include <QProcess>

namespace test_support {

ChildResult RunTestInChild(const QString& test, const QProcessEnvironment& extra) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(extra);
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test});
  ChildResult result;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    result.crashed = true;
  }
  result.output = process.readAll();
  result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
  result.exitCode = process.exitCode();
  return result;
}

QString ChildValue(const char* name) {
  return qEnvironmentVariable((QByteArray("TORVANE_CHILD_") + name).constData());
}

}  // namespace test_support
