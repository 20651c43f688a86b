#pragma once
// A canned SOAP service on a free loopback port: records every request and answers with what
// the test chose (a result text wrapped in the operation's response, a fault, any HTTP reply).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

struct SoapRequest {
  std::string path;
  std::string soapAction;    // the header as sent, quotes included
  std::string contentType;
  std::string connection;    // the Connection header
  std::string httpVersion;   // "HTTP/1.1"
  std::string body;
  std::string operation;     // from the SOAPAction: the text after the last "/", unquoted
  int remotePort = 0;        // tells connections apart
};

struct SoapReply {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
};

class SoapStubServer {
 public:
  using Handler = std::function<SoapReply(const SoapRequest&)>;

  SoapStubServer();  // listening on 127.0.0.1 when it returns
  ~SoapStubServer();
  SoapStubServer(const SoapStubServer&) = delete;
  SoapStubServer& operator=(const SoapStubServer&) = delete;

  int Port() const { return port_; }
  // http://127.0.0.1:<port>/webs/WebService.asmx
  std::string Endpoint() const;

  void SetHandler(Handler handler);
  // Every request answered with result (UTF-8) in <Op>Result of <Op>Response.
  void AnswerResult(const std::string& result);

  std::vector<SoapRequest> Requests() const;
  SoapRequest LastRequest() const;  // empty when none came

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<SoapRequest> requests_;
};

// XML text escaping (&, <, >).
std::string XmlEscape(const std::string& text);

// SOAP 1.1 response envelope for operation with resultXml placed inside <Op>Response as is
// (use ResultElement for the usual <Op>Result child).
std::string ResponseEnvelope(const std::string& operation, const std::string& innerXml,
                             const std::string& headerXml = "");
std::string ResultElement(const std::string& operation, const std::string& result);
std::string Soap11Fault(const std::string& faultcode, const std::string& faultstring);
// subcode empty: no Subcode element. The prefix "t" is bound to urn:torvane:test for
// application subcodes such as "t:BadRequest".
std::string Soap12Fault(const std::string& code, const std::string& subcode,
                        const std::string& reason);

// A loopback TCP port that nothing listens on (bound once, then released).
int UnusedLoopbackPort();

// A loopback listener that accepts connections (the kernel does) but never answers.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace test_support
