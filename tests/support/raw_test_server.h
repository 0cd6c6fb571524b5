// SPDX-License-Identifier: GPL-3.0-or-later
// A bare server for the network tests whose point is a malformed or
// misbehaving answer: it listens on 127.0.0.1 with an ephemeral port, or on
// a Unix domain socket, and hands each connection, one at a time, to a
// handler that writes raw bytes.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace linkmill::testing {

class RawConnection {
 public:
  RawConnection(int fd, const std::atomic<bool>& stopping);

  // The request head (up to its blank line), or what arrived of it.
  const std::string& Request() const { return request_; }
  // False once the peer has gone or the server is stopping.
  bool Send(std::string_view bytes);
  // The request's body, as long as its Content-Length says, or what arrived
  // of it before the peer closed or the server stopped.
  std::string Body();
  // Returns when the peer closes or the server stops, having sent nothing.
  void Hold();
  // For a connection kept alive: waits for the peer's next request head and
  // makes it Request(). False when the peer closes or the server stops first.
  bool NextRequest();

 private:
  // Reads into request_ until it holds a whole head; false if none came.
  bool ReadHead();

  int fd_;
  const std::atomic<bool>& stopping_;
  std::string request_;
};

class RawTestServer {
 public:
  using Handler = std::function<void(RawConnection&)>;

  // Listens at once; the connection is closed when the handler returns.
  explicit RawTestServer(Handler handler);
  // The same on a Unix domain socket at that path.
  RawTestServer(Handler handler, const std::string& unix_socket);
  ~RawTestServer();
  RawTestServer(const RawTestServer&) = delete;
  RawTestServer& operator=(const RawTestServer&) = delete;

  // Ends the handler's Send and Hold, closes the port and waits.
  void Stop();

  // "127.0.0.1:port", or "unix:" and the socket's path.
  std::string Host() const;
  // The address to ask; on a Unix socket its host is only a name.
  std::string Url(std::string_view path) const;
  // The first request head of each connection, in the order they were accepted.
  std::vector<std::string> Requests();

 private:
  void Serve();

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = -1;
  std::string unix_socket_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace linkmill::testing
