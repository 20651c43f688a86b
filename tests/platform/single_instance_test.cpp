#include "platform/single_instance.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/file.h>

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

// A start killed between making its lock file and writing its owner into it leaves an empty
// file behind: nobody holds it, so the next start takes it over at once; while a live start
// holds it (before it has written itself in), it stays refused.
TEST(SingleInstance, AnOwnerlessLockLeftByAKilledStartIsTakenOver) {
  const QString name = QStringLiteral("torvane-test-") + QUuid::createUuid().toString();
  const QString path = platform::SingleInstance::LockFilePath(name);
  QFile empty(path);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  platform::SingleInstance instance;
  ASSERT_EQ(::flock(empty.handle(), LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(instance.TryAcquire(name));

  empty.close();  // the owner is gone
  EXPECT_TRUE(instance.TryAcquire(name));
  instance.Release();
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
