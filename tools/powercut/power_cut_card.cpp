/*
 * Simulates a card whose writes reach the medium only when flushed. Each call on a path under the
 * root is performed for real and also recorded, so live_ follows the real folder while durable_
 * and durableData_ hold what a power cut would leave. Name changes queue in pending_ and move into
 * durable_ in order, on a sync or at random. A file's contents are copied into durableData_ when
 * its inode is flushed. Step counts each operation and, at operation cutAt, rewrites the folder
 * from the durable state and exits with status 3.
 */
#include "power_cut_card.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// An unreadable file yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A '/' is required after the prefix, so "/a/bc" is not below "/a/b".
bool Below(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// Owner read and write (plus search on folders) are added before descending, so read-only entries
// can still be listed and removed. Errors are ignored.
void RemoveAllBelow(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    std::vector<std::string> children;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") children.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& child : children) {
      struct stat st {};
      if (lstat(child.c_str(), &st) != 0) continue;
      chmod(child.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IRUSR | (S_ISDIR(st.st_mode) ? S_IXUSR : 0));
      if (S_ISDIR(st.st_mode)) {
        RemoveAllBelow(child);
        rmdir(child.c_str());
      } else {
        unlink(child.c_str());
      }
    }
  }
}

}  // namespace

// Entries present at the start are both live and durable with fresh inode numbers, and their
// contents count as flushed, so only changes made during the run can be lost.
PowerCutCard::PowerCutCard(std::string root, uint64_t cutAt, uint32_t seed)
    : root_(std::move(root)), cutAt_(cutAt), random_(seed) {
  // What is on the card when the run starts is on the medium.
  std::vector<std::string> folders{root_};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      // Because lstat is used, a link to a folder counts as a file and is not descended into.
      Node node{S_ISDIR(st.st_mode), nextInode_++};
      live_[path] = durable_[path] = node;
      if (node.folder) folders.push_back(path);
      else durableData_[node.inode] = ReadAll(path);
    }
    closedir(dir);
  }
}

bool PowerCutCard::OnCard(const std::string& path) const { return Below(path, root_) && path != root_; }

// Step runs before the operation itself, so the operation numbered cutAt is never performed, and
// the cut is checked before any random write-back.
void PowerCutCard::Step() {
  ++operations_;
  if (cutAt_ != 0 && operations_ == cutAt_) {
    Materialise();
    std::fprintf(stdout, "cut=%llu\n", static_cast<unsigned long long>(operations_));
    std::fflush(stdout);
    _exit(3);
  }
  // The kernel writes back when it likes: names in their order, data of any one file.
  if (random_() % 8 != 0) return;
  if (random_() % 2 == 0 && !pending_.empty()) {
    // The count ranges from zero to the whole queue; for example, 3 pending changes give 0..3.
    CommitNames(random_() % (pending_.size() + 1));
  } else if (!dirty_.empty()) {
    auto it = dirty_.begin();
    std::advance(it, static_cast<long>(random_() % dirty_.size()));
    FlushData(it->first);
  }
}

// Moved names are collected in a separate map first, so keys renamed during the loop are not
// visited again and moved twice.
void PowerCutCard::MoveBelow(Names& names, const std::string& from, const std::string& to) {
  Names moved;
  for (auto it = names.begin(); it != names.end();) {
    if (Below(it->first, from)) {
      moved[to + it->first.substr(from.size())] = it->second;
      it = names.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, node] : moved) names[path] = node;
}

void PowerCutCard::Apply(const NameChange& change, Names& names) {
  switch (change.kind) {
    case NameChange::kAdd: names[change.path] = change.node; break;
    case NameChange::kRemove: names.erase(change.path); break;
    case NameChange::kRename:
      // Entries at or below the target name are dropped first, as happens when a rename lands on
      // an existing name.
      for (auto it = names.begin(); it != names.end();) {  // what the new name replaces goes
        it = Below(it->first, change.to) ? names.erase(it) : std::next(it);
      }
      MoveBelow(names, change.path, change.to);
      break;
  }
}

void PowerCutCard::CommitNames(size_t count) {
  // Clamped so that a count larger than the queue commits the whole queue.
  count = std::min(count, pending_.size());
  for (size_t i = 0; i < count; ++i) Apply(pending_[i], durable_);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
}

// A linear search over live names. Returns "" when the file is no longer live.
std::string PowerCutCard::LivePathOf(int inode) const {
  for (const auto& [path, node] : live_) {
    if (!node.folder && node.inode == inode) return path;
  }
  return {};
}

// Data is read from the file's current live path, so a flush after a rename still finds it. A
// removed file keeps its earlier durable data and simply stops being dirty.
void PowerCutCard::FlushData(int inode) {
  const std::string path = LivePathOf(inode);
  if (!path.empty()) durableData_[inode] = ReadAll(path);
  dirty_.erase(inode);
}

int PowerCutCard::Open(const char* path, int flags, mode_t mode) {
  // Reads, and any path off the card, pass straight through and are not counted.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (!writing || !OnCard(path)) return CardIo::Open(path, flags, mode);
  Step();
  const bool existed = live_.count(path) != 0;
  const int fd = CardIo::Open(path, flags, mode);
  if (fd < 0) return fd;
  // A newly created file gets an inode and a pending add. Reopening an existing file keeps its
  // inode.
  if (!existed) {
    const Node node{false, nextInode_++};
    live_[path] = node;
    pending_.push_back({NameChange::kAdd, path, {}, node});
  }
  const int inode = live_[path].inode;
  openFiles_[fd] = inode;
  // Truncation changes the data, so the file is marked dirty even if no write follows.
  if (flags & O_TRUNC) dirty_[inode] = true;
  return fd;
}

ssize_t PowerCutCard::Write(int fd, const void* data, size_t size) {
  const auto it = openFiles_.find(fd);
  // Descriptors not opened for writing on the card pass through uncounted.
  if (it == openFiles_.end()) return CardIo::Write(fd, data, size);
  Step();
  dirty_[it->second] = true;
  return CardIo::Write(fd, data, size);
}

int PowerCutCard::Close(int fd) {
  // Only closing a tracked descriptor counts as an operation, and closing flushes nothing.
  if (openFiles_.erase(fd) != 0) Step();
  return CardIo::Close(fd);
}

int PowerCutCard::MakeFolder(const char* path, mode_t mode) {
  if (!OnCard(path)) return CardIo::MakeFolder(path, mode);
  Step();
  const int result = CardIo::MakeFolder(path, mode);
  if (result == 0) {
    const Node node{true, nextInode_++};
    live_[path] = node;
    pending_.push_back({NameChange::kAdd, path, {}, node});
  }
  return result;
}

int PowerCutCard::RemoveFile(const char* path) {
  if (!OnCard(path)) return CardIo::RemoveFile(path);
  Step();
  return NoteRemoval(path, CardIo::RemoveFile(path));
}

int PowerCutCard::RemoveFolder(const char* path) {
  if (!OnCard(path)) return CardIo::RemoveFolder(path);
  Step();
  return NoteRemoval(path, CardIo::RemoveFolder(path));
}

int PowerCutCard::NoteRemoval(const char* path, int result) {
  if (result == 0) {
    live_.erase(path);
    pending_.push_back({NameChange::kRemove, path, {}, {}});
  }
  return result;
}

int PowerCutCard::Rename(const char* from, const char* to) {
  if (!OnCard(from) || !OnCard(to)) return CardIo::Rename(from, to);
  Step();
  const int result = CardIo::Rename(from, to);
  if (result == 0) {
    const NameChange change{NameChange::kRename, from, to, {}};
    // live_ takes the rename at once; durable_ gets it only when the queue is committed.
    Apply(change, live_);
    pending_.push_back(change);
  }
  return result;
}

int PowerCutCard::SyncFileSystem(const char* path) {
  // Any path at or below the root counts, the root itself included. Such a sync commits every name
  // change and flushes every dirty file.
  if (!Below(path, root_)) return CardIo::SyncFileSystem(path);
  Step();
  CommitNames(pending_.size());
  while (!dirty_.empty()) FlushData(dirty_.begin()->first);
  return 0;
}

int PowerCutCard::SyncFolder(const char* path) {
  if (!Below(path, root_)) return CardIo::SyncFolder(path);
  Step();
  // A folder's flush commits the file system's journal: every name change so far.
  CommitNames(pending_.size());
  return 0;
}

// Deletes everything under the root, then recreates only durable names. Folders are made with mode
// 0777, subject to the umask.
void PowerCutCard::Materialise() {
  RemoveAllBelow(root_);
  std::vector<std::pair<std::string, Node>> entries(durable_.begin(), durable_.end());
  // Parents first.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::count(a.first.begin(), a.first.end(), '/') <
           std::count(b.first.begin(), b.first.end(), '/');
  });
  for (const auto& [path, node] : entries) {
    if (node.folder) {
      mkdir(path.c_str(), 0777);
      continue;
    }
    // A file whose data never reached the medium comes back empty.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto data = durableData_.find(node.inode);
    if (data != durableData_.end()) out << data->second;
  }
}
