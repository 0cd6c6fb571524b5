// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/http_test_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/waiting.h"

namespace linkmill::testing {

namespace {
constexpr size_t kThreads = 40;
}  // namespace

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>()) { Bind(); }

HttpTestServer::HttpTestServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.key.c_str())),
      scheme_("https://") {
  Bind();
}

void HttpTestServer::Bind() {
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.target, req.headers, req.method});
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library writes an answer's head and body apart; with Nagle's rule on,
  // a kept-alive client waits out the delayed ACK (about 40 ms) on each answer.
  server_->set_tcp_nodelay(true);
  // A kept-alive connection holds a thread while it is open: enough threads
  // for conversions that keep several connections each.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // An HTTPS server whose certificate could not be read stays unbound, and
  // its requests fail.
  if (server_->is_valid()) port_ = server_->bind_to_any_port("127.0.0.1");
}

HttpTestServer::~HttpTestServer() { Stop(); }

void HttpTestServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Get(pattern, std::move(handler));
}

void HttpTestServer::Post(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Post(pattern, std::move(handler));
}

void HttpTestServer::Start() {
  if (port_ < 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (!PollUntil([this] { return server_->is_running(); })) {
    std::fprintf(stderr, "test HTTP server on port %d never started\n", port_);
    std::abort();
  }
}

void HttpTestServer::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string HttpTestServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string HttpTestServer::Url(std::string_view path) const {
  return scheme_ + Host() + std::string(path);
}

std::vector<RecordedRequest> HttpTestServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> HttpTestServer::Targets() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> targets;
  for (const auto& r : requests_) targets.push_back(r.target);
  return targets;
}

std::string PercentDecodeTarget(std::string_view target) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 &&
        hex(target[i + 2]) >= 0) {
      out += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      i += 2;
    } else {
      out += target[i];
    }
  }
  return out;
}

}  // namespace linkmill::testing
