#include "support/soap_stub_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

constexpr const char* kServicePath = "/webs/WebService.asmx";

std::string OperationFromAction(std::string action) {
  if (!action.empty() && action.front() == '"') action.erase(0, 1);
  if (!action.empty() && action.back() == '"') action.pop_back();
  const size_t slash = action.rfind('/');
  return slash == std::string::npos ? action : action.substr(slash + 1);
}

// Port 0 lets the kernel choose a free port, and getsockname reads the choice back into *port. On
// failure the descriptor is closed before throwing, so the caller owns a descriptor only on
// success.
int BoundLoopbackSocket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

SoapStubServer::SoapStubServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Post(kServicePath, [this](const httplib::Request& req, httplib::Response& res) {
    SoapRequest request;
    request.path = req.path;
    request.soapAction = req.get_header_value("SOAPAction");
    request.contentType = req.get_header_value("Content-Type");
    request.connection = req.get_header_value("Connection");
    request.httpVersion = req.version;
    request.body = req.body;
    request.operation = OperationFromAction(request.soapAction);
    request.remotePort = req.remote_port;
    // The handler is copied under the lock and called after the lock is released. A slow handler
    // therefore does not block SetHandler or Requests, and a handler swapped mid-call only affects
    // later requests.
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the reply is made, so requests that get the 500 reply are listed too.
      requests_.push_back(request);
      handler = handler_;
    }
    const SoapReply reply = handler ? handler(request) : SoapReply{500, "text/plain", "no reply"};
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType.c_str());
  });
  // bind_to_any_port reports failure as a non-positive value.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("stub server: no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the thread listens does nothing, and the thread would then wait for ever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop ends listen_after_bind, and the join waits for the thread before server_ is destroyed with
// the object.
SoapStubServer::~SoapStubServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string SoapStubServer::Endpoint() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kServicePath;
}

void SoapStubServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void SoapStubServer::AnswerResult(const std::string& result) {
  SetHandler([result](const SoapRequest& request) {
    return SoapReply{200, "text/xml; charset=utf-8",
                     ResponseEnvelope(request.operation, ResultElement(request.operation, result))};
  });
}

// Returns a copy, so a test can inspect it while further requests arrive.
std::vector<SoapRequest> SoapStubServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

SoapRequest SoapStubServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.empty() ? SoapRequest{} : requests_.back();
}

// Only &, < and > are replaced and quotes pass through unchanged, so the result is meant for
// element text: "a<b&c" becomes "a&lt;b&amp;c".
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ResponseEnvelope(const std::string& operation, const std::string& innerXml,
                             const std::string& headerXml) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
         (headerXml.empty() ? std::string() : "<soap:Header>" + headerXml + "</soap:Header>") +
         "<soap:Body><" + operation + "Response xmlns=\"http://tempuri.org/\">" + innerXml +
         "</" + operation + "Response></soap:Body></soap:Envelope>";
}

// The result is escaped, so "1 < 2" arrives as text inside <OpResult>.
std::string ResultElement(const std::string& operation, const std::string& result) {
  return "<" + operation + "Result>" + XmlEscape(result) + "</" + operation + "Result>";
}

std::string Soap11Fault(const std::string& faultcode, const std::string& faultstring) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soap:Body><soap:Fault><faultcode>" +
         XmlEscape(faultcode) + "</faultcode><faultstring>" + XmlEscape(faultstring) +
         "</faultstring><detail/></soap:Fault></soap:Body></soap:Envelope>";
}

// Uses the SOAP 1.2 envelope namespace and adds the Subcode element only when subcode is
// non-empty.
std::string Soap12Fault(const std::string& code, const std::string& subcode,
                        const std::string& reason) {
  std::string codeXml = "<soap:Value>" + XmlEscape(code) + "</soap:Value>";
  if (!subcode.empty()) {
    codeXml += "<soap:Subcode><soap:Value>" + XmlEscape(subcode) + "</soap:Value></soap:Subcode>";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:t=\"urn:torvane:test\">"
         "<soap:Body><soap:Fault><soap:Code>" +
         codeXml + "</soap:Code><soap:Reason><soap:Text xml:lang=\"en\">" + XmlEscape(reason) +
         "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

// The socket is closed at once, so the returned port is free and nothing listens on it.
int UnusedLoopbackPort() {
  int port = 0;
  ::close(BoundLoopbackSocket(&port));
  return port;
}

// With a backlog of 8 the kernel completes up to that many connections without accept, and nothing
// here ever reads from them or writes to them.
SilentListener::SilentListener() {
  fd_ = BoundLoopbackSocket(&port_);
  if (::listen(fd_, 8) != 0) {
    ::close(fd_);
    throw std::runtime_error("listen failed");
  }
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace test_support
