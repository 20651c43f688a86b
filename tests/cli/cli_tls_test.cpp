// A whole run over https: sign-in, catalogue, link file and archives from the devserver serving
// TLS with its self-signed certificate, trusted through Dovalink.cfg [Service] CAFile.
#include "cli_fixture.h"
#include "platform/ini_file.h"

namespace cli_test {
namespace {

// Assigns server_ a devserver started with --tls, so every test of this suite talks https.
class CliTlsTest : public CliTest {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<test_support::DevserverProcess>();
    ASSERT_TRUE(server_->Start({"--tls"})) << server_->Error().toStdString();
  }
};

// Check must list rows, and the update must fetch the link file and the archives before the card
// shows EOBD at V10.20.
TEST_F(CliTlsTest, SignInCheckAndUpdateRunOverTls) {
  // Start reported an https endpoint, so the later runs really go over TLS.
  ASSERT_TRUE(server_->Endpoint().startsWith("https://"));
  Login();
  const CliRun check = Run({"check", kDemoSerial, "--drive", "T", "--json"});
  ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
  EXPECT_FALSE(Json(check).array().isEmpty());

  server_->ClearRequests();
  const CliRun update = Run({"update", kDemoSerial, "--drive", "T", "EOBD"});
  ASSERT_EQ(update.exitCode, 0) << update.err.toStdString() << update.out.toStdString();
  // The link file comes through the same https server.
  EXPECT_FALSE(server_->Requests("/Update/download/kestrin.bin").isEmpty());
  EXPECT_FALSE(MirrorRequests().isEmpty());
  const CliRun inventory = Run({"inventory", "T", "--json"});
  std::map<QString, QString> onCard;
  for (const QJsonValue& p : Json(inventory).array()) onCard[p["name"].toString()] = p["version"].toString();
  EXPECT_EQ(onCard["EOBD"], "V10.20");
}

// An empty CAFile leaves the self-signed certificate untrusted: login exits with 4 and the
// no-answer text, and no request under /webs/ reaches the server.
TEST_F(CliTlsTest, WithoutTheCaFileTheServiceGivesNoAnswer) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Service", "CAFile", "", home_ + "/Dovalink.cfg"));
  server_->ClearRequests();
  const CliRun login = Run({"login", test_support::kDemoLogin},
                           QByteArray(test_support::kDemoPassword) + "\n");
  EXPECT_EQ(login.exitCode, 4) << login.err.toStdString();
  EXPECT_TRUE(login.err.contains(Text("FFFF00000000"))) << login.err.toStdString();
  EXPECT_TRUE(server_->Requests("/webs/").isEmpty());
}

}  // namespace
}  // namespace cli_test
