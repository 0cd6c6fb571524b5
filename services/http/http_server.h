// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP/1.1 layer of the services, on GNU libmicrohttpd: a few threads each
// wait on epoll for all their connections, so a connection costs a socket and a
// little memory, never a thread, and thousands of slow or idle clients do not
// keep the others waiting. GET and HEAD, and POST when a handler for bodies is
// given; no ranges; a request that breaks HTTP is answered 400 and its
// connection closed, so what follows it is never read as a request of its own.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/http/request_deadlines.h"
#include "services/http/request_log.h"

namespace linkmill::services {

struct HttpLimits {
  // From a connection's first byte, or the end of the answer before, to the
  // end of the request's headers, or of its body when it has one.
  int request_seconds = 10;
  // How long a connection may stay silent, between requests or inside one.
  int idle_seconds = 5;
  // Connections one client address may hold open at once: room for 8
  // clients of one machine at their most requests in flight (64 each), and
  // for 64 at their default (8), since every client on a machine is one
  // address.
  unsigned per_address = 512;
  // The request line and headers of one request together, roughly: the HTTP
  // library's buffer for a connection.
  static constexpr std::size_t kMaxRequestBytes = 16 * 1024;
};

struct HttpAnswer {
  int status = 200;
  std::string body;
  const char* content_type = "text/plain";
  bool close = false;   // close the connection after this answer
  int retry_after = 0;  // seconds, sent as Retry-After when not 0
  std::string why{};    // what went wrong, for the request log; empty when nothing did
};

class HttpServer {
 public:
  // Answers a GET or HEAD of the raw request target (path and query as sent).
  using Handler = std::function<HttpAnswer(std::string_view target)>;
  // Answers a POST of the raw request target with its whole body.
  using BodyHandler = std::function<HttpAnswer(std::string_view target, std::string_view body)>;

  HttpServer(Handler handler, const HttpLimits& limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on host and port, port 0 choosing a free one; the bound port, or
  // nothing with the reason in *error ("Address already in use").
  std::optional<int> Bind(const std::string& host, int port, std::string* error);
  // Serves the listening socket fd instead, taking it over: a Unix socket, or
  // one passed by systemd. Before Run.
  void ServeSocket(int fd);
  // Answers POST requests too, through handler, once their body is in: one
  // announced or sent longer than max_bytes is answered 413 and its
  // connection closed. Before Run.
  void AnswerPostsWith(BodyHandler handler, std::size_t max_bytes) {
    post_handler_ = std::move(handler);
    max_body_ = max_bytes;
  }
  // Writes a line for every request to log, or none when null; before Run.
  void LogRequestsTo(std::FILE* log) { log_ = log; }
  // Makes Run end by itself once no connection is open and no request has
  // begun or ended for idle; zero (the default) never. Before Run.
  void StopWhenIdleFor(std::chrono::seconds idle) { idle_exit_ = idle; }
  // Serves until Stop, or until it stood idle; false, with the reason in
  // *error, when serving could not start.
  bool Run(std::string* error);
  // The connections the server has taken and not yet closed.
  int OpenConnections() const { return open_connections_.load(); }
  // Whether Run ended because the server stood idle.
  bool StoppedIdle() const { return stopped_idle_; }
  // Ends Run, or keeps it from starting; safe from any thread, at any time.
  // Connections are closed, answers in flight cut.
  void Stop();

  // What the library calls; public for its C callbacks only.
  struct Callbacks;

 private:
  Handler handler_;
  BodyHandler post_handler_;
  std::size_t max_body_ = 0;
  HttpLimits limits_;
  RequestDeadlines deadlines_;
  std::FILE* log_ = nullptr;
  std::mutex log_mutex_;
  int listen_fd_ = -1;
  bool ipv6_ = false;
  // A limit per client address means nothing on a Unix socket, whose clients
  // have no address.
  bool tcp_ = true;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  // What the idle exit watches: the connections open, and when the last
  // request began or ended.
  std::chrono::seconds idle_exit_{0};
  std::atomic<int> open_connections_{0};
  std::atomic<std::chrono::steady_clock::rep> last_activity_{0};
  bool stopped_idle_ = false;

  void NoteActivity();
  void NoteConnection(int change);
  // Waits for Stop or, with an idle exit, for the server to stand idle; under mutex_.
  void WaitForTheEnd(std::unique_lock<std::mutex>& lock);
};

}  // namespace linkmill::services
