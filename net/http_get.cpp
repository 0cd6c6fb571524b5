// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_get.h"

#include "net/curl_request.h"
#include "net/stop_signal.h"

namespace linkmill {

namespace {

// How long one poll may sleep before the loop looks at the stop flag again:
// a stop without a pipe (none could be made) is seen this late at most.
constexpr int kPollMs = 200;

}  // namespace

struct HttpClient::Handle : CurlRequest {
  ~Handle() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  // For fetches that a stop may end: made at the first, kept with its
  // connections for the next.
  CURLM* multi = nullptr;

  // Runs the prepared transfer on the multi handle, waking for the stop's
  // pipe as well as for the network.
  CURLcode PerformUnless(const StopSignal& stop) {
    if (multi == nullptr) multi = curl_multi_init();
    if (multi == nullptr || curl_multi_add_handle(multi, curl()) != CURLM_OK) {
      return CURLE_FAILED_INIT;
    }
    CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
    for (bool ended = false; !ended && !stop.Raised();) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        rc = message->data.result;
        ended = true;
      }
      if (ended) break;
      curl_waitfd wake{};
      wake.fd = stop.fd();
      wake.events = CURL_WAIT_POLLIN;
      curl_multi_poll(multi, stop.fd() >= 0 ? &wake : nullptr, stop.fd() >= 0 ? 1 : 0, kPollMs,
                      nullptr);
    }
    curl_multi_remove_handle(multi, curl());
    return rc;
  }
};

HttpClient::HttpClient(const HttpLimits& limits)
    : handle_(std::make_unique<Handle>()), limits_(limits) {}

HttpClient::~HttpClient() = default;

FetchResult HttpClient::Get(std::string_view url, const std::string& unix_socket,
                            const StopSignal* stop) {
  if (!handle_->usable())
    return {.body = {}, .error = FetchError::kOther, .status = 0, .content_type = {}};
  if (auto refused = handle_->RefusedBeforeFetch(url)) return std::move(*refused);
  handle_->Prepare(limits_, url, unix_socket);
  return handle_->Finish(stop != nullptr ? handle_->PerformUnless(*stop)
                                         : curl_easy_perform(handle_->curl()));
}

FetchResult HttpGet(std::string_view url, const HttpLimits& limits) {
  return HttpClient(limits).Get(url);
}

}  // namespace linkmill
