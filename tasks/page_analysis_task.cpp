// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/page_analysis_task.h"

#include "links/page.h"
#include "net/http_get.h"
#include "tasks/failure_text.h"
#include "tasks/messages.h"
#include "text/text.h"

namespace linkmill {

namespace {

// The host of an address as a person reads it, for a failure line: what
// follows "http://" up to the path, query, fragment or line end.
std::string_view HostForUser(std::string_view address) {
  if (address.starts_with("http://")) address.remove_prefix(7);
  return address.substr(0, address.find_first_of("/?#\r\n"));
}

}  // namespace

Text RunPageAnalysis(Controls& controls, const TextFilterStarter& filter) {
  const auto pass = [&](const Text& text) {
    controls.AppendLog(Text(kAnalysed));
    controls.WriteInput(text);
    filter(text);
  };
  // The page and its scripts mostly come from one host: one connection.
  HttpClient client;
  // The whole input, line breaks and all, is the address.
  const Text address = controls.ReadInput();
  const FetchResult page = client.Get(address);
  const Text page_text = BytesToText(page.body);
  const Text host = PageHost(controls.ReadInput());

  if (CarriesLinkHashes(page_text)) {
    pass(page_text);
    return {};
  }
  controls.AppendLog(Text(kDeepAnalysis));
  bool passed = false;
  // Every passing script is filtered; one that passes does not end the search.
  for (const Text& script : ScriptAddresses(page_text, host)) {
    const Text script_text = BytesToText(client.Get(script).body);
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
  const Text reason = FetchFailureText(page.error, page.status, HostForUser(address));
  controls.AppendLog(ConcatText({kPageUnreachable, reason, kLineEnd}));
  return reason;
}

}  // namespace linkmill
