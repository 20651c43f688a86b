// What the service accepts as a request: a SOAP 1.1 document/literal envelope whose body
// element, SOAPAction and argument agree, carrying the operation's JSON. Everything else is
// answered with a SOAP fault (HTTP 500), never with an answer.
#include "devserver_fixture.h"

namespace devserver_test {
namespace {

// Both members, in the order the server requires; the envelope cases below break one thing at a
// time around it.
const std::string kLogin = R"({"KesUserLoginName":"demo","KesUserPassWods":"x"})";
// The SOAPAction value together with its surrounding double quotes, which the server requires.
const std::string kAction = "\"http://tempuri.org/UserLogin\"";

// Builds by hand the envelopes that Envelope cannot: no Body, a Header, two operations, or an
// unqualified or typed argument. extraNamespaces is pasted into the Envelope start tag, so it must
// begin with a space, and it may carry attributes as well as declarations.
std::string Wrap(const std::string& body, const std::string& extraNamespaces = {}) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:tempuri="http://tempuri.org/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")" +
         extraNamespaces + ">" + body + "</SOAP-ENV:Envelope>";
}

// inner is the argument element, or nothing for the missing-argument case.
std::string LoginBody(const std::string& inner) {
  return "<SOAP-ENV:Body><tempuri:UserLogin>" + inner + "</tempuri:UserLogin></SOAP-ENV:Body>";
}

using EnvelopeTest = DevserverTest;

// Every case must end in HTTP 500 with a fault code and a fault string and no Result. SOAP 1.2,
// whether given by namespace or by content type, gets VersionMismatch, and each other case gets
// Client.
TEST_F(EnvelopeTest, MalformedRequestsGetAFault) {
  struct Case {
    const char* what;
    Post post;
    // Compared as text with its prefix, since PostSoap strips prefixes from element names only.
    const char* faultCode;
  } cases[] = {
      {"not XML", {"<SOAP-ENV:Envelope", kAction}, "soap:Client"},
      {"empty body", {"", kAction}, "soap:Client"},
      {"not an envelope", {"<html><body/></html>", kAction}, "soap:Client"},
      {"SOAP 1.2 envelope",
       {R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Body/></e:Envelope>)", kAction},
       "soap:VersionMismatch"},
      {"SOAP 1.2 content type",
       {Envelope("UserLogin", kLogin), kAction, "application/soap+xml; charset=utf-8"},
       "soap:VersionMismatch"},
      {"not text/xml", {Envelope("UserLogin", kLogin), kAction, "application/json"}, "soap:Client"},
      {"no Body", {Wrap("<SOAP-ENV:Header/>"), kAction}, "soap:Client"},
      {"two operations",
       {Wrap("<SOAP-ENV:Body><tempuri:UserLogin><tempuri:information>{}</tempuri:information></tempuri:UserLogin>"
             "<tempuri:UserLogin/></SOAP-ENV:Body>"),
        kAction},
       "soap:Client"},
      {"unknown operation", {Envelope("UserLogout", kLogin), "\"http://tempuri.org/UserLogout\""},
       "soap:Client"},
      {"operation outside the service namespace",
       {Wrap("<SOAP-ENV:Body><UserLogin><information>x</information></UserLogin></SOAP-ENV:Body>"), kAction},
       "soap:Client"},
      {"no SOAPAction", {Envelope("UserLogin", kLogin), std::nullopt}, "soap:Client"},
      {"SOAPAction of another operation",
       {Envelope("UserLogin", kLogin), "\"http://tempuri.org/GetUserInfor\""}, "soap:Client"},
      {"SOAPAction in another namespace",
       {Envelope("UserLogin", kLogin), "\"http://example.org/UserLogin\""}, "soap:Client"},
      {"SOAPAction without quotes", {Envelope("UserLogin", kLogin), "http://tempuri.org/UserLogin"},
       "soap:Client"},
      {"argument missing", {Wrap(LoginBody("")), kAction}, "soap:Client"},
      {"argument not qualified", {Wrap(LoginBody("<information>" + kLogin + "</information>")), kAction},
       "soap:Client"},
      {"argument named as for UserComplaint",
       {Envelope("UserLogin", kLogin, "contents"), kAction}, "soap:Client"},
      {"UserComplaint with information",
       {Envelope("UserComplaint", "{}", "information"), "\"http://tempuri.org/UserComplaint\""},
       "soap:Client"},
      {"xsi:type on the argument",
       {Wrap(LoginBody(R"(<tempuri:information xsi:type="xsd:string">)" + kLogin + "</tempuri:information>")),
        kAction},
       "soap:Client"},
      {"encodingStyle on the envelope",
       {Wrap("<SOAP-ENV:Body/>", R"( SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")"),
        kAction},
       "soap:Client"},
      {"not JSON", {Envelope("UserLogin", "KesUserLoginName=demo"), kAction}, "soap:Client"},
      {"empty request", {Envelope("UserLogin", ""), kAction}, "soap:Client"},
      {"JSON array", {Envelope("UserLogin", "[]"), kAction}, "soap:Client"},
      {"members in another order",
       {Envelope("UserLogin", R"({"KesUserPassWods":"x","KesUserLoginName":"demo"})"), kAction},
       "soap:Client"},
      {"member missing", {Envelope("UserLogin", R"({"KesUserLoginName":"demo"})"), kAction},
       "soap:Client"},
      {"member repeated",
       {Envelope("UserLogin", R"({"KesUserLoginName":"a","KesUserLoginName":"b","KesUserPassWods":"x"})"),
        kAction},
       "soap:Client"},
      {"integer as text",
       {Envelope("SoftwareInfo", R"({"product_id":"2"})"), "\"http://tempuri.org/SoftwareInfo\""},
       "soap:Client"},
      {"flag as text",
       {Envelope("UpdateUserInfo",
                 R"({"first_name":"","middle_name":"","last_name":"","login_name":"demo","login_pwd":"",)"
                 R"("nick_name":"","telphone":"","address":"","address_two":"","city":"","country":"",)"
                 R"("state":"","zip":"","is_receive_email":"true","is_notified_update":true,"is_receive_catalog":true})"),
        "\"http://tempuri.org/UpdateUserInfo\""},
       "soap:Client"},
      // What an unescaped quote in a typed value does to the request.
      {"unescaped quote",
       {Envelope("GetUserInfor", R"({"login_name":"de"mo"})"), "\"http://tempuri.org/GetUserInfor\""},
       "soap:Client"},
  };
  // All cases run against the same server in turn; c.what names the failing case, and on a wrong
  // code the raw body is printed.
  for (const auto& c : cases) {
    const auto answer = PostSoap(Port(), c.post);
    EXPECT_EQ(answer.status, 500) << c.what;
    EXPECT_FALSE(answer.hasResult) << c.what;
    EXPECT_EQ(answer.faultCode, c.faultCode) << c.what << ": " << answer.body;
    EXPECT_FALSE(answer.faultString.empty()) << c.what;
  }
}

// A Header the service does not read must leave the answer as it would be without one.
TEST_F(EnvelopeTest, AHeaderIsAcceptedAndIgnored) {
  const std::string body = Wrap(
      "<SOAP-ENV:Header><tempuri:MySoapHeader><tempuri:Username>u</tempuri:Username>"
      "<tempuri:Password>p</tempuri:Password></tempuri:MySoapHeader></SOAP-ENV:Header>" +
      LoginBody("<tempuri:information>" + kLogin + "</tempuri:information>"));
  const auto answer = PostSoap(Port(), Post{body, kAction});
  EXPECT_EQ(answer.status, 200) << answer.body;
  // A 200 with a Result shows the Header was let through; USER_LOGIN_ERROR is the service's own
  // answer to these credentials.
  EXPECT_EQ(answer.result, R"({"MSG_CODE":0,"MSG_INFO":"USER_LOGIN_ERROR"})");
}

// The answer's shape is checked on the raw text: the response element declares the service
// namespace as its default, and Result is its first child.
TEST_F(EnvelopeTest, AnswerIsAServiceResponse) {
  const auto answer = CallRaw(Port(), "GetUserInfor", R"({"login_name":"demo"})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "text/xml; charset=utf-8");
  EXPECT_NE(answer.body.find("<GetUserInforResponse xmlns=\"http://tempuri.org/\"><GetUserInforResult>"),
            std::string::npos)
      << answer.body;
  // Only the SOAP 1.1 envelope namespace is looked for, and it may appear anywhere in the body.
  EXPECT_NE(answer.body.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos);
}

TEST_F(EnvelopeTest, EscapedTextArrivesIntact) {
  // XML escaping of the envelope and JSON escaping of the value both undone by the server.
  const Json request{{"login_name", "a\"b\\c<&>ü"}};
  const auto answer = Call(Port(), "GetUserInfor", request);
  // The name reaches the lookup intact and is just not found, so the server answered instead of
  // faulting.
  EXPECT_EQ(answer.result, R"({"MSG_CODE":0,"MSG_INFO":"USER_DOES_NOT_EXIST"})");
  const auto log = Server().Requests("/webs/");
  ASSERT_FALSE(log.isEmpty());
  const auto last = log.last().toObject();
  EXPECT_EQ(last.value("soap_action").toString(), "\"http://tempuri.org/GetUserInfor\"");
  EXPECT_TRUE(last.value("body").toString().contains("a\\\"b\\\\c&lt;&amp;&gt;ü")) << last.value("body").toString().toStdString();
}

// Each of the twenty rounds reads the log right after its call returns, so an entry written after
// the reply would fail that round.
TEST_F(EnvelopeTest, ARequestIsLoggedBeforeItIsAnswered) {
  for (int i = 0; i < 20; ++i) {
    const std::string name = "probe" + std::to_string(i);
    CallRaw(Port(), "GetUserInfor", R"({"login_name":")" + name + R"("})");
    const auto log = Server().Requests("/webs/");
    ASSERT_FALSE(log.isEmpty());
    const auto last = log.last().toObject();
    // Each name is new, so finding it in the last entry ties that entry to this very call.
    EXPECT_TRUE(last.value("body").toString().contains(QString::fromStdString(name)));
    // The reply and status must already be in the same entry when the answer arrives.
    EXPECT_TRUE(last.value("reply").toString().contains("USER_DOES_NOT_EXIST"));
    EXPECT_EQ(last.value("status").toInt(), 200);
  }
}

}  // namespace
}  // namespace devserver_test
