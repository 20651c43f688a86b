// The drive watcher against a mount table that changes, and against a real mount where the
// machine allows one.
#include "platform/drive_watcher.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_drives.h"

namespace {

using namespace std::chrono_literals;
using drivetest::FakeDrives;

// Records the events; tests wait for them with a generous deadline (they arrive in
// milliseconds; nothing here waits a fixed time).
class Recorder : public platform::IDriveEvents {
 public:
  // Events are recorded as '+' or '-', the drive letter, a space and the folder, e.g. "+D "
  // followed by the stick folder.
  void OnDriveArrival(const platform::RemovableDrive& drive) override { Add('+', drive); }
  void OnDriveRemoval(const platform::RemovableDrive& drive) override { Add('-', drive); }

  // The events seen so far once there are at least count of them.
  std::vector<QString> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for with a predicate gives up after 20 seconds even with too few events, so a missing
    // event shows as a short vector in the comparison instead of a hang.
    changed_.wait_for(lock, 20s, [&] { return events_.size() >= count; });
    // The vector is copied while the lock is still held, so the caller gets a consistent snapshot.
    return events_;
  }

 private:
  void Add(char kind, const platform::RemovableDrive& drive) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(QString(kind) + drive.letter + ' ' + drive.folder);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QString> events_;
};

// Polls the watcher's change counter every 5 ms for up to 20 seconds; used where a change yields
// no event, so the recorder has nothing to wait on.
bool WaitForChanges(const platform::DriveWatcher& watcher, int count) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (watcher.Changes() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(DriveWatcherTest, MountTableChanges) {
  FakeDrives fake;
  fake.AddDisk(drivetest::kUsbDisk, "sdb", "8:17", true);
  fake.AddDisk(drivetest::kSataDisk, "sda", "8:1", true);
  const QString stick = fake.Folder("media/STICK");
  auto table = std::make_shared<platform::DriveTable>(fake.Sources());
  Recorder recorder;
  platform::DriveWatcher watcher(recorder, table);
  ASSERT_TRUE(watcher.Start());

  // 8:17 was registered as a USB partition, so this mount is an arrival and gets letter D.
  fake.WriteMountTable({"8:17 " + stick + " vfat /dev/sdb1"});
  EXPECT_EQ(recorder.WaitFor(1), std::vector<QString>{"+D " + stick});
  EXPECT_TRUE(table->IsRemovable('D'));

  // A fixed disk coming and going is no event.
  fake.WriteMountTable({"8:17 " + stick + " vfat /dev/sdb1", "8:1 /data ext4 /dev/sda1"});
  // The fixed disk gives no event, so waiting on the change count makes sure the watcher saw this
  // table before everything is unmounted.
  ASSERT_TRUE(WaitForChanges(watcher, 2));
  fake.WriteMountTable({});
  const std::vector<QString> events = recorder.WaitFor(2);
  EXPECT_EQ(events, (std::vector<QString>{"+D " + stick, "-D " + stick}));
  EXPECT_FALSE(table->IsRemovable('D'));
  watcher.Stop();
}

TEST(DriveWatcherTest, CardsFileChanges) {
  FakeDrives fake;
  const QString card = fake.Folder("cards/one");
  auto table = std::make_shared<platform::DriveTable>(fake.Sources());
  Recorder recorder;
  platform::DriveWatcher watcher(recorder, table);
  ASSERT_TRUE(watcher.Start());

  // Cards are listed as Letter=folder under [Cards]; encodeName gives the folder name as file
  // bytes.
  fake.WriteCards("[Cards]\nH=" + QFile::encodeName(card) + "\n");
  EXPECT_EQ(recorder.WaitFor(1), std::vector<QString>{"+H " + card});
  fake.WriteCards("[Cards]\n");
  EXPECT_EQ(recorder.WaitFor(2), (std::vector<QString>{"+H " + card, "-H " + card}));
}

// A simulated card comes and goes with its folder, as a drive with its medium: the watcher
// follows the listed folders, not only cards.cfg.
TEST(DriveWatcherTest, CardFoldersComingAndGoing) {
  FakeDrives fake;
  const QString one = fake.Folder("cards/one");
  const QString two = fake.Path("elsewhere/deeper/two");  // listed, not there yet
  const QString three = fake.Folder("third/three");
  fake.WriteCards("[Cards]\nH=" + QFile::encodeName(one) + "\nI=" + QFile::encodeName(two) +
                  "\nJ=" + QFile::encodeName(three) + "\n");
  auto table = std::make_shared<platform::DriveTable>(fake.Sources());
  Recorder recorder;
  platform::DriveWatcher watcher(recorder, table);
  ASSERT_TRUE(watcher.Start());
  // H's folder exists before Start, so it is present from the beginning and its deletion below is
  // a removal.
  ASSERT_TRUE(table->IsRemovable('H'));

  std::vector<QString> expected;
  const struct {
    const char* what;
    std::function<bool()> act;
    QString event;
  } steps[] = {
      {"folder deleted", [&] { return QDir(one).removeRecursively(); }, "-H " + one},
      {"folder made, its parent too", [&] { return QDir().mkpath(two); }, "+I " + two},
      {"folder renamed away", [&] { return QDir().rename(two, two + ".pulled"); }, "-I " + two},
      {"folder back", [&] { return QDir().mkpath(one); }, "+H " + one},
      {"parent folder deleted", [&] { return QDir(fake.Path("third")).removeRecursively(); }, "-J " + three},
  };
  // Each step waits for one more event and compares the whole history, so an extra or out-of-order
  // event fails at the step it follows.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.act());
    expected.push_back(step.event);
    EXPECT_EQ(recorder.WaitFor(expected.size()), expected);
  }
  EXPECT_TRUE(table->IsRemovable('H'));
  EXPECT_FALSE(table->IsRemovable('I'));
  EXPECT_FALSE(table->IsRemovable('J'));
}

TEST(DriveWatcherTest, DrivesPresentAtStartAreNoEvents) {
  FakeDrives fake;
  const QString card = fake.Folder("cards/one");
  fake.WriteCards("[Cards]\nE=" + QFile::encodeName(card) + "\n");
  auto table = std::make_shared<platform::DriveTable>(fake.Sources());
  Recorder recorder;
  {
    platform::DriveWatcher watcher(recorder, table);
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(table->IsRemovable('E'));
    // The set of cards is unchanged though the file's content differs, so a change is counted but
    // no event is expected.
    fake.WriteCards("[Cards]\nE=" + QFile::encodeName(card) + "\n; touched\n");
    ASSERT_TRUE(WaitForChanges(watcher, 1));
  }  // the destructor stops the thread
  // WaitFor(0) returns at once; it must be empty because E was already present when the watcher
  // started.
  EXPECT_TRUE(recorder.WaitFor(0).empty());
}

TEST(DriveWatcherTest, RealMountWakesTheWatcher) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString point = dir.path() + "/point";
  ASSERT_TRUE(QDir().mkpath(point));
  platform::DriveSources sources;
  sources.cardsFile = dir.path() + "/cards.cfg";
  auto table = std::make_shared<platform::DriveTable>(sources);
  Recorder recorder;
  platform::DriveWatcher watcher(recorder, table);
  ASSERT_TRUE(watcher.Start());

  const QByteArray target = QFile::encodeName(point);
  // Mounting needs privileges; without them the test is skipped. The watcher was started first so
  // the mount arrives as a change.
  if (::mount("torvane-test", target.constData(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "this machine does not allow mounting (" << std::strerror(errno) << ")";
  }
  // The mount must count as one change and the unmount as a second.
  const bool woke = WaitForChanges(watcher, 1);
  ::umount(target.constData());
  EXPECT_TRUE(woke) << "no POLLPRI from /proc/self/mountinfo";
  EXPECT_TRUE(WaitForChanges(watcher, 2));
  // A RAM-backed file system is never a removable drive.
  EXPECT_TRUE(recorder.WaitFor(0).empty());
}

}  // namespace
