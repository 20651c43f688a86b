// The account operations over real HTTP: sign-in, registration with a mailed code,
// verification, password recovery, account details and feedback.
#include <QDir>
#include <QFile>

#include "devserver_fixture.h"

namespace devserver_test {
namespace {

class AccountOperations : public DevserverTest {
 protected:
  // The password is sent as its Md5Hex digest; the test below shows that sending the clear
  // password fails.
  static Json Login(const std::string& name, const std::string& password) {
    return Call(Port(), "UserLogin",
                Json{{"KesUserLoginName", name}, {"KesUserPassWods", Md5Hex(password)}})
        .json;
  }

  static Json Register(const std::string& login, const std::string& email,
                       const std::string& password = "secret1") {
    // Every registration uses the same personal details. Only the login, e-mail and password vary,
    // and the e-mail decides whether a code can be mailed.
    return Call(Port(), "OEM_UserReg",
                Json{{"OEM_serial", "Torvane"}, {"first_name", "Ann"}, {"middle_name", ""},
                     {"last_name", "Smith"}, {"login_name", login}, {"pwd", password},
                     {"email", email}, {"nick_name", ""}, {"telphone", "555 0101"},
                     {"address", "1 Main St"}, {"address_two", ""}, {"city", "Bend"},
                     {"country", "United States"}, {"state", "Oregon"}, {"zip", "97701"},
                     {"reg_ip", "127.0.0.1"}, {"is_receive_email", true},
                     {"is_notified_update", true}, {"is_receive_catalog", true}})
        .json;
  }

  static Json Verify(const std::string& login, const std::string& code) {
    return Call(Port(), "OEM_UserVerification",
                Json{{"OEM_serial", "Torvane"}, {"user_name", login}, {"code", code}})
        .json;
  }

  // Registers and verifies an account of its own for a test.
  static void NewAccount(const std::string& login, const std::string& password = "secret1") {
    ASSERT_EQ(Register(login, login + "@example.org", password)["MSG_CODE"], 1);
    // The code used is the one the server last mailed for this login.
    ASSERT_EQ(Verify(login, Server().LatestMailCode(QString::fromStdString(login)).toStdString())
                  ["MSG_CODE"],
              1);
  }

  static Json UserInfo(const std::string& login) {
    return Call(Port(), "GetUserInfor", Json{{"login_name", login}}).json;
  }
};

TEST_F(AccountOperations, LoginAnswersByTheDigestOfThePassword) {
  // The login name matches regardless of case, while User_reName returns the stored spelling. An
  // unverified account still logs in but with is_right false. A wrong password and an unknown name
  // both get the same USER_LOGIN_ERROR.
  struct Case {
    const char* name;
    const char* password;
    const char* reply;
  } cases[] = {
      {"demo", "demo123",
       R"({"MSG_CODE":1,"MSG_INFO":"","User_Info":{"User_reName":"demo","is_right":true}})"},
      {"DEMO", "demo123",
       R"({"MSG_CODE":1,"MSG_INFO":"","User_Info":{"User_reName":"demo","is_right":true}})"},
      {"pending", "pending123",
       R"({"MSG_CODE":1,"MSG_INFO":"","User_Info":{"User_reName":"pending","is_right":false}})"},
      {"demo", "demo124", R"({"MSG_CODE":0,"MSG_INFO":"USER_LOGIN_ERROR"})"},
      {"nobody", "demo123", R"({"MSG_CODE":0,"MSG_INFO":"USER_LOGIN_ERROR"})"},
  };
  for (const auto& c : cases) {
    const auto answer = Call(Port(), "UserLogin",
                             Json{{"KesUserLoginName", c.name}, {"KesUserPassWods", Md5Hex(c.password)}});
    EXPECT_EQ(answer.status, 200) << c.name;
    // The raw result string is compared, so the key order and spacing of the reply matter here,
    // not only its content.
    EXPECT_EQ(answer.result, c.reply) << c.name << "/" << c.password;
  }
  // The password itself is not a digest of it.
  const auto clear =
      Call(Port(), "UserLogin", Json{{"KesUserLoginName", "demo"}, {"KesUserPassWods", "demo123"}});
  EXPECT_EQ(clear.json["MSG_INFO"], "USER_LOGIN_ERROR");
}

TEST_F(AccountOperations, RegistrationMailsACodeThatVerifiesTheAccount) {
  ASSERT_EQ(Register("ann", "ann@example.org")["MSG_CODE"], 1);
  EXPECT_EQ(Login("ann", "secret1")["User_Info"]["is_right"], false);

  const QString code = Server().LatestMailCode("ann");
  // Only the code's length is checked; its characters are not.
  ASSERT_EQ(code.size(), 6);
  // The mail is a file in the outbox, addressed to the account.
  const auto mails = QDir(Server().OutboxFolder()).entryList({"*-ann-verify.eml"});
  ASSERT_EQ(mails.size(), 1);
  QFile mail(Server().OutboxFolder() + "/" + mails.front());
  ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
  const QByteArray text = mail.readAll();
  EXPECT_TRUE(text.contains("To: ann@example.org\r\n"));
  EXPECT_TRUE(text.contains(code.toUtf8()));

  // The wrong code is chosen so that it always differs from the real one, whatever that is.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(Verify("ann", wrong), Json::parse(R"({"MSG_CODE":0,"MSG_INFO":"CODE_DOES_NOT_MATCH"})"));
  EXPECT_EQ(Login("ann", "secret1")["User_Info"]["is_right"], false);
  const auto ok = Verify("ann", code.toStdString());
  EXPECT_EQ(ok["MSG_CODE"], 1);
  EXPECT_EQ(ok["MSG_INFO"], "");
  EXPECT_TRUE(ok.contains("RESULT"));
  EXPECT_EQ(Login("ann", "secret1")["User_Info"]["is_right"], true);
  // A code works once.
  EXPECT_EQ(Verify("ann", code.toStdString())["MSG_INFO"], "CODE_DOES_NOT_MATCH");
  EXPECT_EQ(Verify("nobody", "123456")["MSG_INFO"], "USER_DOES_NOT_EXIST");
}

TEST_F(AccountOperations, RegistrationRefusals) {
  ASSERT_EQ(Register("bert", "bert@example.org")["MSG_CODE"], 1);
  EXPECT_EQ(Register("bert", "other@example.org"),
            Json::parse(R"({"MSG_CODE":0,"MSG_INFO":"USER_NAME_REG"})"));
  EXPECT_EQ(Register("BERT", "other@example.org")["MSG_INFO"], "USER_NAME_REG");
  EXPECT_EQ(Register("bert2", "bert@example.org")["MSG_INFO"], "USER_EMAIL_REG");
  // No mail can reach the address: nothing is registered.
  EXPECT_EQ(Register("carl", "carl@undeliverable.invalid")["MSG_INFO"], "REG_FAILED_SEND_MAIL");
  // An address without an @ also fails to send.
  EXPECT_EQ(Register("carl", "carl-at-example.org")["MSG_INFO"], "REG_FAILED_SEND_MAIL");
  // The failed attempts left no account behind: login is refused and the same name can register
  // afterwards.
  EXPECT_EQ(Login("carl", "secret1")["MSG_INFO"], "USER_LOGIN_ERROR");
  EXPECT_EQ(Register("carl", "carl@example.org")["MSG_CODE"], 1);
}

TEST_F(AccountOperations, PasswordResetWithTheMailedCode) {
  NewAccount("dora", "first-pass");
  const auto find = [](const std::string& name) {
    return Call(Port(), "OEM_UserFindPassword", Json{{"user_name", name}, {"OEM_serial", "Torvane"}}).json;
  };
  const auto reset = [](const std::string& name, const std::string& password, const std::string& code) {
    return Call(Port(), "OEM_UserResetPassword",
                Json{{"OEM_serial", "Torvane"}, {"user_name", name}, {"password", password}, {"code", code}})
        .json;
  };
  EXPECT_EQ(find("nobody"), Json::parse(R"({"MSG_CODE":0,"MSG_INFO":"USER_NAME_NOT_FOUND"})"));
  // nomail is an existing account the server cannot mail, so it gets a different refusal than an
  // unknown name.
  EXPECT_EQ(find("nomail")["MSG_INFO"], "SEND_MAIL_FAILED");
  ASSERT_EQ(find("dora")["MSG_CODE"], 1);
  const std::string code = Server().LatestMailCode("dora").toStdString();
  ASSERT_EQ(code.size(), 6u);

  // The wrong code is built the same way as in registration, so it always differs from the mailed
  // one.
  EXPECT_EQ(reset("dora", "second-pass", code == "000000" ? "111111" : "000000")["MSG_INFO"],
            "CODE_DOES_NOT_MATCH");
  EXPECT_EQ(reset("nobody", "second-pass", code)["MSG_INFO"], "USER_DOES_NOT_EXIST");
  EXPECT_EQ(reset("dora", "second-pass", code)["MSG_CODE"], 1);
  EXPECT_EQ(Login("dora", "second-pass")["MSG_CODE"], 1);
  EXPECT_EQ(Login("dora", "first-pass")["MSG_INFO"], "USER_LOGIN_ERROR");
  // The successful reset used up the code, so reusing it fails.
  EXPECT_EQ(reset("dora", "third-pass", code)["MSG_INFO"], "CODE_DOES_NOT_MATCH");
}

TEST_F(AccountOperations, AccountDetailsInTheOrderTheClientReadsThem) {
  const auto answer = Call(Port(), "GetUserInfor", Json{{"login_name", "demo"}});
  // The reply is compared as a string because the client reads the fields in this order. update is
  // the string "true", not a JSON boolean.
  EXPECT_EQ(answer.result,
            R"({"MSG_CODE":1,"MSG_INFO":"","RESULT":{"first":"Dana","middle":"","last":"Morgan",)"
            R"("address":"12 Harbour Road","email":"demo@example.com","address_two":"",)"
            R"("country":"United States","state":"Oregon","city":"Springfield","zip":"97403",)"
            R"("update":"true","telephone":"+1 555 0100","user_name":"demo"}})");
  EXPECT_EQ(UserInfo("nobody"), Json::parse(R"({"MSG_CODE":0,"MSG_INFO":"USER_DOES_NOT_EXIST"})"));
}

TEST_F(AccountOperations, UpdatedDetailsAreReadBack) {
  NewAccount("emil", "emil-pass");
  auto update = [](const std::string& password) {
    // All details are sent at once, with login_pwd as the check; the e-mail is not among the
    // fields.
    return Call(Port(), "UpdateUserInfo",
                Json{{"first_name", "Émile"}, {"middle_name", "J"}, {"last_name", "Zürcher"},
                     {"login_name", "emil"}, {"login_pwd", password}, {"nick_name", ""},
                     {"telphone", "+41 44 000"}, {"address", "Bahnhofstrasse 1"},
                     {"address_two", ""}, {"city", "Zürich"}, {"country", "Switzerland"},
                     {"state", "ZH"}, {"zip", "8001"}, {"is_receive_email", true},
                     {"is_notified_update", false}, {"is_receive_catalog", true}})
        .json;
  };
  EXPECT_EQ(update("wrong")["MSG_INFO"], "USER_LOGIN_ERROR");
  // The rejected update changed nothing: city still holds the value from registration.
  EXPECT_EQ(UserInfo("emil")["RESULT"]["city"], "Bend");
  EXPECT_EQ(update("emil-pass")["MSG_CODE"], 1);
  const auto info = UserInfo("emil")["RESULT"];
  EXPECT_EQ(info["first"], "Émile");
  EXPECT_EQ(info["last"], "Zürcher");
  EXPECT_EQ(info["city"], "Zürich");
  // is_notified_update=false comes back as the string "false".
  EXPECT_EQ(info["update"], "false");
  EXPECT_EQ(info["email"], "emil@example.org");  // not part of the update
}

TEST_F(AccountOperations, FeedbackIsStoredAsSent) {
  // A quote, a backslash and non-ASCII text, escaped as JSON requires, arrive intact.
  const Json report{{"user_name", "demo"},         {"title", "Reads \"no DTC\""},
                    {"product_name", "MX808 (MX80800654321) "},
                    {"software_name", "BENZ"},     {"version", "V12.00"},
                    {"vin", "WDB1234561A123456"},  {"vech", "null"},
                    {"car_m", "null"},             {"years", "2019"},
                    {"engine", "2.0 T"},           {"part_number", "null"},
                    {"problem", "C:\\Scan\\BENZ fails — Motor startet nicht"}};
  const auto answer = Call(Port(), "UserComplaint", report);
  EXPECT_EQ(answer.json["MSG_CODE"], 1);

  // Feedback returns the stored reports as a JSON array; the newest report is expected last.
  const auto stored = Server().Feedback();
  ASSERT_FALSE(stored.isEmpty());
  const auto last = stored.last().toObject();
  EXPECT_EQ(last.value("title").toString(), QString::fromUtf8("Reads \"no DTC\""));
  EXPECT_EQ(last.value("problem").toString(),
            QString::fromUtf8("C:\\Scan\\BENZ fails — Motor startet nicht"));
  EXPECT_EQ(last.value("vech").toString(), "null");
  // The trailing space in product_name is kept; nothing is trimmed.
  EXPECT_EQ(last.value("product_name").toString(), "MX808 (MX80800654321) ");

  // A copy of the report with only the user changed; feedback from an unknown account is refused.
  auto unknown = report;
  unknown["user_name"] = "nobody";
  EXPECT_EQ(Call(Port(), "UserComplaint", unknown).json["MSG_INFO"], "USER_DOES_NOT_EXIST");
}

}  // namespace
}  // namespace devserver_test
