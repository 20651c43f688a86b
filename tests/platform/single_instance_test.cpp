#include "platform/single_instance.h"

#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/child_process.h"

namespace {

constexpr int kChildAcquired = 10;
constexpr int kChildRefused = 11;

// Runs only as the child of the test below: tries the lock and reports by exit code.
TEST(SingleInstanceChild, TryAcquire) {
  const QString name = test_support::ChildValue("LOCK");
  if (name.isEmpty()) GTEST_SKIP() << "runs only as a child process";
  platform::SingleInstance instance;
  std::_Exit(instance.TryAcquire(name) ? kChildAcquired : kChildRefused);
}

QProcessEnvironment ChildEnv(const QString& name) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("TORVANE_CHILD_LOCK"), name);
  return env;
}

TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstReleases) {
  const QString name = QStringLiteral("torvane-test-") + QUuid::createUuid().toString();
  platform::SingleInstance first;
  ASSERT_TRUE(first.TryAcquire(name));
  EXPECT_TRUE(first.Held());

  auto child = test_support::RunTestInChild(QStringLiteral("SingleInstanceChild.TryAcquire"),
                                            ChildEnv(name));
  EXPECT_EQ(child.exitCode, kChildRefused) << child.output.constData();

  first.Release();
  EXPECT_FALSE(first.Held());
  child = test_support::RunTestInChild(QStringLiteral("SingleInstanceChild.TryAcquire"),
                                       ChildEnv(name));
  EXPECT_EQ(child.exitCode, kChildAcquired) << child.output.constData();
  // The child ended without unlocking: a dead owner's lock is taken over.
  EXPECT_TRUE(first.TryAcquire(name));
  first.Release();
  EXPECT_FALSE(QFileInfo::exists(platform::SingleInstance::LockFilePath(name)));
}

TEST(SingleInstance, NamesAreIndependent) {
  const QString base = QStringLiteral("torvane-test-") + QUuid::createUuid().toString();
  platform::SingleInstance a, b;
  EXPECT_TRUE(a.TryAcquire(base + QStringLiteral("/one")));
  EXPECT_TRUE(b.TryAcquire(base + QStringLiteral("/two")));
  EXPECT_NE(platform::SingleInstance::LockFilePath(base + QStringLiteral("/one")),
            platform::SingleInstance::LockFilePath(base + QStringLiteral("/two")));
}

}  // namespace
