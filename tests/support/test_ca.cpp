// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_ca.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace linkmill::testing {

// Runs four openssl commands in turn: the authority's key and self-signed certificate, a server
// key and request, the authority signing that request with the address from san.cnf, and a
// separate self-signed server certificate. ok_ is true only if every command exits with 0, and &&
// skips the rest after the first failure.
TestCa::TestCa() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "linkmill-test-ca-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside pattern's own buffer; on failure folder_ stays empty and
  // ok_ stays false.
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder_ = pattern;
  std::ofstream(folder_ + "/san.cnf") << "subjectAltName=IP:127.0.0.1\n";
  // Elliptic-curve keys: made in a moment, where RSA keys take a while.
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 ";
  // Each command first changes into folder_, so the relative file names all land there.
  const std::string in = "cd '" + folder_ + "' && ";
  // Only the exit status is checked, so all output is thrown away.
  const std::string quiet = " >/dev/null 2>&1";
  ok_ = std::system((in + "openssl req -x509 " + key +
                     "-keyout ca.key -out ca.pem -subj '/CN=Linkmill test CA'" + quiet)
                        .c_str()) == 0 &&
        std::system((in + "openssl req " + key +
                     "-keyout server.key -out server.csr -subj '/CN=127.0.0.1'" + quiet)
                        .c_str()) == 0 &&
        std::system((in +
                     "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
                     "-CAcreateserial -days 2 -extfile san.cnf -out server.pem" +
                     quiet)
                        .c_str()) == 0 &&
        std::system((in + "openssl req -x509 " + key +
                     "-keyout self.key -out self.pem -subj '/CN=127.0.0.1' "
                     "-addext subjectAltName=IP:127.0.0.1" +
                     quiet)
                        .c_str()) == 0;
}

TestCa::~TestCa() {
  // Empty means mkdtemp failed, so there is nothing to remove.
  if (folder_.empty()) return;
  // The error_code overload keeps remove_all from throwing inside the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace linkmill::testing
