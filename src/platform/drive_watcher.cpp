#include "platform/drive_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr uint32_t kFileChangeMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

// One mask for every watch: a folder watched for several reasons keeps one mask.
constexpr uint32_t kWatchMask = kFileChangeMask | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int WatchFolderOf(int inotifyFd, const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  return inotify_add_watch(inotifyFd, QFile::encodeName(folder).constData(), kWatchMask);
}

// An event of a listed card's folder, seen from its parent; the parent itself going takes the
// card with it.
bool IsCardFolderEvent(const std::map<int, std::set<QString>>& parents, const inotify_event& event) {
  const auto parent = parents.find(event.wd);
  if (parent == parents.end()) return false;
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return true;
  return event.len && parent->second.count(QFile::decodeName(event.name));
}

bool Contains(const std::vector<RemovableDrive>& drives, const RemovableDrive& drive) {
  return std::find(drives.begin(), drives.end(), drive) != drives.end();
}

}  // namespace

DriveWatcher::DriveWatcher(IDriveEvents& owner, std::shared_ptr<DriveTable> table)
    : owner_(owner), table_(table ? std::move(table) : Drives()) {}

DriveWatcher::~DriveWatcher() { Stop(); }

bool DriveWatcher::Start() {
  if (thread_.joinable()) return true;

  const QString mountInfo = table_->Sources().mountInfo;
  const QString cardsFile = table_->CardsFilePath();
  cardsName_ = QFileInfo(cardsFile).fileName();
  tableName_ = QFileInfo(mountInfo).fileName();

  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ >= 0) {
    cardsWatch_ = WatchFolderOf(inotifyFd_, cardsFile);
    WatchCardFolders();
  }
  if (mountInfo.startsWith(QLatin1String("/proc/"))) {
    // The kernel raises POLLPRI on this file at every mount and unmount.
    mountFd_ = ::open(QFile::encodeName(mountInfo).constData(), O_RDONLY | O_CLOEXEC);
  } else if (inotifyFd_ >= 0) {
    tableWatch_ = WatchFolderOf(inotifyFd_, mountInfo);
  }
  if (mountFd_ < 0 && cardsWatch_ < 0 && tableWatch_ < 0) {
    Stop();
    return false;
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    Stop();
    return false;
  }
  known_ = table_->Refresh();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DriveWatcher::Stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  for (int* fd : {&mountFd_, &inotifyFd_, &stopFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  cardsWatch_ = tableWatch_ = -1;
  cardParents_.clear();
}

void DriveWatcher::WatchCardFolders() {
  if (inotifyFd_ < 0) return;
  for (const auto& entry : cardParents_) {
    if (entry.first != cardsWatch_ && entry.first != tableWatch_) {
      inotify_rm_watch(inotifyFd_, entry.first);
    }
  }
  cardParents_.clear();
  // Where each listed folder's coming or going shows: its nearest existing ancestor, with the
  // name of the next folder on the way down.
  const auto watchPoints = [this] {
    std::set<std::pair<QString, QString>> points;
    for (const auto& [letter, folder] : ReadSimulatedCards(table_->CardsFilePath())) {
      QString child = QDir::cleanPath(folder);
      QString parent = QFileInfo(child).absolutePath();
      while (!QFileInfo(parent).isDir() && parent != QFileInfo(parent).absolutePath()) {
        child = parent;
        parent = QFileInfo(parent).absolutePath();
      }
      points.insert({parent, QFileInfo(child).fileName()});
    }
    return points;
  };
  // Again until nothing was made while the watches were set, so no arrival slips through.
  std::set<std::pair<QString, QString>> points = watchPoints();
  for (int round = 0; round < 8; ++round) {
    for (const auto& [folder, name] : points) {
      const int watch = inotify_add_watch(inotifyFd_, QFile::encodeName(folder).constData(), kWatchMask);
      if (watch >= 0) cardParents_[watch].insert(name);
    }
    std::set<std::pair<QString, QString>> again = watchPoints();
    if (again == points) break;
    points = std::move(again);
  }
}

void DriveWatcher::Run() {
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {stopFd_, POLLIN, 0};
    const int inotifyIndex = inotifyFd_ >= 0 ? static_cast<int>(count) : -1;
    if (inotifyFd_ >= 0) fds[count++] = {inotifyFd_, POLLIN, 0};
    const int mountIndex = mountFd_ >= 0 ? static_cast<int>(count) : -1;
    if (mountFd_ >= 0) fds[count++] = {mountFd_, POLLPRI, 0};

    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;

    bool changed = false;
    if (mountIndex >= 0 && (fds[mountIndex].revents & (POLLPRI | POLLERR))) changed = true;
    if (inotifyIndex >= 0 && (fds[inotifyIndex].revents & POLLIN)) {
      alignas(inotify_event) char buffer[4096];
      for (;;) {
        const ssize_t got = ::read(inotifyFd_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          const QString name = event->len ? QFile::decodeName(event->name) : QString();
          if ((event->wd == cardsWatch_ && name == cardsName_) ||
              (event->wd == tableWatch_ && name == tableName_) ||
              IsCardFolderEvent(cardParents_, *event)) {
            changed = true;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    if (changed) Check();
  }
}

void DriveWatcher::Check() {
  // Watched before reading, so a card folder made meanwhile wakes us again. cards.cfg may list
  // other folders now, and a parent folder may have been made anew.
  WatchCardFolders();
  const std::vector<RemovableDrive> now = table_->Refresh();
  for (const RemovableDrive& drive : known_) {
    if (!Contains(now, drive)) owner_.OnDriveRemoval(drive);
  }
  for (const RemovableDrive& drive : now) {
    if (!Contains(known_, drive)) owner_.OnDriveArrival(drive);
  }
  known_ = now;
  ++changes_;
}

}  // namespace platform
