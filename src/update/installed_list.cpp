#include "update/installed_list.h"

void InstalledList::Assign(std::vector<InstalledPackage> packages) {
  std::lock_guard lock(mutex_);
  packages_ = std::move(packages);
}

std::vector<InstalledPackage> InstalledList::Snapshot() const {
  std::lock_guard lock(mutex_);
  return packages_;
}

std::optional<InstalledPackage> InstalledList::Take(const QString& name) {
  std::lock_guard lock(mutex_);
  const QString upper = name.toUpper();
  for (auto it = packages_.begin(); it != packages_.end(); ++it) {
    if (it->path.toUpper() == upper) {
      InstalledPackage found = std::move(*it);
      packages_.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

void InstalledList::Append(const InstalledPackage& package) {
  std::lock_guard lock(mutex_);
  packages_.push_back(package);
}
