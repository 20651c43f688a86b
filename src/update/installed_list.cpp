/*
 * A package list that every method reads or changes while holding the mutex for its whole body.
 * Snapshot hands out a copy, so callers can walk it without holding the lock.
 */
#include "update/installed_list.h"

void InstalledList::Assign(PackageList packages) {
  std::lock_guard lock(mutex_);
  packages_ = std::move(packages);
}

PackageList InstalledList::Snapshot() const {
  std::lock_guard lock(mutex_);
  return packages_;
}

// The whole upper-cased path must match. Only the first match is removed, so a path listed twice
// needs two calls.
std::optional<CardPackage> InstalledList::Take(const QString& name) {
  std::lock_guard lock(mutex_);
  const QString upper = name.toUpper();
  for (auto it = packages_.begin(); it != packages_.end(); ++it) {
    if (it->path.toUpper() == upper) {
      CardPackage found = std::move(*it);
      packages_.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

void InstalledList::Append(const CardPackage& package) {
  std::lock_guard lock(mutex_);
  packages_.push_back(package);
}

bool InstalledList::AnyPathContains(const QString& text) const {
  std::lock_guard lock(mutex_);
  const QString upper = text.toUpper();
  for (const CardPackage& package : packages_) {
    if (package.path.toUpper().contains(upper)) return true;
  }
  return false;
}
