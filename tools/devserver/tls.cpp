#include "tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace devserver {
namespace {

// Adapts an OpenSSL free function into a unique_ptr deleter, so Key and Certificate release their
// object on every exit path.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS certificate: ") + what);
}

// The certificate is passed as both subject and issuer because it is self-signed, which lets the
// "hash" subject key identifier be computed from its own public key. The extension is freed
// whether or not adding it succeeded, and only then is the result checked.
void AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "cannot make an extension");
  const int added = X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  Check(added == 1, "cannot add an extension");
}

// The rename happens only after the writer returned 1 and the close succeeded. Otherwise Check
// throws, the ".new" file stays behind and the final name is untouched.
void WritePem(const std::filesystem::path& path, bool secret,
              const std::function<int(FILE*)>& write) {
  const auto temporary = path.string() + ".new";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  Check(file != nullptr, "cannot write the files");
  // Permissions are narrowed right after the file is created, before any key bytes are written to
  // it.
  if (secret) {
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write);
  }
  const int written = write(file);
  Check(std::fclose(file) == 0 && written == 1, "cannot write the files");
  std::filesystem::rename(temporary, path);
}

}  // namespace

TlsFiles EnsureLoopbackCertificate(const std::filesystem::path& dataRoot) {
  const auto folder = dataRoot / "tls";
  TlsFiles files{folder / "certificate.pem", folder / "key.pem"};
  // Both files must exist to be reused. If only one exists, a new pair is made and overwrites it.
  if (std::filesystem::exists(files.certificate) && std::filesystem::exists(files.key)) {
    return files;
  }
  std::filesystem::create_directories(folder);

  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "cannot make a key");
  Certificate certificate(X509_new());
  Check(certificate != nullptr, "cannot make a certificate");
  X509* c = certificate.get();
  X509_set_version(c, 2);  // v3, for the extensions
  // The current Unix time is the serial number, so a regenerated certificate gets a different
  // serial.
  ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(std::time(nullptr)));
  // Validity starts one day before now and ends 3650 days after now.
  X509_gmtime_adj(X509_getm_notBefore(c), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 10L * 365 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Torvane devserver"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(c, name);
  Check(X509_set_pubkey(c, key.get()) == 1, "cannot set the key");
  // Its own CA, so a client can name it as the CA file.
  AddExtension(c, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(c, NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(c, NID_ext_key_usage, "serverAuth");
  AddExtension(c, NID_subject_key_identifier, "hash");
  AddExtension(c, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  Check(X509_sign(c, key.get(), EVP_sha256()) > 0, "cannot sign");

  // The key is written before the certificate. If the certificate write then fails, the next call
  // sees it missing and regenerates both files.
  WritePem(files.key, true, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  WritePem(files.certificate, false, [&](FILE* f) { return PEM_write_X509(f, c); });
  return files;
}

}  // namespace devserver
