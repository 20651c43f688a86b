#pragma once
// The update page's list of the packages on the card, filled from the card inventory on the
// GUI thread and changed by the install thread as packages are installed. Guarded by its own
// mutex; no other lock is taken while it is held.
#include <QString>
#include <mutex>
#include <optional>

#include "card/card_types.h"

class InstalledList {
 public:
  void Assign(PackageList packages);
  PackageList Snapshot() const;
  // Removes and returns the first package whose path equals name (both upper-cased).
  std::optional<CardPackage> Take(const QString& name);
  void Append(const CardPackage& package);
  // True when the path of some package contains text (both upper-cased).
  bool AnyPathContains(const QString& text) const;

 private:
  mutable std::mutex mutex_;
  PackageList packages_;
};
