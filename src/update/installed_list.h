#pragma once
// The update page's list of the packages on the card (path, version, languages), filled from
// the card inventory on the GUI thread and changed by the install thread as packages are
// installed. Guarded by its own mutex; no other lock is taken while it is held.
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

struct InstalledPackage {
  QString path;       // package folder, or "OS-SOFTWARE" for the tool's operating software
  QString version;
  QString languages;  // "|"-joined codes
};

class InstalledList {
 public:
  void Assign(std::vector<InstalledPackage> packages);
  std::vector<InstalledPackage> Snapshot() const;
  // Removes and returns the first package whose path equals name (both upper-cased).
  std::optional<InstalledPackage> Take(const QString& name);
  void Append(const InstalledPackage& package);

 private:
  mutable std::mutex mutex_;
  std::vector<InstalledPackage> packages_;
};
