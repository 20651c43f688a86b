#pragma once
// Talking to a running devserver the way a SOAP client does, with independent libraries:
// httplib posts the envelope, pugixml reads the answer, nlohmann reads the result JSON.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "support/devserver_process.h"

namespace devserver_test {

using Json = nlohmann::ordered_json;

struct SoapAnswer {
  int status = 0;              // HTTP status, 0 when there was no answer
  std::string contentType;
  std::string body;
  bool hasResult = false;      // the <Op>Result element was there
  std::string result;          // its text
  std::string faultCode;       // SOAP 1.1 faultcode, or the 1.2 Code/Value
  std::string faultString;
  Json json;                   // result parsed, when it is JSON
};

// <SOAP-ENV:Envelope ...><SOAP-ENV:Body><tempuri:Op><tempuri:information>text</...>
std::string Envelope(const std::string& operation, const std::string& argument,
                     const std::string& argumentElement = {});

struct Post {
  std::string body;
  std::optional<std::string> soapAction;  // header value as sent; nullopt: no header
  std::string contentType = "text/xml; charset=utf-8";
};

SoapAnswer PostSoap(int port, const Post& post);
// The usual request: the operation's envelope with its quoted SOAPAction.
SoapAnswer CallRaw(int port, const std::string& operation, const std::string& requestJson);
SoapAnswer Call(int port, const std::string& operation, const Json& request);

std::string Md5Hex(const std::string& text);

// One devserver for all tests of a suite; faults are cleared before every test.
class DevserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  static test_support::DevserverProcess& Server() { return *server_; }
  static int Port() { return server_->Port(); }

 private:
  static std::unique_ptr<test_support::DevserverProcess> server_;
};

}  // namespace devserver_test
