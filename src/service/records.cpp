/*
 * Turns data texts from service replies into records. List replies lose their outer brackets and
 * are cut into key/value maps by ReadRecordList, then copied field by field into product or
 * software records. The upgrade catalogue is parsed as JSON instead. The login helpers search the
 * raw data text for fixed key names rather than parsing it.
 */
#include "service/records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <map>

#include "service/my_soap.h"

namespace {

const QStringList kListSeparators = {QStringLiteral("},{"), QStringLiteral(","),
                                     QStringLiteral(":")};

std::vector<std::map<QString, QString>> ReadList(const QString& dataText) {
  std::vector<std::map<QString, QString>> maps;
  // The text without its "[{" and "}]".
  const QString inner = dataText.size() > 4 ? dataText.mid(2, dataText.size() - 4) : QString();
  ReadRecordList(inner, kListSeparators, maps);
  return maps;
}

// An absent key reads as an empty string, so a record missing a member is still built.
QString Value(const std::map<QString, QString>& fields, const char* key) {
  const auto it = fields.find(QLatin1String(key));
  return it != fields.end() ? it->second : QString();
}

QString JsonText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // Up to 17 significant digits: 3 gives "3" and 2.5 gives "2.5". Null, arrays and objects fall
  // through to an empty string.
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString();
}

}  // namespace

int LeadingInt(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i].unicode() - u'0');
    // Past 2147483648 no more digits are read, and the clamp yields INT32_MAX or INT32_MIN;
    // "-2147483648" stops exactly at the bound and still fits once negated.
    if (value > 2147483648LL) break;  // out of range: stop growing
  }
  if (negative) value = -value;
  return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::vector<ProductRecord> ReadProductList(const QString& dataText) {
  std::vector<ProductRecord> products;
  for (const auto& fields : ReadList(dataText)) {
    ProductRecord record;
    record.productName = Value(fields, "product_name");
    record.serialNumber = Value(fields, "serial_number");
    record.serialId = LeadingInt(Value(fields, "serial_id"));
    // E.g. serial "A1" and product "X" give "A1( X )".
    record.label = record.serialNumber + QStringLiteral("( ") + record.productName +
                   QStringLiteral(" )");
    products.push_back(std::move(record));
  }
  return products;
}

std::vector<SoftwareRecord> ReadSoftwareList(const QString& dataText) {
  std::vector<std::map<QString, QString>> maps = ReadList(dataText);
  // Stable, so records with equal names, or with no name, keep their reply order.
  std::stable_sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) {
    return Value(a, "software_name") < Value(b, "software_name");
  });
  std::vector<SoftwareRecord> software;
  for (const auto& fields : maps) {
    software.push_back({Value(fields, "software_name"), Value(fields, "software_id")});
  }
  return software;
}

std::vector<UpgradeItem> ReadUpgradeItems(const QString& dataText) {
  const QString trimmed = dataText.trimmed();
  if (trimmed.isEmpty()) return {};
  // An array as it is, or a bare run of objects made into one.
  const QString arrayText = trimmed.startsWith(u'[') ? trimmed : u'[' + trimmed + u']';
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(arrayText.toUtf8(), &error);
  // One parse error discards the whole text, not just the bad entry.
  if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
  std::vector<UpgradeItem> items;
  for (const QJsonValue& entry : document.array()) {
    if (!entry.isObject()) continue;
    const QJsonObject o = entry.toObject();
    UpgradeItem item;
    item.software = JsonText(o.value(QLatin1String("software")));
    item.version = JsonText(o.value(QLatin1String("version")));
    item.language = JsonText(o.value(QLatin1String("language")));
    item.release = JsonText(o.value(QLatin1String("release")));
    item.filePath = JsonText(o.value(QLatin1String("file_path")));
    item.sdPath = JsonText(o.value(QLatin1String("sd_path")));
    item.updateInfo = JsonText(o.value(QLatin1String("update_info")));
    item.isUpdate = JsonText(o.value(QLatin1String("is_update")));
    items.push_back(std::move(item));
  }
  return items;
}

QString DisplayNameFromLoginData(const QString& data) {
  const qsizetype name = data.indexOf(QLatin1String("User_reName"));
  const qsizetype right = data.indexOf(QLatin1String("is_right"));
  if (name < 0 || right < 0) return {};
  // The 14 covers the 11 characters of the key and the three after it. In
  // {"User_reName":"Ann","is_right":true} the key starts at 2, so start is 16; "is_right" starts
  // at 22, so end is 19 and the cut is "Ann".
  const qsizetype start = name + 14;
  const qsizetype end = right - 3;
  if (end < start) return {};
  const QString cut = data.mid(start, end - start);
  // The service escapes the name as a JSON string; sent on escaped, it would be escaped twice.
  const QJsonDocument decoded =
      QJsonDocument::fromJson((QStringLiteral("[\"") + cut + QStringLiteral("\"]")).toUtf8());
  if (!decoded.isArray() || !decoded.array().at(0).isString()) return cut;
  return decoded.array().at(0).toString();
}

bool LoginDataUnverified(const QString& data) {
  // Upper-casing the whole text makes key and value case-insensitive, but a space around the colon
  // defeats the match.
  return data.toUpper().contains(QLatin1String("\"IS_RIGHT\":FALSE"));
}
