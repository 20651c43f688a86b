#pragma once
// The certificate the devserver serves TLS with: self-signed, for loopback only (localhost,
// 127.0.0.1, ::1), made once per data folder and kept in <data>/tls/. A client trusts it by
// naming certificate.pem as its CA file.
#include <filesystem>

namespace devserver {

struct TlsFiles {
  std::filesystem::path certificate;  // PEM, also the CA file for clients
  std::filesystem::path key;          // PEM, owner-only
};

// Makes the key and certificate when either is missing; throws std::runtime_error on failure.
TlsFiles EnsureLoopbackCertificate(const std::filesystem::path& dataRoot);

}  // namespace devserver
