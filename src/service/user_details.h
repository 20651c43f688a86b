#pragma once
// The account details of GetUserInfor, read from the reply by position, and "info4print.tmp",
// the eight lines of them that the print page puts at the top of a printed job.
#include <QString>
#include <QStringList>

#include <optional>

#include "service/requests.h"

// The reply's members in the order the service sends them.
inline constexpr const char* kUserDetailKeys[] = {
    "first", "middle",  "last", "address", "email",     "address_two", "country",
    "state", "city",    "zip",  "update",  "telephone", "user_name"};
inline constexpr int kUserDetailCount = 13;

struct UserDetails {
  // Values in the order of kUserDetailKeys; only the first `read` of them were in the reply.
  QString values[kUserDetailCount];
  int read = 0;

  const QString& first() const { return values[0]; }
  const QString& middle() const { return values[1]; }
  const QString& last() const { return values[2]; }
  const QString& address() const { return values[3]; }
  const QString& email() const { return values[4]; }
  const QString& country() const { return values[6]; }
  const QString& state() const { return values[7]; }
  const QString& city() const { return values[8]; }
  const QString& zip() const { return values[9]; }
  const QString& telephone() const { return values[11]; }
};

// The "RESULT" data text. Each value runs from just after "<key>":" to the ", before the next
// key; a value whose next key stands before it is empty; reading stops at the first missing
// key. JSON escapes inside a value are decoded, so a quote the user typed comes back as a
// quote and is not escaped once more on the next save.
UserDetails ReadUserDetails(const QString& dataText);

// "info4print.tmp" in the working folder (the program folder).
QString PrintFilePath();
inline constexpr int kPrintFileLines = 8;

// The eight lines: first name, middle name, last name, address, e-mail, city, zip, telephone;
// fewer when the reply stopped early (only values that were read are written).
QStringList PrintFileLines(const UserDetails& details);
// The same eight lines for details the user has just saved (the e-mail is never sent, so it
// comes from what the page shows).
QStringList PrintFileLines(const UserInfoFields& saved, const QString& email);
// Writes the lines (truncating the file, owner-only), each ended by a line break, in the
// language code page. Line breaks inside a value are written as blanks so that the line count holds.
bool WritePrintFile(const QStringList& lines);
// The lines of the file (at most eight), or nullopt when there is no file.
std::optional<QStringList> ReadPrintFile();
