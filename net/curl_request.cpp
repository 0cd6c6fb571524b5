// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/curl_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "text/ascii.h"
#include "text/percent.h"

// CURLOPT_PREREQFUNCTION, which tells whether a request went out on a
// connection, came with libcurl 7.80 (Debian 12 has 7.88).
static_assert(LIBCURL_VERSION_NUM >= 0x075000, "libcurl 7.80 or later is needed");

namespace linkmill {

namespace {

// The address as it goes on the wire: links carry bars and GBK file names,
// which no HTTP request line may hold raw. "%" is left alone, so that escapes
// already in the address go out as they are.
std::string EscapeUrl(std::string_view url) { return EncodePercent(url, UnsafeInUrl); }

// Whether a Content-Encoding value, a comma-separated list, names a coding
// other than "identity".
bool NamesCoding(std::string_view value) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r' ||
                             item.back() == '\n')) {
      item.remove_suffix(1);
    }
    if (!item.empty() && !EqualsIgnoringAsciiCase(item, "identity")) return true;
  }
  return false;
}

// The CA bundle at path, or nullopt when it is no regular file of at most
// kCaBundleCap bytes. Opened without blocking, so that a FIFO there never
// holds the caller up; a missing or unreadable file gives an empty bundle,
// which no certificate passes.
std::optional<std::string> ReadCaBundle(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string();
  std::optional<std::string> bundle;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kCaBundleCap) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::int64_t>(bytes.size()) > kCaBundleCap) break;
    }
    // A file that grew past the cap while it was read is refused as well.
    if (static_cast<std::int64_t>(bytes.size()) <= kCaBundleCap) bundle = std::move(bytes);
  }
  close(fd);
  return bundle;
}

// Reads the Content-Length and Content-Encoding of each response head
// (redirects and interim answers each start a new head). A length above the
// cap is refused once the head is whole, since only then is it known whether
// the length counts the body or its coded form; a coded body is held to the
// cap as it is decoded.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  const auto value_of = [&line](std::size_t name_size) {
    std::string_view value = line.substr(name_size);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    return value;
  };
  if (StartsWithIgnoringAsciiCase(line, "http/")) {
    t.announced = 0;
    t.coded = false;
  } else if (StartsWithIgnoringAsciiCase(line, "content-encoding:")) {
    // A list of codings, perhaps over several lines: curl decodes every one
    // but "identity", so the body is coded when any other is named.
    t.coded = t.coded || NamesCoding(value_of(17));
  } else if (StartsWithIgnoringAsciiCase(line, "content-length:")) {
    const std::string_view value = value_of(15);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (end == value.data()) return line.size();  // not a number: no length announced
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    t.announced = static_cast<std::int64_t>(ec != std::errc() ? kMost : std::min(n, kMost));
  } else if (line == "\r\n" || line == "\n") {
    if (!t.coded && t.announced > t.body_cap) {
      t.too_big = true;
      return 0;  // refused before a byte of the body is stored
    }
  }
  return line.size();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.body_started = true;
  if (static_cast<std::int64_t>(t.body.size() + n) > t.body_cap) {
    t.too_big = true;
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  t.body.insert(t.body.end(), bytes, bytes + n);
  return n;
}

// Called once a connection is made or reused, just before the request goes
// out on it.
int OnRequestSent(void* user, char*, char*, int, int) {
  ++static_cast<Transfer*>(user)->requests_sent;
  return CURL_PREREQFUNC_OK;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How a transfer that ran out of time is told apart:
// - No connection: the request of the last hop never went out. curl counts a
//   redirect as followed before it connects for it, so the last hop had a
//   connection exactly when more requests went out than redirects were
//   followed (CURLOPT_PREREQFUNCTION counts the requests, on new and reused
//   connections alike; curl's retry of a request on a kept connection found
//   dead counts twice, which can only make it read as connected). Name
//   resolution and the TLS handshake count as connecting, as they do for
//   curl's connect time-out. CURLINFO_CONNECT_TIME_T would not do: after a
//   redirect it keeps the time of the earlier hop's connection.
// - Stalled or out of total time: both end in CURLE_OPERATION_TIMEDOUT, and
//   only curl's message names the check that tripped. The low-speed check
//   writes "Operation too slow. Less than 1 bytes/sec transferred the last N
//   seconds" (curl 7.88); the total time-out writes "Operation timed out
//   after ...". Comparing the elapsed time with the limits would guess wrong
//   when the two bounds are close (curl averages the speed over a few seconds,
//   so a stall trips up to two seconds past its bound), and curl's clock is
//   not ours. Should curl reword the message, a stall reads as
//   kTimedOut and the stall tests fail.
bool SpeedCheckTripped(const char* error_buffer) {
  return std::strstr(error_buffer, "too slow") != nullptr;
}

}  // namespace

CurlRequest::CurlRequest() {
  InitCurlOnce();
  curl_ = curl_easy_init();
  // curl offers "Accept: */*" on its own; the request carries no header of ours
  // beyond the user agent.
  headers_ = curl_slist_append(nullptr, "Accept:");
  post_headers_ = curl_slist_append(nullptr, "Accept:");
  if (post_headers_) post_headers_ = curl_slist_append(post_headers_, "Expect:");
  if (post_headers_) post_headers_ = curl_slist_append(post_headers_, "Content-Type: text/plain");
  // libcurl leaves the environment alone; its tool reads this one. The bundle
  // is handed to curl in memory: curl would open the file anew for every
  // TLS set-up, outside any time limit.
  if (const char* ca = std::getenv("CURL_CA_BUNDLE"); ca != nullptr && *ca != '\0') {
    std::optional<std::string> bundle = ReadCaBundle(ca);
    ca_refused_ = !bundle;
    // An empty bundle still replaces the system's store, so that no
    // certificate passes, as with a file that is missing.
    ca_bundle_ = bundle ? std::move(*bundle) : std::string();
    use_ca_bundle_ = true;
  }
}

CurlRequest::~CurlRequest() {
  if (curl_ != nullptr) curl_easy_cleanup(curl_);
  curl_slist_free_all(headers_);
  curl_slist_free_all(post_headers_);
}

// curl_easy_reset goes first: it sets the options back to curl's defaults and
// starts the transfer state afresh while keeping the connection and name
// caches. Without it the low-speed check of a request would start from the
// speed measured at the end of the one before, and a stall after a good
// answer would be seen a second or two late.
void CurlRequest::Prepare(const HttpLimits& limits, std::string_view url,
                          const std::string& unix_socket) {
  CURL* curl = curl_;
  url_ = EscapeUrl(url);
  unix_socket_ = unix_socket;
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  if (!unix_socket_.empty()) curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, unix_socket_.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "HTTPREAD");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
  // Pages come compressed when the server may send them so; curl decodes
  // every coding it was built with.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (use_ca_bundle_) {
    curl_blob blob{ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  // Without a usable CA bundle no TLS set-up may begin, redirects included.
  const char* protocols = ca_refused_ ? "http" : "http,https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer_);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer_);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnRequestSent);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer_);
  error_[0] = '\0';
  transfer_ = Transfer{};
  transfer_.body_cap = limits.body_cap;
}

void CurlRequest::PreparePost(const HttpLimits& limits, std::string_view url,
                              const std::string& unix_socket, std::string body) {
  Prepare(limits, url, unix_socket);
  post_body_ = std::move(body);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, post_headers_);
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body_.size()));
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, post_body_.data());
}

FetchResult CurlRequest::Finish(CURLcode rc) {
  FetchResult result;
  long status = 0;
  long redirects = 0;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirects);
  result.status = status;
  const char* content_type = nullptr;
  curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type != nullptr) result.content_type = content_type;

  Transfer& t = transfer_;
  if (t.too_big) {
    result.error = FetchError::kTooBig;
    ByteBuffer().swap(t.body);  // let the handle keep no memory of a large body
    return result;
  }

  // With an announced length the result has exactly that length: a body cut
  // short keeps its missing tail as zero bytes. The length counts only for the
  // answer whose body was read, not for a redirect that could not be followed,
  // and not for a coded body, whose length it does not give (curl finds a
  // coded body cut short itself).
  const bool final_answer =
      !t.coded && (t.body_started || rc == CURLE_OK || rc == CURLE_PARTIAL_FILE);
  const std::int64_t received = static_cast<std::int64_t>(t.body.size());
  const bool cut_short = final_answer && t.announced > received;
  result.body = std::move(t.body);
  if (final_answer && t.announced > 0) result.body.resize(static_cast<size_t>(t.announced));

  const bool connected = t.requests_sent > redirects;
  switch (rc) {
    case CURLE_OK:
      result.error = cut_short       ? FetchError::kCutShort
                     : status >= 400 ? FetchError::kHttpStatus
                                     : FetchError::kNone;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      result.error = FetchError::kNoAddress;
      break;
    case CURLE_COULDNT_CONNECT:
      result.error = FetchError::kRefused;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out within the body says why the body is short; it wins over
      // kCutShort. See SpeedCheckTripped for how the kinds are told apart.
      result.error = !connected                  ? FetchError::kConnectTimeout
                     : SpeedCheckTripped(error_) ? FetchError::kStalled
                                                 : FetchError::kTimedOut;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Before a request goes out it is the scheme of the address (or of a
      // redirect's target); after, the answer was not HTTP (HTTP/0.9 is
      // refused with the same code).
      result.error = connected     ? FetchError::kOther
                     : ca_refused_ ? FetchError::kCaBundle
                                   : FetchError::kUnsupportedScheme;
      break;
    case CURLE_PARTIAL_FILE:
      result.error = FetchError::kCutShort;
      break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // Reset or closed by the peer: before any answer the request may be
      // asked again on a new connection; within one, it is an answer broken off.
      result.error = status == 0 && !t.body_started ? FetchError::kReset
                     : cut_short                    ? FetchError::kCutShort
                                                    : FetchError::kOther;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      result.error = FetchError::kCertificate;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      result.error = FetchError::kTls;
      break;
    default:
      result.error = cut_short ? FetchError::kCutShort : FetchError::kOther;
      break;
  }
  return result;
}

std::optional<FetchResult> CurlRequest::RefusedBeforeFetch(std::string_view url) const {
  if (!ca_refused_ || !StartsWithIgnoringAsciiCase(url, "https:")) return std::nullopt;
  return FetchResult{.body = {}, .error = FetchError::kCaBundle, .status = 0, .content_type = {}};
}

}  // namespace linkmill
