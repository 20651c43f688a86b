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
// (it shows the download dialog modally) and true is returned: the program must end then.
bool CheckForSelfUpdate(const std::function<void(const QString& address)>& runDownload);
