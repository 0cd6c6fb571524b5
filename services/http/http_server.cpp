// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/http/http_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "services/http/request_log.h"

namespace linkmill::services {
namespace {

// Descriptors kept back from connections: the store's files, the listening
// socket, the library's own epoll and wake-up descriptors.
constexpr rlim_t kReservedDescriptors = 64;

unsigned ConnectionLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<unsigned>(
      std::clamp<rlim_t>(files.rlim_cur, kReservedDescriptors + 16, 1 << 20) -
      kReservedDescriptors);
}

unsigned Threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

// A request that carries a body: no lookup has one, and a body left unread
// would be taken for the next request.
bool HasBody(MHD_Connection* connection) {
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return (length && std::strcmp(length, "0") != 0) ||
         MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                     MHD_HTTP_HEADER_TRANSFER_ENCODING);
}

MHD_Result Queue(MHD_Connection* connection, const HttpAnswer& answer, const char* allow) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  // The library closes the connection after an answer that says so.
  if (answer.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  if (answer.retry_after > 0) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                            std::to_string(answer.retry_after).c_str());
  }
  MHD_Result queued = MHD_queue_response(connection, answer.status, response);
  MHD_destroy_response(response);
  return queued;
}

// What one request keeps between the library's calls.
struct Request {
  explicit Request(const char* uri) : target(uri) {}
  std::string target;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string method;  // empty until the headers are in
  bool post = false;   // a POST, whose body is kept
  bool too_big = false;  // its body went past the bound
  std::string body;
  int status = 0;      // 0 until an answer is queued
  std::string why;     // what went wrong, from the answer
};

// What one connection keeps: its deadline, and the request it is reading or
// answering. The request belongs to the connection rather than to the
// library's request context, so it ends with its connection at the latest,
// however the library ends it: the library's end-of-request notice covers
// only the requests it counts as begun, and a request that broke off between
// its request line and the handler (a bad or oversized header, the client
// gone half-way) has not been one of them in every version of the library.
struct OpenConnection {
  RequestDeadlines::Connection* deadline = nullptr;
  std::unique_ptr<Request> request;
};

OpenConnection* OpenOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<OpenConnection*>(info->socket_context) : nullptr;
}

// The numeric address of the connection's client, or "-".
std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char host[NI_MAXHOST];
  // A client of a Unix socket has no address to show.
  if (!info || !info->client_addr ||
      (info->client_addr->sa_family != AF_INET && info->client_addr->sa_family != AF_INET6)) {
    return "-";
  }
  const socklen_t length =
      info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (getnameinfo(info->client_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    return "-";
  }
  return host;
}

// A body longer than the server takes; the rest of it is not read.
HttpAnswer TooLarge(std::size_t max_bytes) {
  return {413, "too large: at most " + std::to_string(max_bytes) + " bytes\n", "text/plain", true};
}

// Queues answer and keeps its status for the log.
MHD_Result Reply(MHD_Connection* connection, Request* request, const HttpAnswer& answer,
                 const char* allow) {
  request->status = answer.status;
  request->why = answer.why;
  return Queue(connection, answer, allow);
}

}  // namespace

struct HttpServer::Callbacks {
  // Called once the request line has arrived, with the target as sent: the
  // library's own path is unescaped and its query split, which a link that
  // runs to the end of the target does not survive.
  static void* KeepTarget(void* cls, const char* uri, MHD_Connection* connection) {
    auto* self = static_cast<HttpServer*>(cls);
    OpenConnection* open = OpenOf(connection);
    if (!open) return nullptr;  // answered by closing the connection
    if (open->request) Finish(self, connection, *open);
    open->request = std::make_unique<Request>(uri);
    self->NoteActivity();
    return open->request.get();
  }

  // Called when the headers are in, then for each piece of a body, then once
  // more at the end. The library keeps a connection alive only for an answer
  // queued in that last call; one queued earlier closes it after the answer,
  // which is what a request that cannot be served gets.
  static MHD_Result Answer(void* cls, MHD_Connection* connection, const char*, const char* method,
                           const char*, const char* upload_data, size_t* upload_size,
                           void** context) {
    auto* self = static_cast<HttpServer*>(cls);
    auto* request = static_cast<Request*>(*context);
    if (!request) return MHD_NO;
    if (request->method.empty()) {
      request->method = method;
      request->post = self->post_handler_ && std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
      // A body is read under the request's deadline too: it is cleared once
      // the body is in.
      if (OpenConnection* open = OpenOf(connection);
          open && open->deadline && !request->post) {
        RequestDeadlines::Clear(open->deadline);
      }
      if (request->post) {
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > self->max_body_) {
          return Reply(connection, request, TooLarge(self->max_body_), nullptr);
        }
        return MHD_YES;
      }
      if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
          std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        const bool posts = static_cast<bool>(self->post_handler_);
        return Reply(connection, request,
                     {405, posts ? "only GET, HEAD and POST\n" : "only GET and HEAD\n",
                      "text/plain", true},
                     posts ? "GET, HEAD, POST" : "GET, HEAD");
      }
      if (HasBody(connection)) {
        return Reply(connection, request,
                     {400, "bad request: a lookup has no body\n", "text/plain", true}, nullptr);
      }
      return MHD_YES;
    }
    if (*upload_size != 0) {
      // The library takes no answer while a body comes in: one past the bound
      // is read to its end (within the request's deadline) and dropped, and
      // then refused.
      if (request->post && !request->too_big) {
        if (request->body.size() + *upload_size > self->max_body_) {
          request->too_big = true;
          request->body = std::string();
        } else {
          request->body.append(upload_data, *upload_size);
        }
      }
      *upload_size = 0;  // kept, or dropped: nothing more to do with it
      return MHD_YES;
    }
    if (request->post) {
      if (OpenConnection* open = OpenOf(connection); open && open->deadline) {
        RequestDeadlines::Clear(open->deadline);
      }
      if (request->too_big) return Reply(connection, request, TooLarge(self->max_body_), nullptr);
      return Reply(connection, request, self->post_handler_(request->target, request->body),
                   nullptr);
    }
    return Reply(connection, request, self->handler_(request->target), nullptr);
  }

  static void Log(HttpServer* self, MHD_Connection* connection, const Request& request) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - request.start);
    const std::string line =
        RequestLogLine(std::time(nullptr), ClientOf(connection), request.method, request.target,
                       request.status, elapsed.count(), request.why);
    // Whole lines, whichever of the server's threads answered.
    std::lock_guard lock(self->log_mutex_);
    std::fwrite(line.data(), 1, line.size(), self->log_);
    std::fflush(self->log_);
  }

  // Logs the connection's request and lets it go.
  static void Finish(HttpServer* self, MHD_Connection* connection, OpenConnection& open) {
    if (self->log_) Log(self, connection, *open.request);
    open.request.reset();
    self->NoteActivity();
  }

  static void Completed(void* cls, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode) {
    auto* self = static_cast<HttpServer*>(cls);
    *context = nullptr;
    OpenConnection* open = OpenOf(connection);
    if (!open) return;
    if (open->request) Finish(self, connection, *open);
    if (open->deadline) self->deadlines_.Restart(open->deadline);
  }

  static void Connection(void* cls, MHD_Connection* connection, void** socket_context,
                         MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* open = new OpenConnection;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info) open->deadline = self->deadlines_.Add(info->connect_fd);
      *socket_context = open;
      self->NoteConnection(+1);
      return;
    }
    std::unique_ptr<OpenConnection> open(static_cast<OpenConnection*>(*socket_context));
    *socket_context = nullptr;
    if (!open) return;
    // A request the library never told the end of ended with its connection.
    if (open->request) Finish(self, connection, *open);
    if (open->deadline) self->deadlines_.Remove(open->deadline);
    self->NoteConnection(-1);
  }
};

HttpServer::HttpServer(Handler handler, const HttpLimits& limits)
    : handler_(std::move(handler)),
      limits_(limits),
      deadlines_(std::chrono::seconds(limits.request_seconds)) {}

HttpServer::~HttpServer() {
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::optional<int> HttpServer::Bind(const std::string& host, int port, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int fault = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
    *error = gai_strerror(fault);
    return std::nullopt;
  }
  // Why the last address tried could not be had.
  int fault = EADDRNOTAVAIL;
  for (addrinfo* a = found; a && listen_fd_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      fault = errno;
      continue;
    }
    // SO_REUSEADDR lets a restart bind while old connections linger in
    // TIME_WAIT; without SO_REUSEPORT a port in use still fails to bind.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
      listen_fd_ = fd;
      ipv6_ = a->ai_family == AF_INET6;
    } else {
      fault = errno;
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listen_fd_ < 0) {
    *error = std::strerror(fault);
    return std::nullopt;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void HttpServer::ServeSocket(int fd) {
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = fd;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  ipv6_ = bound.ss_family == AF_INET6;
  tcp_ = bound.ss_family == AF_INET || bound.ss_family == AF_INET6;
}

bool HttpServer::Run(std::string* error) {
  std::unique_lock lock(mutex_);
  if (stopping_) return true;
  if (listen_fd_ < 0) {
    *error = "no listening socket to serve";
    return false;
  }
  const unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | (ipv6_ ? MHD_USE_IPv6 : 0);
  errno = 0;
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Callbacks::Answer, this, MHD_OPTION_LISTEN_SOCKET, listen_fd_,
      MHD_OPTION_THREAD_POOL_SIZE, Threads(), MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, tcp_ ? limits_.per_address : 0u,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idle_seconds),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, HttpLimits::kMaxRequestBytes, MHD_OPTION_URI_LOG_CALLBACK,
      &Callbacks::KeepTarget, this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Connection, this, MHD_OPTION_END);
  if (!daemon) {
    // The library says no more than what its last system call left.
    *error = "the HTTP library could not start serving";
    if (errno != 0) *error += std::string(": ") + std::strerror(errno);
    return false;
  }
  // The library owns the socket from here and closes it when it stops.
  listen_fd_ = -1;
  WaitForTheEnd(lock);
  lock.unlock();
  MHD_stop_daemon(daemon);
  return true;
}

void HttpServer::NoteActivity() {
  last_activity_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

void HttpServer::NoteConnection(int change) { open_connections_ += change; }

void HttpServer::WaitForTheEnd(std::unique_lock<std::mutex>& lock) {
  const auto stopped = [this] { return stopping_; };
  if (idle_exit_.count() == 0) {
    stop_.wait(lock, stopped);
    return;
  }
  using Clock = std::chrono::steady_clock;
  NoteActivity();
  for (;;) {
    const Clock::time_point last{Clock::duration(last_activity_.load())};
    // An open connection keeps the server up however long it stays (the
    // request and idle time-outs bound that), looked at again every so often;
    // only requests start the count again, so connections that come and go
    // without one (a probe of the port) do not keep the server up.
    constexpr auto kLookAgain = std::chrono::milliseconds(100);
    Clock::time_point deadline = last + idle_exit_;
    if (open_connections_ > 0) deadline = std::max(deadline, Clock::now() + kLookAgain);
    if (stop_.wait_until(lock, deadline, stopped)) return;
    if (open_connections_ == 0 &&
        Clock::now() - Clock::time_point{Clock::duration(last_activity_.load())} >= idle_exit_) {
      stopped_idle_ = true;
      return;
    }
  }
}

void HttpServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
}

}  // namespace linkmill::services
