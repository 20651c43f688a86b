#include "service/service_tls.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>

#include <ctime>
#include <mutex>

#include "log/log.h"
#include "soapH.h"
// The namespace table the gSOAP runtime links against. It lives here, not with the calls:
// the linker may pull this object out of the archive for a shared inline function alone, and
// then the runtime it calls needs the table; the calls always bring this object along.
#include "WebService.nsmap"

namespace service_tls {
namespace {

// Why the secure connection of the current call on this thread failed; empty when it did not.
// The verification callback has no other way back to the call.
thread_local std::string tWhy;

int RecordVerification(int ok, X509_STORE_CTX* store) {
  if (!ok && tWhy.empty()) {
    const int error = X509_STORE_CTX_get_error(store);
    tWhy = std::string("the certificate was refused: ") + X509_verify_cert_error_string(error) +
           " (depth " + std::to_string(X509_STORE_CTX_get_error_depth(store)) + ")";
  }
  return ok;
}

std::string HostOf(const std::string& endpoint) {
  return QUrl(QString::fromStdString(endpoint)).host().toStdString();
}

bool IsAddress(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool IsHttps(const std::string& endpoint) {
  return QUrl(QString::fromStdString(endpoint)).scheme().compare(QLatin1String("https"),
                                                                 Qt::CaseInsensitive) == 0;
}

int Prepare(struct soap* soap, const std::string& endpoint, const QString& caFile) {
  tWhy.clear();
  if (!IsHttps(endpoint)) return SOAP_OK;
  static std::once_flag once;
  std::call_once(once, [] { soap_ssl_init(); });

  const QByteArray caPath = QFile::encodeName(caFile);
  if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable()) {
    tWhy = "the CA file " + caPath.toStdString() + " cannot be read";
    return soap_set_sender_error(soap, "the CA file cannot be read", caPath.constData(),
                                 SOAP_SSL_ERROR);
  }
  // The host name is checked by OpenSSL during the handshake (below), which knows address
  // entries and the wildcard rules.
  soap->fsslverify = &RecordVerification;
  const unsigned short flags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_SSL_SKIP_HOST_CHECK |
                               SOAP_TLSv1_2 | SOAP_TLSv1_3;
  if (soap_ssl_client_context(soap, flags, nullptr, nullptr,
                              caFile.isEmpty() ? nullptr : caPath.constData(), nullptr,
                              nullptr) != SOAP_OK) {
    return soap->error;
  }
  SSL_CTX* context = soap->ctx;
  if (context == nullptr) {
    return soap_set_sender_error(soap, "TLS context missing", nullptr, SOAP_SSL_ERROR);
  }
  // The system's store is trusted beside a named CA file.
  SSL_CTX_set_default_verify_paths(context);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  const std::string host = HostOf(endpoint);
  const int named = IsAddress(host)
                        ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                        : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (named != 1) {
    return soap_set_sender_error(soap, "the endpoint's host cannot be checked", host.c_str(),
                                 SOAP_SSL_ERROR);
  }
  return SOAP_OK;
}

void LogFailure(struct soap* soap, const std::string& endpoint, int error) {
  if (!IsHttps(endpoint)) return;
  const std::string host = HostOf(endpoint);
  if (!tWhy.empty()) {
    WriteLog(LOG_NORMAL, "service TLS: no secure connection to %s: %s", host.c_str(),
             tWhy.c_str());
  } else if (error == SOAP_SSL_ERROR) {
    const char* text = soap != nullptr ? soap_fault_string(soap) : nullptr;
    WriteLog(LOG_NORMAL, "service TLS: no secure connection to %s: %s", host.c_str(),
             text != nullptr ? text : "");
  }
}

SigpipeBlock::SigpipeBlock() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
  sigset_t pending;
  sigpending(&pending);
  wasPending_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeBlock::~SigpipeBlock() {
  if (!wasPending_) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace service_tls
