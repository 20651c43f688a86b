#pragma once
// Applying the client's own update archive (UPDATETOOLS) to a versioned portable copy:
//   <folder>/versions/<version>/   binaries and read-only data of one version
//   <folder>/current               link to versions/<version>, switched by one rename
//   <folder>/torvane, torvane-cli, torvane-updater   links into current/
// Settings, logs and the Update folder live in <folder> itself and are never touched.
#include <QString>
#include <functional>

struct SwapResult {
  bool applied = false;
  QString version;   // the version now current (the new one when applied)
  QString previous;  // the version folder current pointed at before
  QString error;     // why nothing changed
};

// The version a staged folder's programs report, or empty when they do not run. The default
// runs "<folder>/torvane-cli --version".
using VersionProbe = std::function<QString(const QString& stagedFolder)>;
QString ProbeStagedVersion(const QString& stagedFolder);

// True when `folder` is a versioned copy: `current` is a link into `versions/`.
bool IsVersionedCopy(const QString& folder);
// The version folder name `current` points at ("V8.72"), empty when there is none.
QString CurrentVersion(const QString& folder);

// Unpacks the archive into a new version folder, checks that its programs run and report a
// version, and switches `current` to it. Any failure leaves the copy exactly as it was.
SwapResult ApplyClientArchive(const QString& folder, const QString& archivePath,
                              const VersionProbe& probe = ProbeStagedVersion);

// Points `current` at versions/<version> with one rename. False leaves it as it was.
bool SwitchCurrentVersion(const QString& folder, const QString& version);

// Removes version folders other than `keep` and `previous`, and leftovers of broken runs.
void PruneVersions(const QString& folder, const QString& keep, const QString& previous);

// What torvane-updater could not apply, kept for the client to say at its next start:
// versions/update-failed.txt, "<version> TAB <reason>".
void WriteUpdaterFailureNote(const QString& folder, const QString& version, const QString& reason);
// Reads and removes the note; false when there is none.
bool TakeUpdaterFailureNote(const QString& folder, QString* version, QString* reason);

// The programs a versioned copy links to from its folder.
inline constexpr const char* kClientPrograms[] = {"torvane", "torvane-cli", "torvane-updater"};
