// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/raw_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace linkmill::testing {

namespace {

constexpr int kPollMs = 20;

// Waits until fd is readable or the server stops; true when readable.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // The 20 ms timeout bounds how long a stop waits; a timeout returns 0 and the loop checks
    // stopping again.
    const int n = poll(&p, 1, kPollMs);
    if (n > 0) return true;
    if (n < 0) return false;
  }
  return false;
}

}  // namespace

RawConnection::RawConnection(int fd, const std::atomic<bool>& stopping)
    : fd_(fd), stopping_(stopping) {
  // The first head is read here, before the handler runs, so Serve can record it.
  ReadHead();
}

bool RawConnection::ReadHead() {
  char buf[4096];
  // Reading stops once the blank line has arrived; bytes received past it stay in request_ for
  // Body or NextRequest.
  while (request_.find("\r\n\r\n") == std::string::npos && WaitReadable(fd_, stopping_)) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    request_.append(buf, static_cast<size_t>(n));
  }
  return request_.find("\r\n\r\n") != std::string::npos;
}

bool RawConnection::NextRequest() {
  // Bytes after the current head (a request sent ahead) start the next one.
  const size_t end = request_.find("\r\n\r\n");
  // Without a complete head, the whole buffer is dropped.
  request_.erase(0, end == std::string::npos ? request_.size() : end + 4);
  return ReadHead();
}

std::string RawConnection::Body() {
  const size_t end = request_.find("\r\n\r\n");
  if (end == std::string::npos) return {};
  size_t length = 0;
  std::string head = request_.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lowercased copy is used only for the lookup; the leading "\r\n" keeps the match at the
  // start of a header line, and 17 is that needle's length. strtoul skips spaces after the colon,
  // and a missing header leaves length 0, so the body is empty.
  if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
  }
  char buf[4096];
  // The left side is the body bytes already buffered after the head.
  while (request_.size() - end - 4 < length && WaitReadable(fd_, stopping_)) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    request_.append(buf, static_cast<size_t>(n));
  }
  // substr stops at what arrived when fewer than length bytes came.
  return request_.substr(end + 4, length);
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    pollfd p{fd_, POLLOUT, 0};
    // A timeout or poll error retries, after stopping_ is checked again.
    if (poll(&p, 1, kPollMs) <= 0) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into a failed return instead of SIGPIPE.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void RawConnection::Hold() {
  char buf[256];
  while (WaitReadable(fd_, stopping_)) {
    if (recv(fd_, buf, sizeof buf, 0) <= 0) return;
  }
}

RawTestServer::RawTestServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back; if any step fails,
  // port_ stays -1.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      listen(listen_fd_, 16) == 0 &&
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
  thread_ = std::thread([this] { Serve(); });
}

RawTestServer::RawTestServer(Handler handler, const std::string& unix_socket)
    : handler_(std::move(handler)), unix_socket_(unix_socket) {
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path is cut to fit, and the zeroed struct keeps its final byte as the terminator.
  unix_socket.copy(addr.sun_path, sizeof addr.sun_path - 1);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 16) != 0) {
    // The failure is kept in the name so Host shows it.
    unix_socket_ = "(" + unix_socket + " could not be bound)";
  }
  thread_ = std::thread([this] { Serve(); });
}

RawTestServer::~RawTestServer() { Stop(); }

void RawTestServer::Serve() {
  while (WaitReadable(listen_fd_, stopping_)) {
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Connections are served one at a time: the next accept waits for this handler to return.
    RawConnection connection(fd, stopping_);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(connection.Request());
    }
    handler_(connection);
    close(fd);
  }
}

void RawTestServer::Stop() {
  if (!thread_.joinable()) return;
  // WaitReadable and Send see the flag within kPollMs, so the handler and Serve return; the
  // listening socket is closed only after the join.
  stopping_ = true;
  thread_.join();
  close(listen_fd_);
}

std::string RawTestServer::Host() const {
  return unix_socket_.empty() ? "127.0.0.1:" + std::to_string(port_) : "unix:" + unix_socket_;
}

std::string RawTestServer::Url(std::string_view path) const {
  // On a Unix socket the host part is a placeholder name.
  return (unix_socket_.empty() ? "http://" + Host() : std::string("http://localhost")) +
         std::string(path);
}

std::vector<std::string> RawTestServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace linkmill::testing
