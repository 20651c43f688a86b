/*
 * Serves the SOAP service, two file folders and the admin routes from one httplib server, plain or
 * over TLS, and logs each non-admin request once. A pre-routing handler clears a thread_local
 * record on the worker thread. Handlers then fill in the fault and reply text and call Record
 * before httplib writes the body. The logger records whatever no handler did. Fault rules are
 * decided per path: refusals drop the connection, status rules answer at once, and SOAP-level
 * rules apply only to the operation they name. Callers construct, Bind, then Run, which blocks
 * until Stop.
 */
#include "server.h"

#include <chrono>
#include <thread>

#include "mirror.h"
#include "operations.h"
#include "soap.h"
#include "transfer.h"

namespace devserver {
namespace {

// Used both as the route and as the one path whose request body Entry keeps in the log.
constexpr const char* kEndpointPath = "/webs/WebService.asmx";

// httplib runs a request's handler and then its logger on the same worker thread; this carries
// what the logger should record beyond the request and the status.
struct CurrentRequest {
  bool logged = false;
  std::string fault;
  std::string reply;
};
// Reset for every request by the pre-routing handler, so a worker thread never carries one
// request's fault, reply or logged flag into the next.
thread_local CurrentRequest tCurrent;

// Turns the bind host into one usable in a URL: wildcard binds map to loopback and IPv6 literals
// get brackets, e.g. "::" gives "[::1]" and "fe80::1" gives "[fe80::1]".
std::string UrlHost(const std::string& host) {
  if (host.empty() || host == "0.0.0.0") return "127.0.0.1";
  if (host == "::") return "[::1]";
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

LoggedRequest Entry(const httplib::Request& req, int status) {
  LoggedRequest e;
  e.method = req.method;
  e.path = req.path;
  e.soapAction = req.get_header_value("SOAPAction");
  e.range = req.get_header_value("Range");
  e.status = status;
  if (req.path == kEndpointPath) e.body = req.body;
  return e;
}

}  // namespace

// With TLS the server is checked right away, so a bad certificate or key throws here rather than
// failing later in Run.
DevServer::DevServer(const DataFolder& data, Store& store, Faults& faults, const TlsFiles* tls)
    : data_(data), store_(store), faults_(faults), outbox_(data.outbox) {
  if (tls != nullptr) {
    auto server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot serve TLS with " + tls->certificate.string());
    http_ = std::move(server);
    scheme_ = "https";
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  // Each request is handled on a pool of 16 worker threads, which is what makes the thread_local
  // record per request.
  http_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  // Bodies over 16 * 1024 * 1024 = 16777216 bytes are rejected by httplib before any handler runs.
  http_->set_payload_max_length(16 * 1024 * 1024);
  http_->set_read_timeout(30);
  http_->set_write_timeout(60);
  AddRoutes();
}

DevServer::~DevServer() { Stop(); }

bool DevServer::Bind(const std::string& host, int port) {
  // Port 0 lets the system pick; bind_to_any_port returns the chosen port, or a value <= 0 on
  // failure, and addresses_ stays unset on any failure.
  if (port == 0) {
    port = http_->bind_to_any_port(host);
    if (port <= 0) return false;
  } else if (!http_->bind_to_port(host, port)) {
    return false;
  }
  addresses_.port = port;
  addresses_.base = scheme_ + "://" + UrlHost(host) + ":" + std::to_string(port);
  addresses_.endpoint = addresses_.base + kEndpointPath;
  addresses_.mirror = addresses_.base + "/mirror/";
  addresses_.download = addresses_.base + "/Update/download/";
  addresses_.admin = addresses_.base + "/admin/";
  return true;
}

void DevServer::Run() { http_->listen_after_bind(); }

void DevServer::Stop() { http_->stop(); }

void DevServer::WaitUntilRunning(const std::atomic<bool>& runEnded) const {
  // Polls every millisecond; runEnded lets the caller stop waiting when Run returned without ever
  // listening.
  while (!http_->is_running() && !runEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool DevServer::PassFaults(const httplib::Request& req, httplib::Response& res,
                           FaultDecision& fault) {
  fault = faults_.Decide(req.path);
  if (fault.refuse) {
    tCurrent.fault = "refused";
    // The log shows status 0 as no answer. It is recorded before the drop because no body will
    // follow. The 503 set afterwards only feeds httplib's write to the dead connection.
    res.status = 0;  // logged as no answer
    Record(req, res);
    DropConnection(req);
    res.status = 503;  // what httplib tries to write goes nowhere
    return false;
  }
  if (fault.status != 0) {
    tCurrent.fault = "status";
    res.status = fault.status;
    res.set_content("status set by fault injection\n", "text/plain");
    return false;
  }
  return true;
}

void DevServer::Record(const httplib::Request& req, const httplib::Response& res) {
  // The flag makes a second call, from the handler and then the logger, a no-op.
  if (tCurrent.logged) return;
  tCurrent.logged = true;
  LoggedRequest e = Entry(req, res.status);
  e.fault = tCurrent.fault;
  e.reply = tCurrent.reply;
  log_.Add(std::move(e));
}

void DevServer::AddRoutes() {
  http_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tCurrent = {};
    // Unhandled lets routing go on to the normal handlers after the reset.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Requests no handler recorded (no route matched); handlers record theirs before the body
  // goes out, so a client that got its answer finds its request in the log.
  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    // A path starting with "/admin/" is never logged here, so inspecting the log does not add to
    // it.
    if (!tCurrent.logged && req.path.rfind("/admin/", 0) != 0) Record(req, res);
  });

  http_->Post(kEndpointPath, [this](const httplib::Request& req, httplib::Response& res) {
    HandleSoap(req, res);
    Record(req, res);
  });
  http_->Get(kEndpointPath, [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "POST");
    res.set_content("The service is called with SOAP 1.1 requests (POST).\n", "text/plain");
  });
  http_->Get(R"(/mirror/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    FaultDecision fault;
    // matches[1] is the path after "/mirror/"; when a fault answered the request, no file is
    // served but the request is still recorded.
    if (PassFaults(req, res, fault)) ServeFile(req, res, data_.mirror, req.matches[1], fault);
    Record(req, res);
  });
  http_->Get(R"(/Update/download/(.+))",
            [this](const httplib::Request& req, httplib::Response& res) {
              FaultDecision fault;
              if (PassFaults(req, res, fault)) {
                ServeFile(req, res, data_.download, req.matches[1], fault);
              }
              Record(req, res);
            });
  AddAdminRoutes(*http_, store_, faults_, outbox_, log_);
}

void DevServer::HandleSoap(const httplib::Request& req, httplib::Response& res) {
  FaultDecision fault;
  if (!PassFaults(req, res, fault)) return;
  // The envelope text is kept as the logged reply, then sent whole (offset 0, full size) with the
  // fault decision passed on to SendBody.
  auto send = [&](int status, std::string envelope, const char* type) {
    res.status = status;
    tCurrent.reply = envelope;
    const auto size = envelope.size();
    SendBody(res, StringSource(std::move(envelope)), 0, size, type, fault);
  };
  constexpr const char* kXml11 = "text/xml; charset=utf-8";
  auto sendFault = [&](SoapFault::Code code, std::string text) {
    send(500, SoapFault11(SoapFault{code, std::move(text)}), kXml11);
  };

  // A rule for one operation leaves the others' answers alone; the SOAPAction names it.
  if (!fault.operation.empty()) {
    std::string action = req.get_header_value("SOAPAction");
    std::erase(action, '"');
    if (action.substr(action.rfind('/') + 1) != fault.operation) {
      // Only the SOAP-level parts are cleared; refusal and status rules were already applied by
      // PassFaults whatever the operation.
      fault.soapFault.clear();
      fault.reply.reset();
      fault.omitResult = false;
    }
  }
  if (!fault.soapFault.empty()) {
    const SoapFault injected{SoapFault::Code::Server, "fault set by fault injection"};
    // Only the value "1.2" selects the SOAP 1.2 form; any other non-empty value gives a 1.1 fault.
    if (fault.soapFault == "1.2") {
      send(500, SoapFault12(injected), "application/soap+xml; charset=utf-8");
    } else {
      send(500, SoapFault11(injected), kXml11);
    }
    return;
  }
  const std::string contentType = req.get_header_value("Content-Type");
  // Prefix matches, so "text/xml; charset=utf-8" passes, a SOAP 1.2 type gets VersionMismatch and
  // any other type a Client fault.
  if (contentType.rfind("application/soap+xml", 0) == 0) {
    return sendFault(SoapFault::Code::VersionMismatch, "SOAP 1.2 is not spoken here");
  }
  if (contentType.rfind("text/xml", 0) != 0) {
    return sendFault(SoapFault::Code::Client, "a SOAP 1.1 request is sent as text/xml, not '" +
                                                  contentType + "'");
  }
  std::optional<std::string> action;
  // An absent header stays nullopt so ReadSoapRequest can tell it from an empty one.
  if (req.has_header("SOAPAction")) action = req.get_header_value("SOAPAction");
  auto parsed = ReadSoapRequest(req.body, action);
  if (auto* f = std::get_if<SoapFault>(&parsed)) return sendFault(f->code, f->text);
  const auto& call = std::get<SoapCall>(parsed);

  // Injected replies come after parsing, so the request must still be valid. omitResult wins and
  // drops the Result element; otherwise the injected text becomes the result.
  if (fault.reply || fault.omitResult) {
    send(200, SoapResponse(call.operation,
                           fault.omitResult ? std::nullopt : std::optional(fault.reply.value_or(""))),
         kXml11);
    return;
  }
  try {
    const ServiceContext context{store_, outbox_, addresses_.download};
    send(200, SoapResponse(call.operation, RunOperation(context, call.operation, call.argument)),
         kXml11);
  } catch (const RequestError& e) {
    sendFault(SoapFault::Code::Client, e.what());
  } catch (const std::exception& e) {
    sendFault(SoapFault::Code::Server, std::string("server error: ") + e.what());
  }
}

}  // namespace devserver
