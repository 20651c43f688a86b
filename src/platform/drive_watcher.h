#pragma once
// Notices drives coming and going without polling: the kernel flags /proc/self/mountinfo
// (POLLPRI) whenever the mount table changes, and inotify reports changes of cards.cfg and of
// the folders it lists (a simulated card comes and goes with its folder). A fake mount table
// that is a plain file is watched with inotify as well.
//
// Events reach the owner on the watcher's own thread; an owner with windows posts them on to
// its thread. The owner then runs its drive scan, as on the Windows device-change message.
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "platform/drives.h"

namespace platform {

class IDriveEvents {
 public:
  virtual ~IDriveEvents() = default;
  virtual void OnDriveArrival(const RemovableDrive& drive) = 0;
  virtual void OnDriveRemoval(const RemovableDrive& drive) = 0;
};

class DriveWatcher {
 public:
  // table: nullptr watches the process-wide table.
  explicit DriveWatcher(IDriveEvents& owner, std::shared_ptr<DriveTable> table = nullptr);
  ~DriveWatcher();
  DriveWatcher(const DriveWatcher&) = delete;
  DriveWatcher& operator=(const DriveWatcher&) = delete;

  // Takes the current drives as the starting point and starts the thread. False when neither
  // the mount table nor the cards file can be watched.
  bool Start();
  void Stop();

  // Mount-table or cards-file changes handled so far (tests wait on it).
  int Changes() const { return changes_.load(); }

 private:
  void Run();
  void Check();
  // Watches, for every card cards.cfg lists (present or not), the nearest folder above it.
  void WatchCardFolders();

  IDriveEvents& owner_;
  std::shared_ptr<DriveTable> table_;
  std::vector<RemovableDrive> known_;
  std::thread thread_;
  int mountFd_ = -1;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  int cardsWatch_ = -1;
  int tableWatch_ = -1;
  QString cardsName_;
  QString tableName_;
  std::map<int, std::set<QString>> cardParents_;  // watch -> names on the way to listed cards
  std::atomic<int> changes_{0};
};

}  // namespace platform
