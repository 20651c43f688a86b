/*
 * Removes folder trees and stubborn paths on the card, and tells whether a folder holds any entry.
 * Each public function turns the Windows-form path into a native byte path with Native, refuses a
 * drive root, an empty result and "/", then works on the native path. RemoveTree walks the tree
 * with lstat, so links are removed as links, and it deletes through platform::Card() while listing
 * and chmod are called directly.
 */
#include "update/install_files.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/card_io.h"
#include "platform/path_forms.h"
#include "platform/paths.h"

namespace {

constexpr char kUndoFlagName[] = "ks_undo_flag.txt";

// lstat rather than stat, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Works on native byte paths; lstat throughout, so links are never followed.
bool RemoveTree(const std::string& path) {
  struct stat st {};
  // A path that is already missing counts as removed; any other lstat failure counts as not
  // removed.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  platform::CardIo& card = platform::Card();
  if (!S_ISDIR(st.st_mode)) {
    if (card.RemoveFile(path.c_str()) == 0) return true;
    // Links are left alone here because chmod follows them and would change the target instead.
    if (!S_ISLNK(st.st_mode)) chmod(path.c_str(), st.st_mode | S_IWUSR);
    return card.RemoveFile(path.c_str()) == 0;
  }
  // A read-only folder cannot lose its entries: make it writable and searchable first.
  if ((st.st_mode & (S_IWUSR | S_IXUSR | S_IRUSR)) != (S_IWUSR | S_IXUSR | S_IRUSR)) {
    chmod(path.c_str(), st.st_mode | S_IWUSR | S_IXUSR | S_IRUSR);
  }
  std::vector<std::string> children;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      children.push_back(path + "/" + name);
    }
    closedir(dir);
  }
  // An undo flag goes last: cut short, a half-removed package is still marked as unfinished.
  std::stable_partition(children.begin(), children.end(), [&](const std::string& child) {
    // Compares only the child's name, past "path/". For example, "/E/Scan/BMW/ks_undo_flag.txt"
    // moves to the end, and the stable partition keeps the listing order of the other children.
    return child.compare(path.size() + 1, std::string::npos, kUndoFlagName) != 0;
  });
  bool ok = true;
  // RemoveTree is called before `&& ok`, so every child is still tried after an earlier one
  // failed.
  for (const std::string& child : children) ok = RemoveTree(child) && ok;
  if (card.RemoveFolder(path.c_str()) != 0) ok = false;
  // The folder's removal result alone is not trusted: success also needs the path to be gone.
  return ok && !Exists(path);
}

std::string Native(const QString& path) {
  const QString native = platform::NativePath(path);
  // An empty native path means the path could not be converted, and every caller refuses it.
  if (native.isEmpty()) return {};
  QByteArray encoded = QFile::encodeName(native);
  while (encoded.size() > 1 && encoded.endsWith('/')) encoded.chop(1);
  return encoded.toStdString();
}

}  // namespace

bool RemoveFolderTree(const QString& folder) {
  if (platform::IsDriveRoot(folder)) return false;
  const std::string native = Native(folder);
  if (native.empty() || native == "/") return false;
  return RemoveTree(native);
}

bool ForceRemovePath(const QString& path) {
  if (platform::IsDriveRoot(path)) return false;
  const std::string native = Native(path);
  if (native.empty() || native == "/") return false;
  // A path that is not there already counts as removed.
  if (!Exists(native)) return true;
  if (RemoveTree(native)) return true;
  // Move what resists out of the way under a free "del<n>" name and remove it there.
  const size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash);
  // Tries at most one rename, to the first free name among del0 to del999. With del0 and del1
  // taken, the path becomes "del2". The loop ends after that attempt whether or not it succeeded.
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = folder + "/del" + std::to_string(n);
    if (Exists(aside)) continue;
    if (platform::Card().Rename(native.c_str(), aside.c_str()) == 0) RemoveTree(aside);
    break;
  }
  // Only the original path decides the result; what was moved aside may still be on the card.
  return !Exists(native);
}

bool FolderHoldsAnything(const QString& folder) {
  const std::string native = Native(folder);
  if (native.empty()) return false;
  struct stat st {};
  if (lstat(native.c_str(), &st) != 0) return false;
  // A link counts as holding something, and a plain file does not.
  if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode);
  bool found = false;
  // A folder that cannot be opened reads as empty.
  if (DIR* dir = opendir(native.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        found = true;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}
