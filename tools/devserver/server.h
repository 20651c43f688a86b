#pragma once
// One HTTP server for everything the client talks to:
//   POST /webs/WebService.asmx   the SOAP service
//   GET  /mirror/...             the download mirror (data folder "mirror")
//   GET  /Update/download/...    the download link folder with kestrin.bin (data folder "download")
//   /admin/...                   fault injection and inspection, from loopback only
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

#include "faults.h"
#include "mail.h"
#include "request_log.h"
#include "seed.h"
#include "store.h"
#include "tls.h"

namespace devserver {

struct Addresses {
  int port = 0;
  std::string base;      // http://host:port (https:// with TLS)
  std::string endpoint;  // the SOAP endpoint
  std::string mirror;    // download mirror base, ends in "/"
  std::string download;  // download link folder, ends in "/"
  std::string admin;     // ends in "/"
};

class DevServer {
 public:
  // With tls every address is served over TLS with that certificate.
  DevServer(const DataFolder& data, Store& store, Faults& faults, const TlsFiles* tls = nullptr);
  ~DevServer();

  // Binds host:port (port 0: a free port). False when the address cannot be bound.
  bool Bind(const std::string& host, int port);
  const Addresses& addresses() const { return addresses_; }
  // Serves until Stop() is called (from any thread).
  void Run();
  // Blocks until Run() accepts connections (or ended).
  void WaitUntilRunning(const std::atomic<bool>& runEnded) const;
  void Stop();

 private:
  void AddRoutes();
  void HandleSoap(const httplib::Request& req, httplib::Response& res);
  // Adds the request to the log once (handlers call it before their body is sent).
  void Record(const httplib::Request& req, const httplib::Response& res);
  // Applies refusal and status faults; false when the request was answered by them.
  bool PassFaults(const httplib::Request& req, httplib::Response& res, FaultDecision& fault);

  const DataFolder& data_;
  Store& store_;
  Faults& faults_;
  Outbox outbox_;
  RequestLog log_;
  std::unique_ptr<httplib::Server> http_;
  std::string scheme_ = "http";
  Addresses addresses_;
};

// Admin endpoints; see README.md.
void AddAdminRoutes(httplib::Server& http, Store& store, Faults& faults, Outbox& outbox,
                    RequestLog& log);

}  // namespace devserver
