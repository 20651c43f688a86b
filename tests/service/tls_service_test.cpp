// The service over https against the devserver's own TLS: its self-signed certificate is
// trusted only through the CA file named in Dovalink.cfg, and a certificate for another name is
// refused even then. A refusal leaves the call without an answer and a log line saying why.
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

#include "log/log.h"
#include "platform/ini_file.h"
#include "service/my_soap.h"
#include "service_fixture.h"
#include "support/devserver_process.h"

namespace {

using service_test::ProgramHome;
using test_support::DevserverProcess;

// One TLS devserver serves every test of the suite, and each test gets its own ProgramHome pointed
// at it with logging set on, so refusals can be read back from the log file.
class TlsServiceTest : public ::testing::Test {
 protected:
  // Runs once for the suite; on failure server_ stays null and startError_ keeps the reason, which
  // SetUp then reports in every test.
  static void SetUpTestSuite() {
    server_ = test_support::StartSharedDevserver({"--tls"}, &startError_);
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    // The guards run in order: server up, an https endpoint, a CA file to trust, then the program
    // folder's config pointing at both.
    ASSERT_TRUE(server_) << startError_.toStdString();
    ASSERT_TRUE(server_->Endpoint().startsWith("https://")) << server_->Endpoint().toStdString();
    ASSERT_FALSE(server_->CaFile().isEmpty());
    ASSERT_TRUE(server_->ConfigureProgramFolder(home_.Path()));
    // Written after ConfigureProgramFolder, so it lands in the same Dovalink.cfg; Log() reads the
    // log file named for LOG_NORMAL.
    Set("LogFile", "CurrentSet", "1");
  }

  void Set(const QString& section, const QString& key, const QString& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value,
                                                    home_.Path() + "/Dovalink.cfg"));
  }
  QString Log() const {
    QFile file(home_.Path() + "/" + QString::fromStdString(LogFileName(LOG_NORMAL)));
    // Gives empty text when the log cannot be opened, so a contains() check fails instead of
    // erroring.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
  }
  // The state every refused call is expected to leave: soapFailed 1, msgCode -1, no message, and
  // replyText beginning "soap error:".
  static void ExpectNoAnswer(const CMySoap& call) {
    EXPECT_EQ(call.soapFailed, 1);
    EXPECT_EQ(call.msgCode, -1);
    EXPECT_TRUE(call.message.isEmpty());
    EXPECT_TRUE(call.replyText.startsWith("soap error:")) << call.replyText.toStdString();
  }

  // These are static inline, so the server outlives each test object until TearDownTestSuite
  // resets it.
  static inline std::unique_ptr<DevserverProcess> server_;
  static inline QString startError_;
  ProgramHome home_;
};

TEST_F(TlsServiceTest, SignInAndCatalogueWithTheNamedCaFile) {
  CMySoap login;
  EXPECT_EQ(login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword), 0);
  EXPECT_EQ(login.msgCode, 1) << login.replyText.toStdString();

  CMySoap catalogue;
  EXPECT_EQ(catalogue.ProductUpdateInfro(test_support::kDemoLogin, test_support::kDemoMx808SerialId),
            0);
  ASSERT_EQ(catalogue.msgCode, 1) << catalogue.replyText.toStdString();
  EXPECT_TRUE(catalogue.message.contains("\"file_path\"")) << catalogue.message.toStdString();
  // The request really went over this server.
  EXPECT_FALSE(server_->Requests("/webs/").isEmpty());
  // On the trusted path the log holds no TLS complaint.
  EXPECT_FALSE(Log().contains("TLS")) << Log().toStdString();
}

TEST_F(TlsServiceTest, TheHostMayBeNamedAsTheCertificateNamesIt) {
  QString endpoint = server_->Endpoint();
  // Only the address changes; the port and path of the endpoint stay as the server reported them.
  endpoint.replace("127.0.0.1", "localhost");
  Set("Service", "Endpoint", endpoint);
  CMySoap login;
  login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword);
  EXPECT_EQ(login.msgCode, 1) << login.replyText.toStdString();
}

TEST_F(TlsServiceTest, ASelfSignedCertificateWithoutTheCaFileIsRefused) {
  // Emptying CAFile removes the only source that makes the self-signed certificate trusted.
  Set("Service", "CAFile", "");
  // Cleared first, so the empty Requests check below covers this call only.
  ASSERT_TRUE(server_->ClearRequests());
  CMySoap login;
  EXPECT_NE(login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword), 0);
  ExpectNoAnswer(login);
  EXPECT_TRUE(Log().contains("no secure connection to 127.0.0.1: the certificate was refused: "
                            "self-signed certificate"))
      << Log().toStdString();
  // Nothing was sent: the request would have carried the password digest.
  EXPECT_TRUE(server_->Requests("/webs/").isEmpty());
}

TEST_F(TlsServiceTest, AnUnreadableCaFileGivesNoAnswerAndSaysSo) {
  // A path in the temporary folder that is never created.
  Set("Service", "CAFile", home_.Path() + "/missing-ca.pem");
  CMySoap login;
  EXPECT_NE(login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword), 0);
  ExpectNoAnswer(login);
  EXPECT_TRUE(Log().contains("missing-ca.pem cannot be read")) << Log().toStdString();
}

TEST_F(TlsServiceTest, ARelativeCaFileIsTakenInTheProgramFolder) {
  // Both the space in the name and the relative value in CAFile are checked against the program
  // folder.
  ASSERT_TRUE(QFile::copy(server_->CaFile(), home_.Path() + "/service ca.pem"));
  Set("Service", "CAFile", "service ca.pem");
  CMySoap login;
  login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword);
  EXPECT_EQ(login.msgCode, 1) << login.replyText.toStdString();
}

// The same trusted certificate, served for an address it does not name.
TEST(TlsServiceHostTest, ACertificateForAnotherHostIsRefusedEvenWhenTrusted) {
  // This test needs a server of its own because it listens on another address than the shared one.
  DevserverProcess server;
  ASSERT_TRUE(server.Start({"--tls", "--host", "127.0.0.2"})) << server.Error().toStdString();
  ASSERT_TRUE(server.Endpoint().startsWith("https://127.0.0.2:")) << server.Endpoint().toStdString();
  ProgramHome home;
  ASSERT_TRUE(server.ConfigureProgramFolder(home.Path()));
  // No fixture runs here, so logging is switched on by hand.
  ASSERT_TRUE(platform::WritePrivateProfileString("LogFile", "CurrentSet", "1",
                                                  home.Path() + "/Dovalink.cfg"));
  CMySoap login;
  EXPECT_NE(login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword), 0);
  EXPECT_EQ(login.msgCode, -1);
  EXPECT_EQ(login.soapFailed, 1);
  QFile log(home.Path() + "/" + QString::fromStdString(LogFileName(LOG_NORMAL)));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("127.0.0.2: the certificate was refused: IP address mismatch"));
}

}  // namespace
