// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/service_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "convert/converters.h"
#include "support/raw_test_server.h"

namespace linkmill {
namespace {

// A plain host gives an http URL and no socket; "unix:PATH" gives a localhost URL and the socket
// PATH, everything after "unix:".
TEST(ServiceAddressOfTest, Table) {
  const struct {
    std::string host, path;
    // An empty unix_socket means the URL is reached over TCP.
    ServiceAddress want;
  } cases[] = {
      {"127.0.0.1:8920", "/f2e?ID=AB", {"http://127.0.0.1:8920/f2e?ID=AB", ""}},
      {"[::1]:8920", "/f2e?ID=AB", {"http://[::1]:8920/f2e?ID=AB", ""}},
      {"lookup.example.net",
       "/queryfid?type=str&url=q",
       {"http://lookup.example.net/queryfid?type=str&url=q", ""}},
      {"unix:/run/user/1000/linkmill/services.sock",
       "/f2e?ID=AB",
       {"http://localhost/f2e?ID=AB", "/run/user/1000/linkmill/services.sock"}},
      // A colon in the socket's path is the path's own.
      {"unix:/tmp/a:1/s", "/f2e?ID=AB", {"http://localhost/f2e?ID=AB", "/tmp/a:1/s"}},
  };
  for (const auto& c : cases) {
    const ServiceAddress got = ServiceAddressOf(c.host, c.path);
    EXPECT_EQ(got.url, c.want.url) << c.host;
    EXPECT_EQ(got.unix_socket, c.want.unix_socket) << c.host;
  }
}

// Both lookups through a service on a Unix socket; one that is not there
// fails as a host that refuses, named as it was given.
TEST(ServiceAddressOfTest, ConvertersReachAUnixSocket) {
  // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
  char folder[] = "/tmp/linkmill-convert-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string hash = "016E2D91F30162F17D6AE5B19F19F09C";
  const std::string ed2k = "9A8B7C6D5E4F30211203F4E5D6C7B8A9";
  const std::string bdhd = "bdhd://7|" + hash + "|a.rmvb";
  {
    // The same handler answers every request on a connection until NextRequest reports no more.
    testing::RawTestServer service(
        [&](testing::RawConnection& conn) {
          do {
            const std::string body =
                conn.Request().starts_with("GET /f2e?ID=" + hash + " ") ? ed2k : bdhd;
            if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body)) {
              // A failed send ends this connection.
              return;
            }
          } while (conn.NextRequest());
        },
        std::string(folder) + "/services.sock");
    // Both services are reached through the one socket.
    LinkConverter converter({service.Host(), service.Host()});
    EXPECT_EQ(converter.QvodToBdhd("qvod://7|5C9F2E6A0B1D4C3E8F7A6B5C4D3E2F1A0B9C8D7E|a.rmvb").link,
              bdhd);
    // The ed2k link takes its size 7 and name a.rmvb from the bdhd link and its hash from the
    // service's answer.
    EXPECT_EQ(converter.BdhdToEd2k(bdhd).link, "ed2k://|file|a.rmvb|7|" + ed2k + "|/");

    // A socket path that no server listens on.
    const std::string missing = "unix:" + std::string(folder) + "/none.sock";
    const Converted failed = LinkConverter({missing, missing}).BdhdToEd2k(bdhd);
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->fault, ConvertFault::kFetch);
    EXPECT_EQ(failed.failure->fetch, FetchError::kRefused);
    // The failure names the host with its "unix:" prefix, as it was given.
    EXPECT_EQ(failed.failure->host, missing);
  }
  // The server's block has ended by now, so the folder is removed only after the server is
  // destroyed.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace linkmill
