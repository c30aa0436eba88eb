#include "support/test_certificate.hpp"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>

namespace tess::test {

namespace {

void require(bool done) {
  if (!done) std::abort();  // no certificate: no TLS test can run
}

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Both issuer and subject are this certificate, since it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // X509_add_ext stores its own copy, so the extension is freed here in either case.
  require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1);
  X509_EXTENSION_free(extension);
}

}  // namespace

void TestCertificate::FreeKey::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void TestCertificate::FreeCertificate::operator()(X509* certificate) const { X509_free(certificate); }

TestCertificate::TestCertificate() : key_(EVP_EC_gen("P-256")), certificate_(X509_new()) {
  require(key_ && certificate_);
  X509* cert = certificate_.get();
  require(X509_set_version(cert, X509_VERSION_3) == 1);
  require(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1);
  // Starting an hour back keeps the certificate valid on a clock that runs slightly behind.
  require(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr);
  require(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr);
  require(X509_set_pubkey(cert, key_.get()) == 1);
  X509_NAME* name = X509_get_subject_name(cert);
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                     -1, -1, 0) == 1);
  require(X509_set_issuer_name(cert, name) == 1);
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  // The IP entry in subjectAltName lets a verifier that checks IP addresses match 127.0.0.1.
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
  // Signing comes after every field and extension is set, since a later change would not be
  // covered by the signature.
  require(X509_sign(cert, key_.get(), EVP_sha256()) > 0);

  BIO* out = BIO_new(BIO_s_mem());
  require(out != nullptr && PEM_write_bio_X509(out, cert) == 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out, &data);
  // The memory BIO's data is not NUL-terminated, so the returned length bounds the copy, which is
  // taken before the BIO is freed.
  pem_.assign(data, static_cast<std::size_t>(length));
  BIO_free(out);
}

}  // namespace tess::test
