// CMySoap against a canned loopback service: the request on the wire, the reading of replies,
// and the failures of the SOAP layer.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "service/my_soap.h"
#include "service/records.h"
#include "service/requests.h"
#include "service/sign_in.h"
#include "service_fixture.h"
#include "support/soap_stub_server.h"

namespace {

using Op = CMySoap::Operation;
using service_test::ProgramHome;
using service_test::RunOperation;
using test_support::SoapReply;
using test_support::SoapStubServer;

// The SOAP 1.1 envelope namespace that every request must use.
constexpr const char* kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
// The namespace that both the operation element and its single child must be in.
constexpr const char* kTempuri = "http://tempuri.org/";

// What the request envelope carried, read with a real XML parser.
struct ParsedRequest {
  bool ok = false;
  QString envelopeNamespace;
  bool hasHeader = false;
  QString operationPrefix, operationNamespace, operationName;
  int operationAttributes = -1;
  QString childPrefix, childNamespace, childName;
  int childAttributes = -1;
  int childCount = 0;
  QString childText;
};

// Tracks element depth: 1 is the Envelope, 2 is Header or Body, and once Body has been seen, depth
// Body+1 is the operation and Body+2 its child. ok only means the document was well-formed.
ParsedRequest ParseRequest(const std::string& body) {
  ParsedRequest parsed;
  QXmlStreamReader xml(QByteArray::fromStdString(body));
  int depth = 0;
  int bodyDepth = -1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      if (depth == 1) parsed.envelopeNamespace = xml.namespaceUri().toString();
      if (depth == 2 && xml.name() == u"Header") parsed.hasHeader = true;
      if (depth == 2 && xml.name() == u"Body") bodyDepth = depth;
      // bodyDepth stays -1 until Body starts, so elements inside a Header are never taken for the
      // operation.
      if (bodyDepth > 0 && depth == bodyDepth + 1) {
        parsed.operationPrefix = xml.prefix().toString();
        parsed.operationNamespace = xml.namespaceUri().toString();
        parsed.operationName = xml.name().toString();
        parsed.operationAttributes = int(xml.attributes().size());
      }
      if (bodyDepth > 0 && depth == bodyDepth + 2) {
        ++parsed.childCount;
        parsed.childPrefix = xml.prefix().toString();
        parsed.childNamespace = xml.namespaceUri().toString();
        parsed.childName = xml.name().toString();
        parsed.childAttributes = int(xml.attributes().size());
        // readElementText reads through the child's end element, so the loop never sees that end.
        parsed.childText = xml.readElementText();
        // This makes up for the end element the loop missed; without it, depth would drift one
        // level too deep after each child.
        --depth;
      }
    } else if (xml.isEndElement()) {
      --depth;
    }
  }
  parsed.ok = !xml.hasError();
  return parsed;
}

class MySoapTest : public ::testing::Test {
 protected:
  // Each test gets its own stub and program home. SetUp points the home's endpoint at that stub
  // before any call is made.
  void SetUp() override { home_.UseEndpoint(server_.Endpoint()); }
  SoapStubServer server_;
  ProgramHome home_;
};

// --- the request on the wire ----------------------------------------------------------------

TEST_F(MySoapTest, EveryOperationSendsItsDocumentLiteralRequest) {
  // Every operation is answered with the same minimal success result, so a failure here comes from
  // the request side.
  server_.AnswerResult("{\"MSG_CODE\":1}");
  // The < and & must be escaped in the XML body and come back as exactly this text once parsed.
  const std::string request = "{\"probe\":\"a<b&c\"}";
  for (Op op : service_test::kAllOperations) {
    const std::string name = OperationName(op);
    SCOPED_TRACE(name);
    CMySoap soap;
    EXPECT_EQ(RunOperation(soap, op, request), 0) << soap.replyText.toStdString();
    const auto sent = server_.LastRequest();
    EXPECT_EQ(sent.path, "/webs/WebService.asmx");
    EXPECT_EQ(sent.httpVersion, "HTTP/1.1");
    EXPECT_EQ(sent.connection, "close") << "one connection per call";
    // The SOAPAction header value is the operation's URI, including the surrounding double quotes.
    EXPECT_EQ(sent.soapAction, "\"http://tempuri.org/" + name + "\"");
    // rfind with position 0 is a starts-with test, so a charset parameter may follow the media
    // type.
    EXPECT_EQ(sent.contentType.rfind("text/xml", 0), 0u) << sent.contentType;

    const ParsedRequest xml = ParseRequest(sent.body);
    ASSERT_TRUE(xml.ok) << sent.body;
    EXPECT_EQ(xml.envelopeNamespace, kSoap11);
    EXPECT_FALSE(xml.hasHeader) << "MySoapHeader is never sent";
    EXPECT_EQ(xml.operationPrefix, "tempuri");
    EXPECT_EQ(xml.operationNamespace, kTempuri);
    EXPECT_EQ(xml.operationName.toStdString(), name);
    EXPECT_EQ(xml.operationAttributes, 0) << "no encoding style, no xsi:type";
    EXPECT_EQ(xml.childCount, 1);
    EXPECT_EQ(xml.childPrefix, "tempuri");
    EXPECT_EQ(xml.childNamespace, kTempuri);
    // Only the complaint operation names its child contents; every other operation uses
    // information.
    EXPECT_EQ(xml.childName, op == Op::UserComplaint ? "contents" : "information");
    EXPECT_EQ(xml.childAttributes, 0) << "no xsi:type on the operation's child: " << sent.body;
    if (op == Op::UserLogin || op == Op::GetUserInfor || op == Op::UserProductInfo ||
        op == Op::ProductUpdateInfro) {
      continue;  // built by the call itself, checked below
    }
    EXPECT_EQ(xml.childText.toStdString(), request);
  }
  // Exactly one request per operation shows that no call retried or sent twice.
  EXPECT_EQ(server_.Requests().size(), std::size(service_test::kAllOperations));
}

TEST_F(MySoapTest, FirstGroupCallsBuildTheirRequests) {
  server_.AnswerResult("{\"MSG_CODE\":1}");
  struct Case {
    const char* name;
    std::function<int(CMySoap&)> call;
    std::string expected;
  };
  // Each case fixes the JSON that the call builds from its own arguments, byte for byte, including
  // the member order.
  const Case cases[] = {
      // MD5("password") = 5f4dcc3b5aa765d61d8327deb882cf99; the password itself is never sent.
      {"login", [](CMySoap& s) { return s.UserLogin("demo", "password"); },
       R"({"KesUserLoginName":"demo","KesUserPassWods":"5f4dcc3b5aa765d61d8327deb882cf99"})"},
      {"update info", [](CMySoap& s) { return s.ProductUpdateInfro("demo", 42); },
       R"({"login_name":"demo","serialid":42})"},
      {"products", [](CMySoap& s) { return s.UserProductInfo("Demo User"); },
       R"({"user_name":"Demo User"})"},
      {"user info", [](CMySoap& s) { return s.GetUserInfor("demo"); },
       R"({"login_name":"demo"})"},
      // A typed quote stays inside its value.
      {"escaped", [](CMySoap& s) { return s.GetUserInfor("a\"b\\c"); },
       R"({"login_name":"a\"b\\c"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMySoap soap;
    EXPECT_EQ(c.call(soap), 0);
    const ParsedRequest xml = ParseRequest(server_.LastRequest().body);
    EXPECT_EQ(xml.childText.toStdString(), c.expected);
  }
}

// A 300-character login name goes out untruncated, and the password digest is taken over the given
// bytes.
TEST_F(MySoapTest, LoginDigestIsOverTheGivenBytesAndNoLengthCutApplies) {
  server_.AnswerResult("{\"MSG_CODE\":1}");
  const std::string longName(300, 'n');
  CMySoap soap;
  ASSERT_EQ(soap.UserLogin(longName, "pass\xe9"), 0);  // digested as given, not re-encoded
  const auto json = nlohmann::json::parse(ParseRequest(server_.LastRequest().body).childText.toStdString());
  EXPECT_EQ(json["KesUserLoginName"], longName);
  // md5 of the five bytes 70 61 73 73 e9
  EXPECT_EQ(json["KesUserPassWods"], PasswordDigest("pass\xe9"));
  EXPECT_EQ(json["KesUserPassWods"].get<std::string>().size(), 32u);
  // The digest appears in the raw HTTP body as well as in the parsed child text.
  EXPECT_NE(server_.LastRequest().body.find(PasswordDigest("pass\xe9")), std::string::npos);
  // A lowercase hex digest cannot contain the letters p or s, so any pass in the body would be the
  // password itself.
  EXPECT_EQ(server_.LastRequest().body.find("pass"), std::string::npos);
}

// A service that keeps one digest per account: the UTF-8 one (as registration stores it) or, for
// older accounts, the one over the code-page bytes.
TEST_F(MySoapTest, SignInDigestsUtf8AndRetriesTheCodePageOnceForOlderAccounts) {
  // Sets the program's language through the second argument; the code page that a retry would use
  // follows from it.
  home_.UseEndpoint(server_.Endpoint(), 11);  // German: code page 1252
  const QString password = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e99");
  const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e99";
  const std::string cp1252 = "Gr\xfc\xdf" "e99";
  // sent lists, in order, the bytes whose digests the client must send. Its length is also the
  // number of requests the case expects.
  struct Case {
    const char* name;
    QString typed;
    std::string stored;    // the bytes whose digest the service keeps
    const char* refusal;   // the service's code for any other digest
    std::vector<std::string> sent;  // the digests' bytes, in order
    int msgCode;
  };
  // A UTF-8 account succeeds on the first try, and a code-page account on the retry. A wrong
  // password uses both tries. An ASCII password encodes the same both ways, so it gets no retry.
  // Any refusal other than the login-error code stops after one try.
  const Case cases[] = {
      {"utf-8 account", password, utf8, "USER_LOGIN_ERROR", {utf8}, 1},
      {"code-page account", password, cp1252, "USER_LOGIN_ERROR", {utf8, cp1252}, 1},
      {"wrong password", password, "other", "USER_LOGIN_ERROR", {utf8, cp1252}, 0},
      {"ascii password", "plain99", "other", "USER_LOGIN_ERROR", {"plain99"}, 0},
      {"other refusal", password, cp1252, "ACCOUNT_LOCKED", {utf8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler answers success only when the sent digest matches the digest of the case's
    // stored bytes, and otherwise refuses with the case's code. It captures c by reference, which
    // stays valid for the whole iteration.
    server_.SetHandler([&c](const test_support::SoapRequest& request) {
      const auto json = nlohmann::json::parse(ParseRequest(request.body).childText.toStdString());
      const bool right = json["KesUserPassWods"] == PasswordDigest(c.stored);
      const std::string result =
          right ? R"({"MSG_CODE":1,"MSG_INFO":"","User_Info":{"User_reName":"j","is_right":true}})"
                : std::string(R"({"MSG_CODE":0,"MSG_INFO":")") + c.refusal + "\"}";
      return SoapReply{200, "text/xml; charset=utf-8",
                       test_support::ResponseEnvelope(
                           request.operation,
                           test_support::ResultElement(request.operation, result))};
    });
    // Counting from the current total isolates this case's requests from those of earlier cases on
    // the same stub.
    const size_t before = server_.Requests().size();
    CMySoap soap;
    EXPECT_EQ(SignIn(soap, "j\xc3\xb6rg", c.typed), 0);
    EXPECT_EQ(soap.msgCode, c.msgCode);
    if (c.msgCode == 0) {
      EXPECT_TRUE(soap.replyText.contains(c.refusal));
    }
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size() - before, c.sent.size());
    for (size_t i = 0; i < c.sent.size(); ++i) {
      const auto json = nlohmann::json::parse(
          ParseRequest(requests[before + i].body).childText.toStdString());
      EXPECT_EQ(json["KesUserPassWods"], PasswordDigest(c.sent[i])) << i;
      // The login name is sent byte for byte on every attempt, and only the password encoding
      // changes on a retry.
      EXPECT_EQ(json["KesUserLoginName"], "j\xc3\xb6rg");
    }
  }
}

TEST(PasswordDigestTest, IsLowerCaseHexMd5) {
  // Standard MD5 test values, which must come out as 32 lowercase hex digits.
  EXPECT_EQ(PasswordDigest(""), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(PasswordDigest("demo123"), "629ecde99b6124eda55916d7ee4a0ae8");
  EXPECT_EQ(PasswordDigest("password"), "5f933566e6a228758725650790720349");
}

TEST_F(MySoapTest, QuoteBackslashAndNonAsciiArriveIntact) {
  server_.AnswerResult("{\"MSG_CODE\":1}");
  ComplaintFields fields;
  fields.userName = QStringLiteral("Jürgen \"JJ\"");
  fields.title = QStringLiteral("say \"hi\"\\ then ,:} {\"x\":1}");
  // \x01 is a control character that JSON must escape, next to a line break, a tab and non-BMP
  // text.
  fields.problem = QStringLiteral("line1\nline2\ttab \x01 Größe 日本語 😀");
  fields.vin = QStringLiteral("WVWZZZ1JZXW000001");
  const std::string request = ToUtf8(ComplaintRequest(fields));
  CMySoap soap;
  ASSERT_EQ(soap.UserComplaint(request), 0);

  const ParsedRequest xml = ParseRequest(server_.LastRequest().body);
  ASSERT_TRUE(xml.ok);
  EXPECT_EQ(xml.childName, "contents");
  const auto json = nlohmann::ordered_json::parse(xml.childText.toStdString());
  EXPECT_EQ(json["user_name"], "Jürgen \"JJ\"");
  EXPECT_EQ(json["title"], "say \"hi\"\\ then ,:} {\"x\":1}");
  EXPECT_EQ(json["problem"], "line1\nline2\ttab \x01 Größe 日本語 😀");
  EXPECT_EQ(json["vech"], "null");
  // Twelve members means the unset fields are sent too, not left out.
  EXPECT_EQ(json.size(), 12u);
  // The UTF-8 bytes go out as they are, not as character references.
  EXPECT_NE(server_.LastRequest().body.find("Größe 日本語"), std::string::npos);
}

TEST_F(MySoapTest, EachCallUsesItsOwnConnection) {
  server_.AnswerResult("{\"MSG_CODE\":1}");
  for (int i = 0; i < 2; ++i) {
    CMySoap soap;
    ASSERT_EQ(soap.GetUserInfor("demo"), 0);
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Different client ports on the two requests show that each call opened a new connection.
  EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
}

TEST_F(MySoapTest, CallsOnSeveralThreadsShareNothing) {
  server_.SetHandler([](const test_support::SoapRequest& request) {
    // Echo the login name back so each thread can tell its own answer.
    const auto json = nlohmann::json::parse(ParseRequest(request.body).childText.toStdString());
    // dump() writes the name as a quoted JSON string, so the message to compare against is the
    // name wrapped in double quotes.
    const std::string reply = R"({"MSG_CODE":1,"RESULT":)" + json["login_name"].dump() + "}";
    return SoapReply{200, "text/xml; charset=utf-8",
                     test_support::ResponseEnvelope(
                         request.operation, test_support::ResultElement(request.operation, reply))};
  });
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // Four threads run five calls each, 20 in all. Only a call that gets back its own name counts,
  // so any reply that crossed to another thread lowers the total.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &good] {
      for (int i = 0; i < 5; ++i) {
        const std::string name = "user" + std::to_string(t) + "_" + std::to_string(i);
        CMySoap soap;
        if (soap.GetUserInfor(name) == 0 && soap.msgCode == 1 &&
            soap.message == QString::fromStdString("\"" + name + "\"")) {
          ++good;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 20);
}

// --- reading replies --------------------------------------------------------------------------

struct ReplyCase {
  // The JSON the stub returns as the result text.
  const char* name;
  Op op;
  const char* reply;
  int msgCode;
  // Compared as plain text when key is null.
  const char* message;     // expected message, unless key is set
  // When set, the expected message is Tx of this key, and resultCode must hold the raw code.
  const char* key = nullptr;  // expected message is the text of this key
};

// From the table: MSG_CODE is read only as a bare number, so a quoted "1" counts as 0, an absent
// code gives -1, and a cut-off reply gives 0. A code listed with a key becomes that key's text.
// Codes are matched with case, and unknown or free text passes through unchanged. On success,
// message is the member after MSG_INFO as raw JSON, or empty when there is none.
const ReplyCase kReplyCases[] = {
    {"login refused", Op::UserLogin, R"({"MSG_CODE":0,"MSG_INFO":"USER_LOGIN_ERROR"})", 0, "",
     "FFFF01000002"},
    {"login data", Op::UserLogin,
     R"({"MSG_CODE":1,"MSG_INFO":"","User_Info":{"User_reName":"Duz","is_right":true}})", 1,
     R"({"User_reName":"Duz","is_right":true})"},
    {"quoted code counts as 0", Op::UserLogin, R"({"MSG_CODE":"1","MSG_INFO":"USER_LOGIN_ERROR"})",
     0, "", "FFFF01000002"},
    {"no MSG_CODE", Op::UserLogin, R"({"MSG_INFO":"USER_LOGIN_ERROR"})", -1, "", "FFFF01000002"},
    {"MSG_CODE cut short", Op::UserLogin, R"({"MSG_CODE)", 0, ""},
    {"post back string", Op::PostBackServer, R"({"MSG_CODE":1,"MSG_INFO":"CHANGE_SUCCESS"})", 1,
     "CHANGE_SUCCESS"},
    {"user not found", Op::OEM_UserFindPassword,
     R"({"MSG_CODE":0,"MSG_INFO":"USER_NAME_NOT_FOUND"})", 0, "", "FFFF09000005"},
    {"user does not exist", Op::OEM_UserFindPassword,
     R"({"MSG_CODE":0,"MSG_INFO":"USER_DOES_NOT_EXIST"})", 0, "", "FFFF09000005"},
    {"name taken", Op::OEM_UserReg, R"({"MSG_CODE":0,"MSG_INFO":"USER_NAME_REG"})", 0, "",
     "FFFF02000007"},
    {"e-mail taken", Op::OEM_UserReg, R"({"MSG_CODE":0,"MSG_INFO":"USER_EMAIL_REG"})", 0, "",
     "FFFF02000008"},
    {"no mail", Op::OEM_UserReg, R"({"MSG_CODE":0,"MSG_INFO":"REG_FAILED_SEND_MAIL"})", 0, "",
     "FFFF02000001"},
    {"wrong code", Op::OEM_UserVerification,
     R"({"MSG_CODE":0,"MSG_INFO":"CODE_DOES_NOT_MATCH"})", 0, "", "FFFF02000009"},
    {"send mail failed", Op::OEM_UserResetPassword,
     R"({"MSG_CODE":0,"MSG_INFO":"SEND_MAIL_FAILED"})", 0, "", "FFFF0200000A"},
    {"no upgrade", Op::ProductUpdateInfro, R"({"MSG_CODE":0,"MSG_INFO":"UPGRADE_EMPTY"})", 0, "",
     "FFFF0400000B"},
    {"no update info", Op::ProductUpdateInfro,
     R"({"MSG_CODE":0,"MSG_INFO":"UPDATE_INFO_EMPTY"})", 0, ""},
    {"codes are case-sensitive", Op::UserLogin, R"({"MSG_CODE":0,"MSG_INFO":"user_login_error"})",
     0, "user_login_error"},
    {"free text", Op::UserComplaint, R"({"MSG_CODE":0,"MSG_INFO":"Service busy, try later"})", 0,
     "Service busy, try later"},
    {"non-ASCII free text", Op::UpdateUserInfo, R"({"MSG_CODE":0,"MSG_INFO":"Überlast 忙"})", 0,
     "Überlast 忙"},
    {"third outcome of the tool list", Op::UserProductInfo,
     R"({"MSG_CODE":2,"MSG_INFO":"NO_PRODUCT"})", 2, "NO_PRODUCT"},
    {"tool list", Op::UserProductInfo,
     R"({"MSG_CODE":1,"PRODUCT_INFO":[{"product_name":"MX31","serial_number":"A1","serial_id":7}]})",
     1, R"([{"product_name":"MX31","serial_number":"A1","serial_id":7}])"},
    {"success without its data member", Op::SoftwareInfo, R"({"MSG_CODE":1,"MSG_INFO":""})", 1,
     ""},
    {"success of an operation without data", Op::OEM_UserReg, R"({"MSG_CODE":1,"MSG_INFO":"OK"})",
     1, ""},
    {"version info", Op::AutoUpdate,
     R"({"MSG_CODE":1,"VERSION_INFO":{"url":"http://h/Installer.exe","version":"V9.0"}})", 1,
     R"({"url":"http://h/Installer.exe","version":"V9.0"})"},
    {"user details", Op::GetUserInfor,
     R"({"MSG_CODE":1,"MSG_INFO":"","RESULT":{"first":"Ann","middle":""}})", 1,
     R"({"first":"Ann","middle":""})"},
    {"failure without MSG_INFO", Op::GetUserInfor, R"({"MSG_CODE":0})", 0, ""},
    {"data text with markup characters", Op::UserLogin,
     R"({"MSG_CODE":1,"User_Info":{"User_reName":"A&B <C>","is_right":false}})", 1,
     R"({"User_reName":"A&B <C>","is_right":false})"},
};

TEST_F(MySoapTest, RepliesAreReadByPosition) {
  for (const ReplyCase& c : kReplyCases) {
    SCOPED_TRACE(c.name);
    server_.AnswerResult(c.reply);
    CMySoap soap;
    EXPECT_EQ(RunOperation(soap, c.op), 0);
    EXPECT_EQ(soap.soapFailed, 0);
    EXPECT_EQ(soap.msgCode, c.msgCode);
    // The whole reply is kept unchanged in replyText, whatever is made of it.
    EXPECT_EQ(soap.replyText, QString::fromUtf8(c.reply));
    const QString expected = c.key != nullptr ? Tx(c.key) : QString::fromUtf8(c.message);
    // With a text library, the expected text must not be empty, so an empty message cannot pass
    // merely by equalling an empty expectation.
    if (c.key != nullptr && home_.HasTextLibrary()) {
      EXPECT_FALSE(expected.isEmpty());
    }
    EXPECT_EQ(soap.message, expected);
    EXPECT_EQ(soap.GetMessage(), soap.message);
    // section between the last two double quotes: for {"MSG_CODE":0,"MSG_INFO":"USER_NAME_REG"}
    // the last field is } and the one before it is USER_NAME_REG.
    const QString code = QString::fromUtf8(c.reply).section(u'"', -2, -2);
    if (c.key != nullptr) {
      // A known code is replaced by its text, never shown as the code itself.
      EXPECT_NE(soap.message, code);
    }
    // Callers decide on the code itself, not on its translated text.
    const bool failed = c.msgCode != 1 && QString::fromUtf8(c.reply).contains("MSG_INFO");
    // resultCode holds the raw code only when MSG_CODE is not 1 and MSG_INFO is present. The third
    // outcome, with code 2, gives NO_PRODUCT, while the failure without MSG_INFO and the cut-off
    // reply give empty.
    EXPECT_EQ(soap.resultCode, failed ? code : QString());
  }
}

// Two products check that records are split correctly and that the serial id is read as a number.
TEST_F(MySoapTest, ToolListReplyGivesLabelledRecords) {
  server_.AnswerResult(
      R"({"MSG_CODE":1,"PRODUCT_INFO":[{"product_name":"MX31","serial_number":"A1","serial_id":7},{"product_name":"MX90PRO","serial_number":"B2","serial_id":12}]})");
  CMySoap soap;
  ASSERT_EQ(soap.UserProductInfo("Demo"), 0);
  ASSERT_EQ(soap.msgCode, 1);
  const auto products = ReadProductList(soap.GetMessage());
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0].productName, "MX31");
  EXPECT_EQ(products[0].serialNumber, "A1");
  EXPECT_EQ(products[0].serialId, 7);
  EXPECT_EQ(products[0].label, "A1( MX31 )");
  EXPECT_EQ(products[1].label, "B2( MX90PRO )");
  EXPECT_EQ(products[1].serialId, 12);
}

TEST_F(MySoapTest, EmptyOrMissingResultElementIsAnEmptyReply) {
  // A self-closing, an empty and an absent result element must all read the same way.
  for (const std::string& inner : {std::string("<UserLoginResult/>"),
                                   std::string("<UserLoginResult></UserLoginResult>"), std::string()}) {
    SCOPED_TRACE(inner);
    server_.SetHandler([inner](const test_support::SoapRequest&) {
      return SoapReply{200, "text/xml; charset=utf-8",
                       test_support::ResponseEnvelope("UserLogin", inner)};
    });
    CMySoap soap;
    EXPECT_EQ(soap.UserLogin("demo", "demo123"), 0);
    EXPECT_EQ(soap.soapFailed, 0);
    // msgCode -1 and an empty replyText, with soapFailed 0, mean the service answered but no
    // result was read.
    EXPECT_EQ(soap.msgCode, -1);
    EXPECT_TRUE(soap.message.isEmpty());
    EXPECT_TRUE(soap.replyText.isEmpty());
  }
}

TEST_F(MySoapTest, HeaderInReplyIsIgnored) {
  server_.SetHandler([](const test_support::SoapRequest&) {
    return SoapReply{
        200, "text/xml; charset=utf-8",
        test_support::ResponseEnvelope(
            "UserLogin", test_support::ResultElement("UserLogin", R"({"MSG_CODE":1,"User_Info":{}})"),
            R"(<MySoapHeader xmlns="http://tempuri.org/"><Username>u</Username><Password>p</Password></MySoapHeader>)")};
  });
  CMySoap soap;
  EXPECT_EQ(soap.UserLogin("demo", "demo123"), 0);
  EXPECT_EQ(soap.msgCode, 1);
  // A SOAP header in the reply changes nothing. The message is the User_Info member, here an empty
  // object.
  EXPECT_EQ(soap.message, "{}");
}

// --- failures of the SOAP layer ---------------------------------------------------------------

// "soap error:%d,soap faultcode:%s,soap faultstring:%s/n"
struct Fault {
  bool matches = false;
  int error = 0;
  QString code, text;
};

// The pattern is anchored at both ends, so text around it makes matches false.
// DotMatchesEverything lets a fault string with line breaks still match. The captures are greedy,
// so the text splits at the last ",soap faultstring:" it contains.
Fault ReadFaultText(const QString& replyText) {
  static const QRegularExpression pattern(
      QStringLiteral("^soap error:(-?\\d+),soap faultcode:(.*),soap faultstring:(.*)/n$"),
      QRegularExpression::DotMatchesEverythingOption);
  const auto match = pattern.match(replyText);
  Fault fault;
  if (!match.hasMatch()) return fault;
  fault.matches = true;
  fault.error = match.captured(1).toInt();
  fault.code = match.captured(2);
  fault.text = match.captured(3);
  return fault;
}

// The common checks for a call that got no usable answer: a non-zero return, the failure flag set,
// no code and no message, and a reply text in the fault format carrying the same number the call
// returned.
void ExpectNoAnswer(const CMySoap& soap, int returned) {
  EXPECT_NE(returned, 0);
  EXPECT_EQ(soap.soapFailed, 1);
  EXPECT_EQ(soap.msgCode, -1);
  EXPECT_TRUE(soap.message.isEmpty());
  // The fault text must stay under 1024 bytes once encoded as UTF-8, however long the service's
  // fault is.
  EXPECT_LE(soap.replyText.toUtf8().size(), 1023);
  const Fault fault = ReadFaultText(soap.replyText);
  EXPECT_TRUE(fault.matches) << soap.replyText.toStdString();
  EXPECT_EQ(fault.error, returned);
}

TEST_F(MySoapTest, ConnectionRefusedIsNoAnswer) {
  // A loopback port with no listener, so the connection is refused at once.
  home_.UseEndpoint("http://127.0.0.1:" + std::to_string(test_support::UnusedLoopbackPort()) +
                    "/webs/WebService.asmx");
  CMySoap soap;
  const int error = soap.UserLogin("demo", "demo123");
  ExpectNoAnswer(soap, error);
  EXPECT_TRUE(ReadFaultText(soap.replyText).text.contains("refused", Qt::CaseInsensitive))
      << soap.replyText.toStdString();
  // Nothing answered: no status, and the trace says so.
  EXPECT_EQ(soap.httpStatus, 0);
  EXPECT_EQ(soap.noResultTrace, QString("UserLogin: no answer, soap error %1").arg(error));
}

TEST_F(MySoapTest, HttpErrorIsNoAnswer) {
  server_.SetHandler([](const test_support::SoapRequest&) {
    return SoapReply{500, "text/html", "<html><body>Internal Server Error</body></html>"};
  });
  CMySoap soap;
  const int error = soap.GetUserInfor("demo");
  ExpectNoAnswer(soap, error);
  // With an HTTP error status and no SOAP fault, the status itself is the returned error.
  EXPECT_EQ(error, 500);
}

TEST_F(MySoapTest, NotFoundIsNoAnswer) {
  server_.SetHandler([](const test_support::SoapRequest&) {
    return SoapReply{404, "text/plain", "Not Found"};
  });
  CMySoap soap;
  const int error = soap.GetUserInfor("demo");
  ExpectNoAnswer(soap, error);
  EXPECT_EQ(error, 404);
}

TEST_F(MySoapTest, MalformedReplyIsNoAnswer) {
  server_.SetHandler([](const test_support::SoapRequest&) {
    // A well-formed start with no closing elements and no result element.
    return SoapReply{200, "text/xml", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Other/>"};
  });
  CMySoap soap;
  ExpectNoAnswer(soap, soap.GetUserInfor("demo"));
}

TEST_F(MySoapTest, Soap11FaultIsReported) {
  server_.SetHandler([](const test_support::SoapRequest&) {
    return SoapReply{500, "text/xml; charset=utf-8",
                     test_support::Soap11Fault("soap:Server", "Server was unable to process request.")};
  });
  CMySoap soap;
  const int error = soap.SoftwareInfo("{\"product_id\":3}");
  ExpectNoAnswer(soap, error);
  const Fault fault = ReadFaultText(soap.replyText);
  EXPECT_TRUE(fault.code.endsWith(":Server")) << fault.code.toStdString();
  EXPECT_EQ(fault.text, "Server was unable to process request.");
}

TEST_F(MySoapTest, Soap12FaultGivesSubcodeOrCodeAndReason) {
  struct Case {
    const char* subcode;
    const char* expectedCodeSuffix;
  };
  // With a subcode, the reported code ends with the subcode's local name. With an empty subcode,
  // it falls back to the top-level code.
  for (const Case c : {Case{"t:BadRequest", "BadRequest"}, Case{"", "Sender"}}) {
    SCOPED_TRACE(c.subcode);
    server_.SetHandler([c](const test_support::SoapRequest&) {
      return SoapReply{500, "application/soap+xml; charset=utf-8",
                       test_support::Soap12Fault("soap:Sender", c.subcode, "Bad request text")};
    });
    CMySoap soap;
    const int error = soap.AutoUpdate("{}");
    ExpectNoAnswer(soap, error);
    const Fault fault = ReadFaultText(soap.replyText);
    EXPECT_TRUE(fault.code.endsWith(c.expectedCodeSuffix)) << fault.code.toStdString();
    EXPECT_EQ(fault.text, "Bad request text");
  }
}

// What the service answered instead of a usable result, on one line for the log and support.
TEST_F(MySoapTest, NoResultTraceNamesWhatTheServiceAnswered) {
  struct Case {
    const char* what;
    SoapReply reply;
    int httpStatus;
    // Faults whose text is checked separately, or is too long to state here, are matched by prefix
    // only.
    QString trace;  // expected whole, or its start when prefix is set
    bool prefix = false;
  };
  const std::string xml = "text/xml; charset=utf-8";
  auto result = [](const std::string& text) {
    return test_support::ResponseEnvelope("GetUserInfor", test_support::ResultElement("GetUserInfor", text));
  };
  // Only the last case has a usable result: even a refusal from the service counts as a result and
  // gives an empty trace.
  const std::vector<Case> cases = {
      {"fault with a line break", {500, xml, test_support::Soap11Fault("soap:Server", "Down for\nmaintenance\t(2h)")},
       500, "GetUserInfor: HTTP 500, faultcode ", true},
      {"empty result", {200, xml, test_support::ResponseEnvelope("GetUserInfor", "")}, 200,
       "GetUserInfor: HTTP 200, empty result"},
      {"result without MSG_CODE", {200, xml, result("<html>busy</html>")}, 200,
       "GetUserInfor: HTTP 200, result without MSG_CODE"},
      {"not found", {404, "text/plain", "Not Found"}, 404, "GetUserInfor: HTTP 404, no SOAP fault"},
      {"error page", {503, "text/html", "<html><body>Busy</body></html>"}, 503,
       "GetUserInfor: HTTP 503, no SOAP fault"},
      {"long fault", {500, xml, test_support::Soap11Fault("soap:Server", std::string(2000, 'x'))}, 500,
       "GetUserInfor: HTTP 500, faultcode ", true},
      {"success", {200, xml, result(R"({"MSG_CODE":0,"MSG_INFO":"USER_DOES_NOT_EXIST"})")}, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c is captured by reference and stays valid while this iteration's call runs; each request
    // gets a copy of the reply.
    server_.SetHandler([&c](const test_support::SoapRequest&) { return c.reply; });
    CMySoap soap;
    soap.GetUserInfor("demo");
    EXPECT_EQ(soap.httpStatus, c.httpStatus);
    if (c.prefix) {
      EXPECT_TRUE(soap.noResultTrace.startsWith(c.trace)) << soap.noResultTrace.toStdString();
    } else {
      EXPECT_EQ(soap.noResultTrace, c.trace);
    }
    // Whatever the service sends, the trace is one line of at most 300 characters with no control
    // characters. The 2000-character fault checks the length limit.
    EXPECT_LE(soap.noResultTrace.size(), 300);
    for (QChar ch : soap.noResultTrace) EXPECT_NE(ch.category(), QChar::Other_Control);
  }
  // The fault's text, its line break and tab made blanks.
  server_.SetHandler([&](const test_support::SoapRequest&) { return cases[0].reply; });
  CMySoap soap;
  soap.GetUserInfor("demo");
  EXPECT_TRUE(soap.noResultTrace.endsWith(", faultstring Down for maintenance (2h)"))
      << soap.noResultTrace.toStdString();
}

TEST_F(MySoapTest, SilentServiceTimesOutAsNoAnswer) {
  test_support::SilentListener silent;
  home_.UseEndpoint("http://127.0.0.1:" + std::to_string(silent.Port()) + "/webs/WebService.asmx");
  CMySoap soap;
  // The default timeout is 60 seconds. One second keeps the test short, and the 20-second bound
  // leaves room for a slow host while still catching a wait for the full default.
  EXPECT_EQ(soap.timeoutSeconds, 60);
  soap.timeoutSeconds = 1;
  QElapsedTimer timer;
  timer.start();
  const int error = soap.GetUserInfor("demo");
  ExpectNoAnswer(soap, error);
  EXPECT_LT(timer.elapsed(), 20000);
}

// The stub stops however soon after its start it is stopped: a stop before its thread listened
// once left the thread waiting for a connection that never came.
TEST(SoapStubServerTest, StopsRightAfterItStarts) {
  // Each pass builds and destroys a stub right away. A stop that did not return would hang the
  // test instead of failing an assertion.
  for (int i = 0; i < 200; ++i) SoapStubServer server;
}

}  // namespace
