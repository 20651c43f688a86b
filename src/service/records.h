#pragma once
// Records read from the list replies of the service: the account's tools, the software of a
// product, and the items of a tool's update catalogue.
#include <QString>
#include <vector>

struct ProductRecord {
  QString productName;   // "product_name"
  QString serialNumber;  // "serial_number"
  int serialId = 0;      // "serial_id", sent as "serialid" later
  QString label;         // serial number + "( " + product name + " )"
};

struct SoftwareRecord {
  QString name;  // "software_name"
  QString id;    // "software_id"
};

// One package of a "UPGRADE" reply, values as the service sent them (not trimmed).
struct UpgradeItem {
  QString software;
  QString version;
  QString language;
  QString release;
  QString filePath;
  QString sdPath;
  QString updateInfo;
  QString isUpdate;
};

// Decimal number at the start of text (leading blanks and a sign allowed), 0 when none.
int LeadingInt(const QString& text);

// "PRODUCT_INFO" data text of UserProductInfo as the call leaves it in message; its first two
// and last two characters ("[{" and "}]") are dropped here. Records in reply order.
std::vector<ProductRecord> ReadProductList(const QString& dataText);

// "SOFTWARE_INFO" data text of SoftwareInfo, read like the product list, sorted by name
// (UTF-16 code units, case-sensitive; equal names keep their reply order).
std::vector<SoftwareRecord> ReadSoftwareList(const QString& dataText);

// "UPGRADE" data text of ProductUpdateInfro: one object per package, either as a JSON array or
// as objects separated by commas. Values may hold any character. Items in reply order; an
// unreadable text gives none.
std::vector<UpgradeItem> ReadUpgradeItems(const QString& dataText);

// The display name in a "User_Info" data text: from 14 characters after "User_reName" to 3
// characters before "is_right", decoded from its JSON escapes (a cut that is not a valid JSON
// string is kept as it is). Empty when the text does not have that shape.
QString DisplayNameFromLoginData(const QString& data);
// True when the data text says the account's address is not verified ("is_right":false).
bool LoginDataUnverified(const QString& data);
