// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_get.h"

#include "net/curl_request.h"

namespace linkmill {

struct HttpClient::Handle : CurlRequest {};

HttpClient::HttpClient(const HttpLimits& limits)
    : handle_(std::make_unique<Handle>()), limits_(limits) {}

HttpClient::~HttpClient() = default;

FetchResult HttpClient::Get(std::string_view url, const std::string& unix_socket) {
  if (!handle_->usable())
    return {.body = {}, .error = FetchError::kOther, .status = 0, .content_type = {}};
  if (auto refused = handle_->RefusedBeforeFetch(url)) return std::move(*refused);
  handle_->Prepare(limits_, url, unix_socket);
  return handle_->Finish(curl_easy_perform(handle_->curl()));
}

FetchResult HttpGet(std::string_view url, const HttpLimits& limits) {
  return HttpClient(limits).Get(url);
}

}  // namespace linkmill
