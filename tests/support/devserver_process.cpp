#include "support/devserver_process.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrlQuery>

#include "platform/ini_file.h"

namespace test_support {
namespace {

// Seeding under the sanitizers takes a few seconds; a stuck start must still end the test.
constexpr int kStartTimeoutMs = 120000;

// libcurl write callback: appends each chunk to the QByteArray given as WRITEDATA, and returns the
// full size so curl counts the chunk as taken.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

// The JSON body for POST faults; reply and operation appear only when set, every other field
// always, so unset fields send their defaults, for example status_times -1.
QByteArray FaultJson(const DevserverFault& f) {
  QJsonObject o{{"path", f.path},
                {"refuse", f.refuse},
                {"status", f.status},
                {"status_times", f.statusTimes},
                {"rate", f.rate},
                {"cut", f.cutAfter},
                {"cut_times", f.cutTimes},
                {"ignore_range", f.ignoreRange},
                {"gzip", f.gzip},
                {"soap_fault", f.soapFault},
                {"omit_result", f.omitResult}};
  if (f.reply) o.insert("reply", *f.reply);
  if (!f.operation.isEmpty()) o.insert("operation", f.operation);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// The environment variable wins over the compile-time path; the build-folder path is used when
// neither is set.
QString DevserverBinary() {
  const QString fromEnvironment = qEnvironmentVariable("TORVANE_DEVSERVER");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
#ifdef TORVANE_DEVSERVER_PATH
  return QStringLiteral(TORVANE_DEVSERVER_PATH);
#else
  return QStringLiteral(TORVANE_BINARY_DIR "/tools/torvane-devserver");
#endif
}

DevserverProcess::DevserverProcess() = default;

DevserverProcess::~DevserverProcess() { Stop(); }

bool DevserverProcess::Start(const QStringList& extraArguments) {
  // Starting a running server stops it first; the data folder is kept.
  Stop();
  error_.clear();
  // The temporary folder is made on the first Start only, and later starts reuse dataFolder_.
  if (!dir_) {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
      error_ = "cannot make a temporary data folder";
      dir_.reset();
      return false;
    }
    dataFolder_ = dir_->path() + "/data";
  }
  // Cleared because a restart without --tls reports no ca line.
  caFile_.clear();
  process_ = std::make_unique<QProcess>();
  // Only standard output is read here; the child's error output goes to the test's own error
  // output.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // A test that dies must not leave its server behind.
  process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // Port 0 lets the server pick a free port, which it reports back in a port= line.
  QStringList arguments{"--data", dataFolder_, "--host", "127.0.0.1", "--port", "0"};
  arguments += extraArguments;
  process_->start(DevserverBinary(), arguments);
  if (!process_->waitForStarted(30000)) {
    error_ = "cannot start " + DevserverBinary() + ": " + process_->errorString();
    process_.reset();
    return false;
  }
  QDeadlineTimer deadline(kStartTimeoutMs);
  QByteArray pending;
  while (!deadline.hasExpired()) {
    // Waits at most the remaining time, but at least 1 ms; when nothing came and the process has
    // exited, the loop stops instead of waiting out the deadline.
    if (!process_->canReadLine() &&
        !process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      if (process_->state() == QProcess::NotRunning) break;
      continue;
    }
    while (process_->canReadLine()) {
      const QString line = QString::fromUtf8(process_->readLine()).trimmed();
      if (line == "ready") return true;
      const auto eq = line.indexOf('=');
      if (eq < 0) continue;
      const QString key = line.left(eq), value = line.mid(eq + 1);
      if (key == "endpoint") endpoint_ = value;
      else if (key == "mirror") mirror_ = value;
      else if (key == "download") download_ = value;
      else if (key == "admin") admin_ = value;
      else if (key == "port") port_ = value.toInt();
      else if (key == "ca") caFile_ = value;
    }
  }
  // Reached when the deadline passes or the process ends without "ready"; Stop then drops the
  // process.
  error_ = "the devserver did not report ready (exit code " +
           QString::number(process_->exitCode()) + ")";
  Stop();
  return false;
}

void DevserverProcess::Stop() {
  if (!process_) return;
  // Asks with terminate, allows 15 seconds, then kills and waits up to 5 seconds more.
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(15000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
  process_.reset();
}

bool DevserverProcess::IsRunning() const {
  return process_ && process_->state() == QProcess::Running;
}

bool DevserverProcess::ConfigureProgramFolder(const QString& programFolder) const {
  // Made absolute so a relative folder is resolved once, against the current directory.
  const QString folder = QDir(programFolder).absolutePath();
  bool ok = platform::WritePrivateProfileString("Service", "Endpoint", endpoint_,
                                                folder + "/Dovalink.cfg");
  // Each write comes before "&& ok", so it runs even after an earlier failure, and ok ends false
  // if any write failed.
  ok = platform::WritePrivateProfileString("Service", "CAFile", caFile_, folder + "/Dovalink.cfg") &&
       ok;
  // As the server's own link file has it: no accelerated mirror, Server is the mirror.
  ok = platform::WritePrivateProfileString("download", "accelerate", "", folder + "/link.cfg") && ok;
  ok = platform::WritePrivateProfileString("download", "Server", mirror_, folder + "/link.cfg") && ok;
  ok = platform::WritePrivateProfileString("Setting", "DownloadLink", download_,
                                           folder + "/upload.cfg") && ok;
  return ok;
}

QByteArray DevserverProcess::Admin(const QByteArray& method, const QString& path,
                                   const QByteArray& body, int* status) {
  // Zeroed first, so a failed curl_easy_init leaves the caller a status of 0.
  if (status) *status = 0;
  QByteArray answer;
  CURL* curl = curl_easy_init();
  if (!curl) return answer;
  const QByteArray url = (admin_ + path).toUtf8();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // "*" sends the request straight to the server, bypassing any proxy set in the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  const QByteArray caFile = QFile::encodeName(caFile_);
  // Set only when the server reported a CA file.
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  if (!body.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  const CURLcode rc = curl_easy_perform(curl);
  long code = 0;
  // code stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) error_ = QString("admin ") + path + ": " + curl_easy_strerror(rc);
  else if (code != 200) error_ = QString("admin ") + path + ": " + QString::fromUtf8(answer);
  if (status) *status = static_cast<int>(code);
  return answer;
}

bool DevserverProcess::SetFault(const DevserverFault& fault) {
  int status = 0;
  // Success is judged by the status alone; the answer body is dropped.
  Admin("POST", "faults", FaultJson(fault), &status);
  return status == 200;
}

bool DevserverProcess::ClearFaults() {
  int status = 0;
  Admin("DELETE", "faults", {}, &status);
  return status == 200;
}

QString DevserverProcess::LatestMailCode(const QString& login) {
  int status = 0;
  // QUrlQuery encodes the login, so "a b" is sent as login=a%20b.
  const auto body = Admin("GET", "mail?" + QUrlQuery{{"login", login}}.toString(QUrl::FullyEncoded),
                          {}, &status);
  if (status != 200) return {};
  return QJsonDocument::fromJson(body).object().value("code").toString();
}

QJsonArray DevserverProcess::Requests(const QString& pathPrefix) {
  int status = 0;
  const auto body = Admin(
      "GET", "requests?" + QUrlQuery{{"path", pathPrefix}}.toString(QUrl::FullyEncoded), {}, &status);
  return status == 200 ? QJsonDocument::fromJson(body).array() : QJsonArray{};
}

bool DevserverProcess::ClearRequests() {
  int status = 0;
  Admin("DELETE", "requests", {}, &status);
  return status == 200;
}

QStringList DevserverProcess::ServiceOperations() {
  QStringList operations;
  for (const QJsonValue& request : Requests(QStringLiteral("/webs/"))) {
    QString action = request.toObject().value(QStringLiteral("soap_action")).toString();
    action.remove(QLatin1Char('"'));
    // A soap_action of "ns/UserLogin", quotes included, loses its quotes and keeps what follows
    // the last slash: UserLogin.
    operations << action.section(QLatin1Char('/'), -1);
  }
  return operations;
}

QJsonArray DevserverProcess::Feedback() {
  int status = 0;
  const auto body = Admin("GET", "feedback", {}, &status);
  return status == 200 ? QJsonDocument::fromJson(body).array() : QJsonArray{};
}

int DevserverProcess::AddCatalogueEntry(const QJsonObject& entry) {
  int status = 0;
  const auto body = Admin("POST", "catalogue", QJsonDocument(entry).toJson(), &status);
  // toInt(-1) makes a missing id look like a failed call.
  return status == 200 ? QJsonDocument::fromJson(body).object().value("id").toInt(-1) : -1;
}

int DevserverProcess::AddTool(const QString& login, const QString& productName,
                              const QString& serialNumber, bool mayChangeSoftware,
                              const QString& chosenSoftware) {
  int status = 0;
  const QJsonObject tool{{"login_name", login},
                         {"product_name", productName},
                         {"serial_number", serialNumber},
                         {"change_software", mayChangeSoftware ? 1 : 0},
                         {"software", chosenSoftware}};
  const auto body = Admin("POST", "tool", QJsonDocument(tool).toJson(), &status);
  return status == 200 ? QJsonDocument::fromJson(body).object().value("serial_id").toInt(-1) : -1;
}

bool DevserverProcess::SetClientRelease(const QString& version, const QString& address) {
  QJsonObject release{{"version", version}};
  if (!address.isEmpty()) release.insert("address", address);
  int status = 0;
  Admin("POST", "client-release", QJsonDocument(release).toJson(), &status);
  return status == 200;
}

std::unique_ptr<DevserverProcess> StartSharedDevserver(const QStringList& extraArguments,
                                                       QString* error) {
  auto server = std::make_unique<DevserverProcess>();
  // On failure the server is destroyed as this function returns; error must not be null, since it
  // is written here.
  if (server->Start(extraArguments)) return server;
  *error = server->Error();
  return nullptr;
}

}  // namespace test_support
