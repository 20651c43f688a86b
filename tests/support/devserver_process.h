#pragma once
// The real torvane-devserver for a test: started on a free loopback port with a fresh, seeded
// data folder of its own, stopped by the destructor (or Stop()).
//
//   test_support::DevserverProcess server;
//   ASSERT_TRUE(server.Start()) << server.Error().toStdString();
//   server.ConfigureProgramFolder(program.Path());          // Dovalink.cfg, link.cfg, upload.cfg
//   server.SetFault({.path = "/mirror/", .refuse = 3});    // the next 3 requests get no answer
//   QString code = server.LatestMailCode("newuser");       // the code the service "mailed"
//
// The seeded demo (see tools/devserver/README.md): account "demo"/"demo123" (verified) with the
// tools MX31 "MX31000123456" (serial id 1001, may still choose its make) and MX808
// "MX80800654321" (1002); "pending"/"pending123" (not verified, its code in the outbox);
// "nomail"/"nomail123" (an address the service cannot mail to). Archives below MirrorFolder().
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace test_support {

inline constexpr const char* kDemoLogin = "demo";
inline constexpr const char* kDemoPassword = "demo123";
inline constexpr int kDemoMx31SerialId = 1001;
inline constexpr const char* kDemoMx31Serial = "MX31000123456";
inline constexpr int kDemoMx808SerialId = 1002;
inline constexpr const char* kDemoMx808Serial = "MX80800654321";

// One fault rule of the devserver; see the --fault option in tools/devserver/README.md.
struct DevserverFault {
  QString path = "/";         // applies to request paths starting with this
  int refuse = 0;             // the next N requests: connection closed without an answer
  int status = 0;             // answer this HTTP status instead ...
  int statusTimes = -1;       // ... for the next N requests (-1: every request)
  qint64 rate = 0;            // bytes per second of a body (0: unlimited)
  qint64 cutAfter = -1;       // close the connection after K bytes of a body ...
  int cutTimes = -1;          // ... for the next N answers (-1: every answer)
  bool ignoreRange = false;   // answer Range requests with 200 and the whole file
  bool gzip = false;          // Content-Encoding: gzip
  QString soapFault{};        // "1.1" or "1.2": the service answers with a SOAP fault
  std::optional<QString> reply{};  // the service answers with this result text
  bool omitResult = false;    // the service's answer has no result element
  QString operation{};        // soapFault, reply and omitResult for this operation only
};

class DevserverProcess {
 public:
  DevserverProcess();
  ~DevserverProcess();  // stops the server; the data folder is removed
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  // Starts the server and waits until it listens. The data folder is made (and seeded) on the
  // first start and kept across Stop()/Start(); the port changes with every start.
  // extraArguments go to the devserver, e.g. {"--fault", "path=/mirror/,refuse=2"}.
  bool Start(const QStringList& extraArguments = {});
  void Stop();
  bool IsRunning() const;
  QString Error() const { return error_; }  // why Start or an admin call failed

  int Port() const { return port_; }
  QString Endpoint() const { return endpoint_; }      // .../webs/WebService.asmx
  QString MirrorBase() const { return mirror_; }      // .../mirror/
  QString DownloadLink() const { return download_; }  // .../Update/download/ (kestrin.bin)
  QString DataFolder() const { return dataFolder_; }
  QString MirrorFolder() const { return dataFolder_ + "/mirror"; }      // served as MirrorBase()
  QString DownloadFolder() const { return dataFolder_ + "/download"; }  // served as DownloadLink()
  QString OutboxFolder() const { return dataFolder_ + "/outbox"; }
  // Started with "--tls": the server's self-signed certificate, the CA file a client names.
  QString CaFile() const { return caFile_; }

  // Points a program folder (native path) at this server, keeping every other setting:
  // Dovalink.cfg [Service] Endpoint, link.cfg [download] Server (accelerate emptied, as the
  // server's kestrin.bin has it), upload.cfg [Setting] DownloadLink; Dovalink.cfg [Service]
  // CAFile names CaFile() (empty without TLS).
  bool ConfigureProgramFolder(const QString& programFolder) const;

  // Admin calls. False, -1 or empty on failure (Error() says why).
  bool SetFault(const DevserverFault& fault);
  bool ClearFaults();
  QString LatestMailCode(const QString& login);       // empty when nothing was mailed
  QJsonArray Requests(const QString& pathPrefix = {});  // {method,path,soap_action,range,status,fault,body,reply}
  bool ClearRequests();
  // The service operations received ("UserLogin", ...), oldest first.
  QStringList ServiceOperations();
  QJsonArray Feedback();                              // stored UserComplaint reports
  // {"software","version","language","file_path", optional "release","sd_path","update_info",
  //  "model","serial_id"}; answers the new entry's id.
  int AddCatalogueEntry(const QJsonObject& entry);
  // A tool for an account; answers its serial id. chosenSoftware: the make a single-make tool
  // has already chosen (it is then offered that make and its system only).
  int AddTool(const QString& login, const QString& productName, const QString& serialNumber,
              bool mayChangeSoftware = false, const QString& chosenSoftware = {});
  // The client version AutoUpdate reports; address defaults to the download folder's
  // Installer.exe.
  bool SetClientRelease(const QString& version, const QString& address = {});

  // Any admin call: method, path below /admin/, JSON body. Answers the body; status in *status.
  QByteArray Admin(const QByteArray& method, const QString& path, const QByteArray& body = {},
                   int* status = nullptr);

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QProcess> process_;
  QString dataFolder_, endpoint_, mirror_, download_, admin_, caFile_, error_;
  int port_ = 0;
};

// A devserver shared by the tests of a suite, started in SetUpTestSuite: null when it did not
// start, with the reason in *error for the suite's SetUp to report.
std::unique_ptr<DevserverProcess> StartSharedDevserver(const QStringList& extraArguments,
                                                       QString* error);

// Path of the built devserver (TORVANE_DEVSERVER environment variable first).
QString DevserverBinary();

}  // namespace test_support
