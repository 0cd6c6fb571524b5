// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/page_analysis_task.h"

#include <optional>

#include "links/page.h"
#include "net/http_get.h"
#include "tasks/failure_text.h"
#include "tasks/messages.h"
#include "text/page_charset.h"
#include "text/text.h"

namespace linkmill {

namespace {

// An address of a file on this machine rather than of a web page: a "file:"
// address or a path. Nothing is fetched for it.
bool IsLocalAddress(std::string_view address) {
  const std::string_view scheme = address.substr(0, 5);
  return FindText(scheme, "file:", 1, true) == 1 || address.starts_with('/') ||
         address.starts_with("./") || address.starts_with("../") || address.starts_with('~');
}

// The place a failure line names, as a person reads the address: its first
// line without the scheme; the host alone, but the page with its path for an
// HTTP status (the page is what the server had no answer for) and the whole
// address for a scheme we do not fetch.
std::string_view PlaceForUser(std::string_view address, FetchError error) {
  address = address.substr(0, address.find_first_of("\r\n"));
  if (error == FetchError::kUnsupportedScheme) return address;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (address.starts_with(scheme)) address.remove_prefix(scheme.size());
  }
  return address.substr(0, address.find_first_of(error == FetchError::kHttpStatus ? "?#" : "/?#"));
}

// The analysis of the address in the input box, or of handed, an address
// handed over, which leaves the input box alone: each passing text goes to
// pass_on.
Text Analyse(Controls& controls, const std::optional<Text>& handed,
             const TextFilterStarter& pass_on, const StopSignal* stop) {
  const auto stopped = [stop] { return stop != nullptr && stop->Raised(); };
  const auto pass = [&](const Text& text) {
    controls.AppendLog(Text(kAnalysed));
    if (!handed) controls.WriteInput(text);
    pass_on(text);
  };
  // The page and its scripts mostly come from one host: one connection.
  HttpClient client;
  // The whole input, line breaks and all, is the address.
  const Text address = handed ? *handed : controls.ReadInput();
  const bool local = IsLocalAddress(address);
  FetchResult page;
  if (local) {
    page.error = FetchError::kUnsupportedScheme;
  } else {
    page = client.Get(address, {}, stop);
  }
  if (stopped()) return {};
  // Each page in its own character set, converted to GBK; a script's own
  // header may name another.
  const std::string_view page_encoding = PageEncoding(page.body, page.content_type);
  const Text page_text = BodyAsGbk(page.body, page_encoding);
  const Text again = handed ? *handed : controls.ReadInput();
  const Text host = PageHost(again);

  if (CarriesLinkHashes(page_text)) {
    pass(page_text);
    return {};
  }
  controls.AppendLog(Text(kDeepAnalysis));
  bool passed = false;
  // Every passing script is filtered; one that passes does not end the search.
  for (const Text& script : ScriptAddresses(page_text, PageScheme(again), host)) {
    const FetchResult fetched = client.Get(script, {}, stop);
    if (stopped()) return {};
    const Text script_text =
        BodyAsGbk(fetched.body, ScriptEncoding(fetched.body, fetched.content_type, page_encoding));
    if (CarriesLinkHashes(script_text)) {
      pass(script_text);
      passed = true;
    }
  }
  if (passed) return {};
  if (page.ok()) {
    controls.AppendLog(Text(kDeepAnalysisFoundNothing));
    return {};
  }
  const Text reason =
      local ? NotWebAddressText(PlaceForUser(address, FetchError::kUnsupportedScheme))
            : FetchFailureText(page.error, page.status, PlaceForUser(address, page.error));
  controls.AppendLog(ConcatText({kPageUnreachable, reason, kLineEnd}));
  return reason;
}

}  // namespace

Text RunPageAnalysis(Controls& controls, const TextFilterStarter& filter, const StopSignal* stop) {
  return Analyse(controls, std::nullopt, filter, stop);
}

Text RunHandedPageAnalysis(Controls& controls, const Text& address, const TextFilterStarter& add,
                           const StopSignal* stop) {
  return Analyse(controls, address, add, stop);
}

}  // namespace linkmill
