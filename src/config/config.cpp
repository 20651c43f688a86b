/*
 * Reads and writes keys of three settings files in the program folder through the platform's
 * profile functions, opening the file again on each call. Most readers fall back to a built-in
 * default when a key is missing, and the service endpoint also does so when its value is blank.
 * The download mirror is the only value held in memory. LoadDownloadMirror reads it from the link
 * file and stores it behind a mutex, and DownloadMirrorBase and SetDownloadMirrorBase reach it
 * from any thread.
 */
#include "config/config.h"

#include <QDir>

#include <mutex>

#include "platform/ini_file.h"

namespace {

std::mutex g_mutex;
// Empty until LoadDownloadMirror or SetDownloadMirrorBase stores a value; guarded by g_mutex.
QString g_mirrorBase;

const QString kDovalinkCfg = QStringLiteral("Dovalink.cfg");
const QString kLinkCfg = QStringLiteral("link.cfg");
const QString kUploadCfg = QStringLiteral("upload.cfg");

// Deployment addresses of the maker's services.
const QString kDefaultMirror = QStringLiteral("https://mirror.torvane.example/");
const QString kDefaultDownloadLink =
    QStringLiteral("https://www.torvane.example/Update/download/");
const QString kDefaultEndpoint =
    QStringLiteral("http://service.torvane.example:8001/webs/WebService.asmx");

// Joins with a backslash on every platform, so these paths keep the Windows form.
QString InFolder(const QString& name) { return ProgramFolder() + QLatin1Char('\\') + name; }

}  // namespace

QString DovalinkCfgPath() { return InFolder(kDovalinkCfg); }
QString LinkCfgPath() { return InFolder(kLinkCfg); }
QString UploadCfgPath() { return InFolder(kUploadCfg); }

int ReadLanguageIndex() {
  return platform::GetPrivateProfileInt(QStringLiteral("Setting"), QStringLiteral("Language"), 0,
                                        DovalinkCfgPath());
}

int IsLoggingEnabled() {
  return platform::GetPrivateProfileInt(QStringLiteral("LogFile"), QStringLiteral("CurrentSet"),
                                        0, DovalinkCfgPath());
}

void LoadDownloadMirror() {
  const QString file = LinkCfgPath();
  QString base = platform::GetPrivateProfileString(QStringLiteral("download"),
                                                   QStringLiteral("accelerate"), QString(), file);
  // The accelerate key wins whenever it is non-empty. Only otherwise does Server decide, with the
  // built-in mirror as its default.
  if (base.isEmpty())
    base = platform::GetPrivateProfileString(QStringLiteral("download"),
                                             QStringLiteral("Server"), kDefaultMirror, file);
  // A missing trailing slash is added, so a base ending in "files" becomes "files/" and file names
  // can be appended directly.
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  // A lone "/" would be an empty value with the slash added: keep what we had.
  if (base == QLatin1String("/")) return;
  SetDownloadMirrorBase(base);
}

QString DownloadMirrorBase() {
  std::lock_guard lock(g_mutex);
  return g_mirrorBase;
}

void SetDownloadMirrorBase(const QString& base) {
  std::lock_guard lock(g_mutex);
  g_mirrorBase = base;
}

QString DefaultMirrorServer() { return kDefaultMirror; }

QString ReadDownloadLink() {
  return platform::GetPrivateProfileString(QStringLiteral("Setting"),
                                           QStringLiteral("DownloadLink"), kDefaultDownloadLink,
                                           UploadCfgPath());
}

QString ReadUploadServer() {
  return platform::GetPrivateProfileString(QStringLiteral("Upload"), QStringLiteral("Server"),
                                           QString(), UploadCfgPath());
}

QString ReadUploadObject() {
  return platform::GetPrivateProfileString(QStringLiteral("Upload"), QStringLiteral("Object"),
                                           QString(), UploadCfgPath());
}

bool WriteVerificationExisted(int value) {
  return platform::WritePrivateProfileString(QStringLiteral("Verification"),
                                             QStringLiteral("Existed"), QString::number(value),
                                             DovalinkCfgPath());
}

QString ReadServiceEndpoint() {
  const QString value = platform::GetPrivateProfileString(
      QStringLiteral("Service"), QStringLiteral("Endpoint"), kDefaultEndpoint, DovalinkCfgPath());
  // A value of only spaces also falls back to the default. A non-blank value is returned exactly
  // as read, surrounding spaces included.
  return value.trimmed().isEmpty() ? kDefaultEndpoint : value;
}

QString DefaultServiceEndpoint() { return kDefaultEndpoint; }

QString ReadServiceCaFile() {
  const QString value = platform::GetPrivateProfileString(
      QStringLiteral("Service"), QStringLiteral("CAFile"), QString(), DovalinkCfgPath()).trimmed();
  // The value was trimmed, so a name made only of spaces also counts as none.
  if (value.isEmpty()) return {};
  // An absolute path is kept as it is; a relative "certs/ca.pem" becomes the program folder
  // followed by "/certs/ca.pem".
  return QDir(ProgramFolder()).absoluteFilePath(value);
}

namespace {

const QString kDistributorSection = QStringLiteral("Distributor");

// All distributor keys live in one section of the main settings file, and the caller's default
// applies when a key is missing.
QString ReadDistributor(const char* key, const QString& defaultValue) {
  return platform::GetPrivateProfileString(kDistributorSection, QLatin1String(key), defaultValue,
                                           DovalinkCfgPath());
}

}  // namespace

QString ReadDistributorTelephone() {
  return ReadDistributor("Telephone", QStringLiteral("+1 555 0100 872"));
}

QString ReadDistributorEmail() {
  return ReadDistributor("Email", QStringLiteral("support@torvane.example"));
}

QString ReadDistributorWebsite() {
  return ReadDistributor("Website", QStringLiteral("https://www.torvane.example"));
}
