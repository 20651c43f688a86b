// Every call of CMySoap against the real devserver on a free loopback port: the service parses
// what the client sends with real XML and JSON parsers, so a malformed request shows up here.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include "service/my_soap.h"
#include "service/records.h"
#include "service/requests.h"
#include "service_fixture.h"
#include "support/devserver_process.h"

namespace {

using service_test::ProgramHome;
using test_support::DevserverProcess;

// All tests share one devserver: it is started once before the first test and destroyed after the
// last. Before each test, SetUp clears any injected faults and points the server at that test's
// own program folder.
class DevserverCallsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<DevserverProcess>();
    ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    // server_ is created before Start is called, so it exists even when the start failed. The
    // IsRunning check after it is what stops a test from running against a dead server.
    ASSERT_TRUE(server_) << "devserver did not start";
    ASSERT_TRUE(server_->IsRunning());
    // Clears faults so that one left by ServiceFaultsReadAsNoAnswer or by a failed test cannot
    // turn the next test's calls into non-answers.
    ASSERT_TRUE(server_->ClearFaults());
    // home_ is a per-test member, so each test configures the server with a fresh program folder.
    ASSERT_TRUE(server_->ConfigureProgramFolder(home_.Path()));
  }

  // The display name of a signed-in account, cut from the login data as the login dialog does.
  static std::string DisplayName(const CMySoap& login) {
    const QString data = login.message;
    // 11 characters of key plus the quote, colon and quote that follow it: in
    // {"User_reName":"Duz","is_right":true} the key starts at 1, so start is 15, the D.
    const qsizetype start = data.indexOf("User_reName") + 14;
    // With the same data, is_right starts at 21. Minus 3 drops the quote, comma and quote before
    // it, so end is 18 and mid(15, 3) gives Duz.
    const qsizetype end = data.indexOf("is_right") - 3;
    return ToUtf8(data.mid(start, end - start));
  }

  // A new account with a verified address; answers its login name.
  std::string NewVerifiedAccount(const QString& login, const QString& password) {
    RegistrationFields f;
    f.loginName = login;
    f.password = password;
    f.firstName = "Ann";
    f.lastName = "Lee";
    f.email = login + "@example.com";
    f.telephone = "0123";
    f.country = "DE";
    CMySoap reg;
    // A return of 0 means the call itself reached the service. msgCode 1 means the service
    // accepted the registration.
    EXPECT_EQ(reg.OEM_UserReg(ToUtf8(RegisterRequest(f))), 0);
    EXPECT_EQ(reg.msgCode, 1) << reg.replyText.toStdString();
    CMySoap verify;
    verify.OEM_UserVerification(
        ToUtf8(VerificationRequest(login, server_->LatestMailCode(login))));
    EXPECT_EQ(verify.msgCode, 1) << verify.replyText.toStdString();
    return ToUtf8(login);
  }

  static std::unique_ptr<DevserverProcess> server_;
  ProgramHome home_;
};

// Static members need one definition outside the class; it stays null until SetUpTestSuite runs.
std::unique_ptr<DevserverProcess> DevserverCallsTest::server_;

TEST_F(DevserverCallsTest, UserLogin) {
  CMySoap ok;
  EXPECT_EQ(ok.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword), 0);
  EXPECT_EQ(ok.soapFailed, 0);
  ASSERT_EQ(ok.msgCode, 1) << ok.replyText.toStdString();
  EXPECT_TRUE(ok.message.startsWith("{\"User_reName\":\"")) << ok.message.toStdString();
  // Upper-casing makes the check hold however the service spells the boolean.
  EXPECT_TRUE(ok.message.toUpper().contains("\"IS_RIGHT\":TRUE"));
  EXPECT_FALSE(DisplayName(ok).empty());

  CMySoap wrong;
  EXPECT_EQ(wrong.UserLogin(test_support::kDemoLogin, "not-the-password"), 0);
  EXPECT_EQ(wrong.msgCode, 0);
  // A refused login gives msgCode 0 and, as message, the text for that key rather than the
  // service's own code.
  EXPECT_EQ(wrong.message, Tx("FFFF01000002"));

  // The service saw the digest, never the password. (The server may log a request just
  // after it answered, so look for it rather than taking the last entry.)
  const QString digest = QString::fromStdString(PasswordDigest("not-the-password"));
  bool sawDigest = false;
  // Polls up to 50 times with a 20 ms pause, about one second, because the server may record the
  // request after it has already answered.
  for (int attempt = 0; attempt < 50 && !sawDigest; ++attempt) {
    for (const auto& entry : server_->Requests("/webs/")) {
      const QString body = entry.toObject().value("body").toString();
      // Every recorded body is checked for the plain password, not only the one that holds the
      // digest.
      EXPECT_FALSE(body.contains("not-the-password"));
      sawDigest = sawDigest || body.contains(digest);
    }
    if (!sawDigest) QThread::msleep(20);
  }
  EXPECT_TRUE(sawDigest);
}

TEST_F(DevserverCallsTest, UserProductInfoListsTheAccountsTools) {
  CMySoap login;
  login.UserLogin(test_support::kDemoLogin, test_support::kDemoPassword);
  ASSERT_EQ(login.msgCode, 1);
  CMySoap soap;
  // The tool list is requested with the display name cut from the login data, not with the login
  // name.
  EXPECT_EQ(soap.UserProductInfo(DisplayName(login)), 0);
  ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
  const auto products = ReadProductList(soap.GetMessage());
  ASSERT_GE(products.size(), 2u);
  bool mx31 = false;
  for (const auto& p : products) {
    if (p.serialId == test_support::kDemoMx31SerialId) {
      mx31 = true;
      EXPECT_EQ(p.productName, "MX31");
      EXPECT_EQ(p.serialNumber, test_support::kDemoMx31Serial);
      // The label is the serial number followed by the product name inside "( " and " )".
      EXPECT_EQ(p.label, QString(test_support::kDemoMx31Serial) + "( MX31 )");
    }
  }
  EXPECT_TRUE(mx31);

  CMySoap none;
  none.UserProductInfo("nobody-at-all");
  EXPECT_EQ(none.msgCode, 0);
  // An unknown name is refused with the text of the user-not-found key, the same key used by
  // FindAndResetPassword.
  EXPECT_EQ(none.message, Tx("FFFF09000005"));
}

TEST_F(DevserverCallsTest, SoftwareInfoGivesASortedList) {
  CMySoap products;
  products.UserProductInfo(test_support::kDemoLogin);
  ASSERT_EQ(products.msgCode, 1);
  std::vector<std::map<QString, QString>> maps;
  // mid(2, size - 4) drops the two characters at each end. For [{"a":1},{"b":2}] that leaves
  // "a":1},{"b":2, which is split into records at },{, into fields at commas, and into key and
  // value at the colon.
  ReadRecordList(products.message.mid(2, products.message.size() - 4), {"},{", ",", ":"}, maps);
  ASSERT_FALSE(maps.empty());
  const int productId = LeadingInt(maps.front()["product_id"]);

  CMySoap soap;
  // The request is converted with ToLanguageCodePage here and with ToUtf8 for the unknown id
  // below, so both conversions reach the service as readable requests.
  EXPECT_EQ(soap.SoftwareInfo(ToLanguageCodePage(SoftwareInfoRequest(productId))), 0);
  ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
  const auto software = ReadSoftwareList(soap.GetMessage());
  ASSERT_FALSE(software.empty());
  // Adjacent pairs compared with <= show the list is in non-decreasing name order; equal names are
  // allowed.
  for (size_t i = 1; i < software.size(); ++i) {
    EXPECT_LE(software[i - 1].name, software[i].name);
  }
  for (const auto& s : software) EXPECT_FALSE(s.id.isEmpty());

  CMySoap unknown;
  unknown.SoftwareInfo(ToUtf8(SoftwareInfoRequest(987654)));
  EXPECT_EQ(unknown.msgCode, 0);
}

TEST_F(DevserverCallsTest, ProductUpdateInfroGivesTheCatalogue) {
  CMySoap soap;
  EXPECT_EQ(soap.ProductUpdateInfro(test_support::kDemoLogin, test_support::kDemoMx808SerialId), 0);
  ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
  const auto items = ReadUpgradeItems(soap.GetMessage());
  ASSERT_FALSE(items.empty()) << soap.message.toStdString();
  bool os = false;
  for (const auto& item : items) {
    EXPECT_FALSE(item.version.isEmpty());
    EXPECT_FALSE(item.filePath.isEmpty());
    os = os || item.software == "OS-SOFTWARE";
  }
  EXPECT_TRUE(os);

  CMySoap foreign;
  // A serial id the account does not own is refused with a non-empty message.
  foreign.ProductUpdateInfro(test_support::kDemoLogin, 424242);
  EXPECT_EQ(foreign.msgCode, 0);
  EXPECT_FALSE(foreign.message.isEmpty());
}

TEST_F(DevserverCallsTest, PostBackServerChangesASingleMakeToolOnce) {
  // The tool is added for this test alone, so its single permitted change is not spent by any
  // other test.
  const int serialId = server_->AddTool(test_support::kDemoLogin, "MX31", "MX31POSTBACK01", true);
  ASSERT_GT(serialId, 0) << server_->Error().toStdString();
  CMySoap change;
  EXPECT_EQ(change.PostBackServer(ToUtf8(PostBackRequest(test_support::kDemoLogin, serialId, "BMW"))), 0);
  EXPECT_EQ(change.msgCode, 1) << change.replyText.toStdString();
  EXPECT_EQ(change.message, "CHANGE_SUCCESS");

  CMySoap again;
  // A second change of the same tool is refused and does not report success.
  again.PostBackServer(ToUtf8(PostBackRequest(test_support::kDemoLogin, serialId, "AUDI")));
  EXPECT_EQ(again.msgCode, 0);
  EXPECT_NE(again.message, "CHANGE_SUCCESS");
}

TEST_F(DevserverCallsTest, AutoUpdateGivesAddressAndVersion) {
  // Sets the client release the service reports, so the expected version below is known.
  ASSERT_TRUE(server_->SetClientRelease("V9.0"));
  CMySoap soap;
  EXPECT_EQ(soap.AutoUpdate(ToUtf8(AutoUpdateRequest("Torvane", "V8.72"))), 0);
  ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
  // Cut as the self-update check does: the address before the first comma, the version last.
  const QString r = soap.GetMessage();
  const qsizetype k = r.indexOf(',');
  ASSERT_GT(k, 2);
  EXPECT_TRUE(r.mid(1, k - 2).endsWith("Installer.exe")) << r.toStdString();
  // rest starts two characters before the first comma, so any colon inside the address, such as
  // the one after its scheme, is left out of the search below.
  const QString rest = r.mid(k - 2);
  const qsizetype e = rest.indexOf(':');
  // The version starts two characters past the first colon of rest and ends one character before
  // the end of rest.
  EXPECT_EQ(rest.mid(e + 2, rest.size() - e - 3), "V9.0");
}

TEST_F(DevserverCallsTest, RegistrationAndVerification) {
  RegistrationFields f;
  f.loginName = "reg_user1";
  f.password = "secret12";
  // A non-ASCII first name and a quote in the last name check that the registration request
  // carries both intact.
  f.firstName = "Zoë";
  f.lastName = "O\"Neil";
  f.email = "reg_user1@example.com";
  f.telephone = "0123";
  f.country = "Deutschland";
  CMySoap reg;
  EXPECT_EQ(reg.OEM_UserReg(ToUtf8(RegisterRequest(f))), 0);
  ASSERT_EQ(reg.msgCode, 1) << reg.replyText.toStdString();
  // A successful registration leaves message empty.
  EXPECT_TRUE(reg.message.isEmpty());

  CMySoap sameName;
  // The same fields a second time give the name-taken key.
  sameName.OEM_UserReg(ToUtf8(RegisterRequest(f)));
  EXPECT_EQ(sameName.msgCode, 0);
  EXPECT_EQ(sameName.message, Tx("FFFF02000007"));

  // Only the login name changes; the address is reused, so the e-mail-taken key is expected.
  f.loginName = "reg_user2";
  CMySoap sameMail;
  sameMail.OEM_UserReg(ToUtf8(RegisterRequest(f)));
  EXPECT_EQ(sameMail.message, Tx("FFFF02000008"));

  f.loginName = "reg_user3";
  // The devserver cannot deliver to this address, so registration fails with the mail-failure key.
  f.email = "someone@undeliverable.invalid";
  CMySoap noMail;
  noMail.OEM_UserReg(ToUtf8(RegisterRequest(f)));
  EXPECT_EQ(noMail.msgCode, 0);
  EXPECT_EQ(noMail.message, Tx("FFFF02000001"));

  // Not verified yet: the login stands but says so.
  CMySoap login;
  login.UserLogin("reg_user1", "secret12");
  ASSERT_EQ(login.msgCode, 1);
  // An unverified account still logs in with msgCode 1, but its login data carries is_right false.
  EXPECT_TRUE(login.message.toUpper().contains("\"IS_RIGHT\":FALSE"));

  CMySoap wrongCode;
  // A wrong code is refused with the code-mismatch key and does not use up the real code fetched
  // below.
  wrongCode.OEM_UserVerification(ToUtf8(VerificationRequest("reg_user1", "000000x")));
  EXPECT_EQ(wrongCode.msgCode, 0);
  EXPECT_EQ(wrongCode.message, Tx("FFFF02000009"));

  const QString code = server_->LatestMailCode("reg_user1");
  ASSERT_FALSE(code.isEmpty());
  CMySoap verify;
  EXPECT_EQ(verify.OEM_UserVerification(ToUtf8(VerificationRequest("reg_user1", code))), 0);
  EXPECT_EQ(verify.msgCode, 1) << verify.replyText.toStdString();

  CMySoap verified;
  verified.UserLogin("reg_user1", "secret12");
  EXPECT_TRUE(verified.message.toUpper().contains("\"IS_RIGHT\":TRUE"));
}

TEST_F(DevserverCallsTest, FindAndResetPassword) {
  const std::string login = NewVerifiedAccount("reset_user", "first-pass");
  CMySoap unknown;
  // An unknown login gets the same user-not-found key as an unknown name in the tool list.
  unknown.OEM_UserFindPassword(ToUtf8(FindPasswordRequest("no_such_user")));
  EXPECT_EQ(unknown.msgCode, 0);
  EXPECT_EQ(unknown.message, Tx("FFFF09000005"));

  CMySoap find;
  EXPECT_EQ(find.OEM_UserFindPassword(ToUtf8(FindPasswordRequest("reset_user"))), 0);
  ASSERT_EQ(find.msgCode, 1) << find.replyText.toStdString();

  CMySoap wrong;
  // A reset with a wrong code is refused, and the account keeps its first password.
  wrong.OEM_UserResetPassword(ToUtf8(ResetPasswordRequest("reset_user", "next-pass", "nope")));
  EXPECT_EQ(wrong.msgCode, 0);
  EXPECT_EQ(wrong.message, Tx("FFFF02000009"));

  // The code comes from the mail that the find-password call above caused the server to send.
  const QString code = server_->LatestMailCode("reset_user");
  CMySoap reset;
  EXPECT_EQ(reset.OEM_UserResetPassword(ToUtf8(ResetPasswordRequest("reset_user", "next-pass", code))), 0);
  EXPECT_EQ(reset.msgCode, 1) << reset.replyText.toStdString();

  CMySoap oldPass;
  oldPass.UserLogin(login, "first-pass");
  // After the reset, the old password is refused and only the new one signs in.
  EXPECT_EQ(oldPass.msgCode, 0);
  CMySoap newPass;
  newPass.UserLogin(login, "next-pass");
  EXPECT_EQ(newPass.msgCode, 1);
}

TEST_F(DevserverCallsTest, ReadAndUpdateUserDetails) {
  const std::string login = NewVerifiedAccount("details_user", "details1");
  UserInfoFields f;
  f.loginName = "details_user";
  f.password = "details1";
  // A quote, a backslash, a plus sign and ß in the fields check that they are escaped in the
  // request and stored as typed.
  f.firstName = "Jörg \"JJ\"";
  f.lastName = "Back\\slash";
  f.telephone = "+49 30 1234";
  f.address = "Hauptstraße 1";
  f.country = "Deutschland";
  f.state = "Berlin";
  f.city = "Berlin";
  f.zip = "10115";
  CMySoap update;
  EXPECT_EQ(update.UpdateUserInfo(ToUtf8(UpdateUserInfoRequest(f))), 0);
  ASSERT_EQ(update.msgCode, 1) << update.replyText.toStdString();
  EXPECT_TRUE(update.message.isEmpty());

  CMySoap read;
  EXPECT_EQ(read.GetUserInfor(login), 0);
  ASSERT_EQ(read.msgCode, 1) << read.replyText.toStdString();
  // The details reply is a JSON object whose first member is first, and it shows the stored
  // non-ASCII address unchanged.
  EXPECT_TRUE(read.message.startsWith("{\"first\":")) << read.message.toStdString();
  EXPECT_TRUE(read.message.contains("Hauptstraße 1"));
  EXPECT_TRUE(read.message.contains("\"city\":\"Berlin\""));

  // Everything else is unchanged; only a wrong password makes the service refuse the update.
  f.password = "wrong";
  CMySoap refused;
  refused.UpdateUserInfo(ToUtf8(UpdateUserInfoRequest(f)));
  EXPECT_EQ(refused.msgCode, 0);
}

TEST_F(DevserverCallsTest, ComplaintArrivesIntactAtTheServicesJsonParser) {
  ComplaintFields f;
  f.userName = test_support::kDemoLogin;
  // The title holds JSON syntax (quote, backslash, comma, colon, braces) that would break the
  // request if the client did not escape it.
  f.title = "Quote \" and backslash \\ and ,:} {\"x\":1}";
  f.productName = "MX31 (MX31000123456) ";
  f.softwareName = "BMW";
  f.version = "V10.2";
  f.vin = "WVWZZZ1JZXW000001";
  f.years = "2019";
  f.engine = "2.0 TDI";
  // The problem text mixes a line break, a tab, CJK characters and a character outside the Basic
  // Multilingual Plane, which needs a surrogate pair in UTF-16.
  f.problem = "Größe 日本語 😀\nsecond line\tend";
  CMySoap soap;
  EXPECT_EQ(soap.UserComplaint(ToUtf8(ComplaintRequest(f))), 0);
  ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();

  const QJsonArray feedback = server_->Feedback();
  ASSERT_FALSE(feedback.isEmpty());
  // The last stored feedback is taken as this test's complaint; earlier tests in the suite send
  // none.
  const QJsonObject stored = feedback.last().toObject();
  EXPECT_EQ(stored.value("title").toString(), f.title);
  EXPECT_EQ(stored.value("problem").toString(), f.problem);
  EXPECT_EQ(stored.value("product_name").toString(), f.productName);
  // Fields left unset reach the service as the four-letter string null, not as JSON null or an
  // empty string.
  EXPECT_EQ(stored.value("vech").toString(), "null");
  EXPECT_EQ(stored.value("part_number").toString(), "null");
}

TEST_F(DevserverCallsTest, ServiceFaultsReadAsNoAnswer) {
  struct Case {
    const char* name;
    test_support::DevserverFault fault;
  };
  // soap11 and soap12 differ only in fault version. status500 answers with a bare HTTP error, and
  // refused gives no answer at all.
  test_support::DevserverFault soap11;
  soap11.path = "/webs/";
  soap11.soapFault = "1.1";
  test_support::DevserverFault soap12 = soap11;
  soap12.soapFault = "1.2";
  test_support::DevserverFault status500;
  status500.path = "/webs/";
  status500.status = 500;
  test_support::DevserverFault refused;
  refused.path = "/webs/";
  refused.refuse = 1;
  for (const Case& c : {Case{"SOAP 1.1 fault", soap11}, Case{"SOAP 1.2 fault", soap12},
                        Case{"HTTP 500", status500}, Case{"no answer", refused}}) {
    SCOPED_TRACE(c.name);
    // Clearing before each SetFault leaves exactly one fault active per case.
    ASSERT_TRUE(server_->ClearFaults());
    ASSERT_TRUE(server_->SetFault(c.fault)) << server_->Error().toStdString();
    CMySoap soap;
    const int error = soap.GetUserInfor(test_support::kDemoLogin);
    EXPECT_NE(error, 0);
    EXPECT_EQ(soap.soapFailed, 1);
    EXPECT_EQ(soap.msgCode, -1);
    // The reply text begins with the same error number the call returned.
    EXPECT_TRUE(soap.replyText.startsWith(QString("soap error:%1,soap faultcode:").arg(error)))
        << soap.replyText.toStdString();
    // The text ends with the two characters slash and n, not with a line break.
    EXPECT_TRUE(soap.replyText.endsWith("/n"));
  }
  ASSERT_TRUE(server_->ClearFaults());

  test_support::DevserverFault omit;
  omit.path = "/webs/";
  // The service answers normally but leaves out the result element. That is no SOAP failure:
  // soapFailed stays 0, and msgCode -1 with an empty reply shows that no result was read.
  omit.omitResult = true;
  ASSERT_TRUE(server_->SetFault(omit));
  CMySoap empty;
  EXPECT_EQ(empty.GetUserInfor(test_support::kDemoLogin), 0);
  EXPECT_EQ(empty.soapFailed, 0);
  EXPECT_EQ(empty.msgCode, -1);
  EXPECT_TRUE(empty.replyText.isEmpty());
}

}  // namespace
