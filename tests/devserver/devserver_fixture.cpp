/*
 * Gives the devserver tests one shared server process and a SOAP client built from outside
 * libraries. SetUpTestSuite starts the process kept in the static server_, SetUp checks it still
 * runs and clears its faults before each test, and TearDownTestSuite stops it. Call dumps the JSON
 * and hands it to CallRaw, which builds the envelope with Envelope and posts it through PostSoap.
 * PostSoap turns the HTTP reply into a SoapAnswer.
 */
#include "devserver_fixture.h"

#include <QCryptographicHash>
#include <pugixml.hpp>

#include <sstream>

namespace devserver_test {

// Shared by every test of a suite; Server() and Port() dereference it unchecked, so it must exist
// between the suite's setup and teardown.
std::unique_ptr<test_support::DevserverProcess> DevserverTest::server_;

void DevserverTest::SetUpTestSuite() {
  server_ = std::make_unique<test_support::DevserverProcess>();
  ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
}

void DevserverTest::TearDownTestSuite() { server_.reset(); }

void DevserverTest::SetUp() {
  ASSERT_TRUE(server_ && server_->IsRunning());
  // All tests share the process, so a rule left by one test would otherwise still act on the next.
  ASSERT_TRUE(server_->ClearFaults()) << server_->Error().toStdString();
}

std::string Envelope(const std::string& operation, const std::string& argument,
                     const std::string& argumentElement) {
  // An explicit element name wins; otherwise UserComplaint takes contents and every other
  // operation takes information.
  const std::string element =
      !argumentElement.empty() ? argumentElement
                               : (operation == "UserComplaint" ? "contents" : "information");
  pugi::xml_document doc;
  auto envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = "http://schemas.xmlsoap.org/soap/envelope/";
  envelope.append_attribute("xmlns:SOAP-ENC") = "http://schemas.xmlsoap.org/soap/encoding/";
  envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  envelope.append_attribute("xmlns:tempuri") = "http://tempuri.org/";
  auto call = envelope.append_child("SOAP-ENV:Body").append_child(("tempuri:" + operation).c_str());
  // text().set writes <, & and > as entities, so the server must undo XML escaping before it reads
  // the JSON.
  call.append_child(("tempuri:" + element).c_str()).text().set(argument.c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

SoapAnswer PostSoap(int port, const Post& post) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  httplib::Headers headers;
  // Left out entirely when unset; when set, the value goes out exactly as given, quotes included.
  if (post.soapAction) headers.emplace("SOAPAction", *post.soapAction);
  SoapAnswer answer;
  auto res = client.Post("/webs/WebService.asmx", headers, post.body, post.contentType);
  // No response at all (refused, broken off or timed out) leaves status 0 and every other field
  // empty.
  if (!res) return answer;
  answer.status = res->status;
  answer.contentType = res->get_header_value("Content-Type");
  answer.body = res->body;
  pugi::xml_document doc;
  // A body that is not XML keeps only status, content type and raw body, with hasResult false.
  if (!doc.load_string(res->body.c_str())) return answer;
  // The answer's prefixes are the server's choice: look at local names.
  auto local = [](const pugi::xml_node& n) {
    std::string name = n.name();
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  };
  for (auto n : doc.select_nodes("//*")) {
    const auto node = n.node();
    const auto name = local(node);
    // A local name ending in Result and longer than six letters, e.g. GetUserInforResult; an empty
    // element still sets hasResult, with result empty.
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "Result") == 0) {
      answer.hasResult = true;
      answer.result = node.text().get();
    } else if (name == "faultcode") {
      answer.faultCode = node.text().get();
    } else if (name == "faultstring") {
      answer.faultString = node.text().get();
    } else if (name == "Value" && answer.faultCode.empty()) {
      answer.faultCode = node.text().get();
    } else if (name == "Text" && local(node.parent()) == "Reason") {
      answer.faultString = node.text().get();
    }
  }
  if (answer.hasResult) {
    // Parsed without exceptions: text that is not JSON leaves json discarded, while result keeps
    // the raw text.
    answer.json = Json::parse(answer.result, nullptr, false);
  }
  return answer;
}

SoapAnswer CallRaw(int port, const std::string& operation, const std::string& requestJson) {
  return PostSoap(port, Post{Envelope(operation, requestJson),
                             "\"http://tempuri.org/" + operation + "\""});
}

SoapAnswer Call(int port, const std::string& operation, const Json& request) {
  // Json is ordered_json, so members go out in insertion order.
  return CallRaw(port, operation, request.dump());
}

std::string Md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

}  // namespace devserver_test
