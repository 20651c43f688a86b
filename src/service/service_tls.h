#pragma once
// TLS for an https service endpoint: the server's certificate chain is verified against the
// system's store and the CA file named in Dovalink.cfg, and its name against the endpoint's
// host. A refused certificate leaves the call without an answer and says why in the log.
#include <QString>

#include <csignal>
#include <string>

struct soap;

namespace service_tls {

bool IsHttps(const std::string& endpoint);

// Sets up a fresh SOAP context for endpoint; nothing to do for plain http. SOAP_OK, or the
// SOAP error (with its fault set) when the context cannot be set up, e.g. an unreadable CA file.
int Prepare(struct soap* soap, const std::string& endpoint, const QString& caFile);

// After a failed exchange with an https endpoint: logs why the connection was refused.
void LogFailure(struct soap* soap, const std::string& endpoint, int error);

// OpenSSL writes to the socket with write(): a peer that closes early must not end the process
// with SIGPIPE. Blocks the signal on this thread while alive and drops one it raised.
class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t previous_;
  bool wasPending_ = false;
};

}  // namespace service_tls
