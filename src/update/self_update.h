#pragma once
// The client's check for a newer version of itself, made once at start-up before the login.
// The core asks the service and decides; showing the download dialog is the caller's.
#include <QString>
#include <functional>

// "Torvane" and "V8.72": what the client reports as itself.
QString SelfUpdateToolName();
QString OwnClientVersion();

struct AutoUpdateOffer {
  QString address;  // the installer's address
  QString version;  // the offered client version
  bool valid = false;  // false when the reply does not have the expected shape
};

// Cuts the AutoUpdate data text by position: the address runs from the second character to
// the one before the quote that precedes the first comma; the version from two characters
// after the next colon to the character before the last. A text too short for those cuts gives
// an invalid offer.
AutoUpdateOffer CutAutoUpdateReply(const QString& reply);

// Compared as version numbers, so V10.1 is newer than V8.72 and "V8.720" is not.
bool IsNewerClientVersion(const QString& offered, const QString& own);

// Asks the service. No answer: the message FF FF 04 00 00 03, and false. A service error or an
// offer that is not newer: false, silently. A newer version: runDownload(address) is called
// (it shows the download dialog modally); true when it reports the installer started: the
// program must end then. A download or hand-over that failed goes on to the login.
bool CheckForSelfUpdate(const std::function<bool(const QString& address)>& runDownload);

// What a downloaded update is, judged by its first bytes, never by its name: a program for this
// machine, a script with its interpreter line, a Debian package, or something else.
enum class UpdatePayload { Program, Script, DebianPackage, Foreign };
UpdatePayload ClassifyUpdatePayload(const QString& nativePath);

enum class HandOverResult { Started, NotForThisSystem, NotInPlace, StartFailed };
struct HandOver {
  HandOverResult result = HandOverResult::StartFailed;
  QString message;  // what to tell the user when nothing was started
};

// Starts the installer the start-up check downloaded (a Windows-form or native path): a program
// or script is made executable and started with the program folder as its parameter; a Debian
// package goes to the system's package installer; anything else is not started.
HandOver StartDownloadedInstaller(const QString& localPath);

// How this copy takes the client's own update archive (UPDATETOOLS).
enum class ClientArchiveRoute {
  Updater,         // a versioned portable copy: torvane-updater swaps the version
  PackageManager,  // an installed copy: the system's package manager updates it
  NotInPlace,      // a plain portable copy cannot replace its own files
};
ClientArchiveRoute RouteClientArchives();

// Hands a downloaded client archive (Windows-form path relative to the program folder) to
// torvane-updater, which applies it once this program has ended. The desktop client asks to be
// started again afterwards. Only a Started result lets the caller close.
HandOver HandOverClientArchive(const QString& archive, const QString& version);

// "Torvane V9.00 is available ... package manager": said once per run, for an installed copy
// that is offered a client archive it must not apply itself.
QString PackagedClientNotice(const QString& version);
void NoticeClientUpdateForPackage(const QString& version);

// What torvane-updater could not apply last time, in the user's language ("The update to
// Torvane V9.00 could not be applied: ..."); empty when all went well. Said once.
QString TakeClientUpdateFailure();
