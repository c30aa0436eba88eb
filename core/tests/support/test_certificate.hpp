#pragma once
// A certificate made for one test run: a fresh P-256 key and a self-signed certificate for the loopback
// address, valid for a day. A loopback TLS server presents it; the client under test trusts it as its only
// authority, so the certificate is verified as a real one would be.

#include <openssl/types.h>

#include <memory>
#include <string>

namespace tess::test {

class TestCertificate {
 public:
  TestCertificate();

  EVP_PKEY* key() const { return key_.get(); }
  X509* certificate() const { return certificate_.get(); }
  // The certificate in PEM, for the client's trusted authorities.
  const std::string& pem() const { return pem_; }

 private:
  struct FreeKey {
    void operator()(EVP_PKEY* key) const;
  };
  struct FreeCertificate {
    void operator()(X509* certificate) const;
  };
  std::unique_ptr<EVP_PKEY, FreeKey> key_;
  std::unique_ptr<X509, FreeCertificate> certificate_;
  std::string pem_;
};

}  // namespace tess::test
