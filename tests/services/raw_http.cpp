// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/raw_http.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace linkmill::services::testing {
namespace {

// Loops because send may take only part of the buffer. On a refused request it returns without
// reporting how much went out.
void SendAll(int sock, std::string_view bytes) {
  // The server may close early on a request it refuses; what it answered
  // before that is still read.
  for (std::size_t sent = 0; sent < bytes.size();) {
    // MSG_NOSIGNAL makes a peer that already closed give an error return here instead of a SIGPIPE
    // that would end the test process.
    ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

// Cuts the answers out of raw: each a head and the body its Content-Length
// announces, or what came of it when the connection ended (a HEAD answer
// announces a body it does not carry). What remains is left in raw.
void TakeAnswers(std::string& raw, bool ended, std::vector<RawResponse>& answers) {
  while (true) {
    const std::size_t head_end = raw.find("\r\n\r\n");
    // Stops at anything that does not begin with a status line, or at a head whose blank line has
    // not arrived yet. Those bytes stay in raw.
    if (!raw.starts_with("HTTP/1.1 ") || head_end == std::string::npos) return;
    RawResponse r;
    r.head = raw.substr(0, head_end);
    // The status is the three characters after the 9-character "HTTP/1.1 ". For example "HTTP/1.1
    // 404 Not Found" gives 404.
    r.status = std::stoi(raw.substr(9, 3));
    std::size_t length = 0;
    if (std::size_t at = r.head.find("\r\nContent-Length: "); at != std::string::npos) {
      // 18 is the length of "\r\nContent-Length: ". stoul reads the digits and stops at the "\r\n"
      // after them.
      length = std::stoul(r.head.substr(at + 18));
    }
    // While the connection is open, an answer waits for its whole body. With head_end 100 and
    // length 20, raw must hold 124 bytes.
    if (raw.size() < head_end + 4 + length && !ended) return;
    // Once ended, the body is cut to what arrived. A HEAD answer with length 20 and no bytes after
    // the head gets an empty body.
    length = std::min(length, raw.size() - head_end - 4);
    const std::string kType = "\r\nContent-Type: ";
    if (std::size_t at = r.head.find(kType); at != std::string::npos) {
      // When Content-Type is the last header, end is npos and substr takes the rest of the head.
      std::size_t end = r.head.find("\r\n", at + kType.size());
      r.content_type = r.head.substr(at + kType.size(), end - at - kType.size());
    }
    r.body = raw.substr(head_end + 4, length);
    // Dropping the consumed answer lets the next pass parse the answer pipelined after it.
    raw.erase(0, head_end + 4 + length);
    answers.push_back(std::move(r));
  }
}

}  // namespace

// Binding the chosen source address with port 0 lets the kernel pick the source port. The server
// then sees the connection coming from that loopback address.
int ConnectFrom(const char* source, int port) {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

bool SendAndSeeDelivered(int sock, char byte, int wait_ms) {
  if (send(sock, &byte, 1, MSG_NOSIGNAL) != 1) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int unacknowledged = 0;
    // SIOCOUTQ reports bytes still in the send queue, that is, sent but not yet acknowledged. The
    // loop polls it every millisecond until the deadline.
    if (ioctl(sock, SIOCOUTQ, &unacknowledged) != 0) return false;
    if (unacknowledged == 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool ClosedByServer(int sock, int wait_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  char sink[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{sock, POLLIN, 0};
    // The poll timeout is the time remaining, so the total wait stays within wait_ms. Silence
    // until then gives false.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    // Data is read and dropped and the loop goes on. End of stream or an error counts as closed.
    if (recv(sock, sink, sizeof sink, 0) <= 0) return true;
  }
}

int ConnectUnix(const std::string& path) {
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  // The check keeps at least one zeroed byte after the copied path, and that byte is the
  // terminator copy does not write.
  if (path.size() >= sizeof to.sun_path) return -1;
  path.copy(to.sun_path, path.size());
  if (connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

RawExchange Exchange(int port, std::string_view bytes, int quiet_ms) {
  return ExchangeOn(ConnectFrom("127.0.0.1", port), bytes, quiet_ms);
}

RawExchange ExchangeOn(int sock, std::string_view bytes, int quiet_ms) {
  RawExchange exchange;
  if (sock < 0) return exchange;
  SendAll(sock, bytes);
  std::string raw;
  char buffer[4096];
  while (true) {
    pollfd p{sock, POLLIN, 0};
    // Silence for quiet_ms ends the read with closed left false. Any data restarts the wait.
    if (poll(&p, 1, quiet_ms) <= 0) break;
    ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) {
      exchange.closed = true;
      break;
    }
    raw.append(buffer, n);
    exchange.received += static_cast<std::size_t>(n);
  }
  close(sock);
  // The socket is closed before parsing. ended is true, so a last answer whose body was cut short
  // is still taken.
  TakeAnswers(raw, true, exchange.answers);
  return exchange;
}

RawResponse RawGet(int port, std::string_view target, std::string_view extra_headers) {
  return RawGetOn(ConnectFrom("127.0.0.1", port), target, extra_headers);
}

RawResponse RawGetOn(int sock, std::string_view target, std::string_view extra_headers) {
  // "Connection: close" lets the read end when the server closes, rather than after 5000 ms of
  // silence.
  const std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                              std::string(extra_headers) + "Connection: close\r\n\r\n";
  RawExchange exchange = ExchangeOn(sock, request, 5000);
  // Only the first answer is kept. With none, status stays -1.
  return exchange.answers.empty() ? RawResponse{} : exchange.answers.front();
}

RawResponse RawPost(int port, std::string_view target, std::string_view body) {
  const std::string request = "POST " + std::string(target) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              std::string(body);
  RawExchange exchange = Exchange(port, request, 5000);
  return exchange.answers.empty() ? RawResponse{} : exchange.answers.front();
}

}  // namespace linkmill::services::testing
