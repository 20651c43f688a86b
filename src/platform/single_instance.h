#pragma once
// The single-instance marker between processes: a named lock held for the whole run. A
// second process that finds it taken ends at once. Backed by a lock file in the user's
// runtime folder, never in the program folder, so a refused start touches none of the
// program's files.
#include <QString>

#include <memory>

class QLockFile;

namespace platform {

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();  // releases the lock
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now holds the lock named `name`; false when another process
  // holds it (or the lock file cannot be made). Never waits.
  bool TryAcquire(const QString& name);
  void Release();
  bool Held() const;

  // The lock file used for `name` (for diagnostics and tests).
  static QString LockFilePath(const QString& name);

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
