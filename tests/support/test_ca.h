// SPDX-License-Identifier: GPL-3.0-or-later
// A certificate authority of one test run, made with the openssl tool in a
// temporary folder of its own, and the server certificates for 127.0.0.1 the
// HTTPS tests need: one it signs and one it does not.
#pragma once

#include <string>

#include "support/http_test_server.h"

namespace linkmill::testing {

class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // False when openssl failed; the files are then missing.
  bool ok() const { return ok_; }
  // The authority's certificate, for CURL_CA_BUNDLE.
  std::string CaFile() const { return folder_ + "/ca.pem"; }
  // A certificate for 127.0.0.1 that the authority signed.
  TlsFiles Signed() const { return {folder_ + "/server.pem", folder_ + "/server.key"}; }
  // A certificate for 127.0.0.1 that signs itself.
  TlsFiles SelfSigned() const { return {folder_ + "/self.pem", folder_ + "/self.key"}; }

 private:
  std::string folder_;
  bool ok_ = false;
};

}  // namespace linkmill::testing
