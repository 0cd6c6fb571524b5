// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP over a plain socket, so that a test controls every byte of the request
// line (raw GBK bytes, bars, bad escapes), of the headers and of what follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linkmill::services::testing {

struct RawResponse {
  int status = -1;   // -1: no status line came back
  std::string head;  // the status line and headers
  std::string content_type;
  std::string body;
};

// Sends "GET <target> HTTP/1.1" with extra_headers (each ending "\r\n") and
// "Connection: close" to 127.0.0.1:port and reads the answer.
RawResponse RawGet(int port, std::string_view target, std::string_view extra_headers = {});
// The same on a connected socket, which it closes.
RawResponse RawGetOn(int sock, std::string_view target, std::string_view extra_headers = {});

// Sends "POST <target> HTTP/1.1" with body, its Content-Length and
// "Connection: close" to 127.0.0.1:port and reads the answer.
RawResponse RawPost(int port, std::string_view target, std::string_view body);

// What came back for bytes sent on one connection.
struct RawExchange {
  std::vector<RawResponse> answers;
  bool closed = false;       // the server closed the connection
  std::size_t received = 0;  // bytes, answers and all
};

// Sends bytes as they are on one connection, then reads answers until the
// server closes the connection or stays silent for quiet_ms.
RawExchange Exchange(int port, std::string_view bytes, int quiet_ms = 5000);
// The same on a connected socket, which it closes; nothing when sock is -1.
RawExchange ExchangeOn(int sock, std::string_view bytes, int quiet_ms = 5000);

// A socket connected from source (such as "127.0.0.2") to 127.0.0.1:port, or -1.
int ConnectFrom(const char* source, int port);
// A socket connected to the Unix socket at path, or -1.
int ConnectUnix(const std::string& path);

// Sends byte on sock and waits until the other end has acknowledged it (the
// socket's send queue is empty), up to wait_ms; false when it never was.
bool SendAndSeeDelivered(int sock, char byte, int wait_ms = 30'000);

// Whether the server has closed the connection of sock, waiting up to wait_ms;
// what it sent before is read and dropped.
bool ClosedByServer(int sock, int wait_ms);

}  // namespace linkmill::services::testing
