// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/concurrent_http.h"

#include <algorithm>
#include <map>

#include "net/curl_request.h"

namespace linkmill {

namespace {

// How long one poll may sleep before the loop looks at the stop flag again:
// a stop without a pipe (none could be made) is seen this late at most.
constexpr int kPollMs = 200;

struct InFlight {
  std::uint64_t id;
  std::unique_ptr<CurlRequest> request;
};

}  // namespace

struct ConcurrentHttp::State {
  HttpLimits limits;
  CURLM* multi = nullptr;
  std::map<CURL*, InFlight> running;
  // Handles of ended GETs, kept for the next ones.
  std::vector<std::unique_ptr<CurlRequest>> spare;
  // GETs that could not be started, ended with kOther at the next Wait.
  std::vector<Done> failed_to_start;
};

ConcurrentHttp::ConcurrentHttp(const HttpLimits& limits, int per_host)
    : state_(std::make_unique<State>()) {
  state_->limits = limits;
  // Made through a CurlRequest first, so that libcurl is initialised once for all.
  state_->spare.push_back(std::make_unique<CurlRequest>());
  CURLM* multi = curl_multi_init();
  state_->multi = multi;
  if (multi == nullptr) return;
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(per_host));
  // Room for every connection of both services, so that none is closed
  // while the GETs in flight are few.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * per_host));
}

ConcurrentHttp::~ConcurrentHttp() {
  State& s = *state_;
  for (auto& [easy, flight] : s.running) curl_multi_remove_handle(s.multi, easy);
  s.running.clear();
  s.spare.clear();
  if (s.multi != nullptr) curl_multi_cleanup(s.multi);
}

void ConcurrentHttp::Start(std::uint64_t id, std::string_view url, const std::string& unix_socket,
                           long total_timeout_ms) {
  HttpLimits limits = state_->limits;
  if (total_timeout_ms > 0) limits.total_timeout_ms = total_timeout_ms;
  Begin(id, url, [&](CurlRequest& request) { request.Prepare(limits, url, unix_socket); });
}

void ConcurrentHttp::StartPost(std::uint64_t id, std::string_view url, std::string body,
                               const std::string& unix_socket, std::int64_t body_cap,
                               long total_timeout_ms) {
  HttpLimits limits = state_->limits;
  limits.body_cap = body_cap;
  if (total_timeout_ms > 0) limits.total_timeout_ms = total_timeout_ms;
  Begin(id, url, [&](CurlRequest& request) {
    request.PreparePost(limits, url, unix_socket, std::move(body));
  });
}

void ConcurrentHttp::Begin(std::uint64_t id, std::string_view url,
                           const std::function<void(CurlRequest&)>& prepare) {
  State& s = *state_;
  std::unique_ptr<CurlRequest> request;
  if (!s.spare.empty()) {
    request = std::move(s.spare.back());
    s.spare.pop_back();
  } else {
    request = std::make_unique<CurlRequest>();
  }
  if (s.multi == nullptr || !request->usable()) {
    s.failed_to_start.push_back(
        {id, {.body = {}, .error = FetchError::kOther, .status = 0, .content_type = {}}});
    return;
  }
  if (auto refused = request->RefusedBeforeFetch(url)) {
    s.failed_to_start.push_back({id, std::move(*refused)});
    s.spare.push_back(std::move(request));
    return;
  }
  prepare(*request);
  CURL* easy = request->curl();
  if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) {
    s.failed_to_start.push_back(
        {id, {.body = {}, .error = FetchError::kOther, .status = 0, .content_type = {}}});
    s.spare.push_back(std::move(request));
    return;
  }
  s.running.emplace(easy, InFlight{id, std::move(request)});
}

int ConcurrentHttp::Running() const {
  return static_cast<int>(state_->running.size() + state_->failed_to_start.size());
}

std::vector<ConcurrentHttp::Done> ConcurrentHttp::Wait(
    const StopSignal* stop, std::optional<std::chrono::milliseconds> most) {
  State& s = *state_;
  const auto end = std::chrono::steady_clock::now() + most.value_or(std::chrono::milliseconds(0));
  std::vector<Done> done = std::move(s.failed_to_start);
  s.failed_to_start.clear();
  while (!s.running.empty()) {
    int still_running = 0;
    curl_multi_perform(s.multi, &still_running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(s.multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message is gone once its handle is removed: read it first.
      CURL* easy = message->easy_handle;
      const CURLcode rc = message->data.result;
      const auto it = s.running.find(easy);
      if (it == s.running.end()) continue;
      done.push_back({it->second.id, it->second.request->Finish(rc)});
      curl_multi_remove_handle(s.multi, easy);
      s.spare.push_back(std::move(it->second.request));
      s.running.erase(it);
    }
    if (!done.empty() || (stop != nullptr && stop->Raised())) break;
    int poll_ms = kPollMs;
    if (most) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      poll_ms = static_cast<int>(std::min<std::int64_t>(poll_ms, left.count()));
    }
    curl_waitfd wake{};
    int wake_count = 0;
    if (stop != nullptr && stop->fd() >= 0) {
      wake.fd = stop->fd();
      wake.events = CURL_WAIT_POLLIN;
      wake_count = 1;
    }
    curl_multi_poll(s.multi, wake_count > 0 ? &wake : nullptr, wake_count, poll_ms, nullptr);
  }
  return done;
}

}  // namespace linkmill
