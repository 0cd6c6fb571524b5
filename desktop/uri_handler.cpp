// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/uri_handler.h"

#include <gio/gio.h>

namespace linkmill {

HandOnResult OpenWithDefaultHandler(std::string_view scheme,
                                    const std::vector<std::string>& links) {
  HandOnResult result;
  // Asked first, so that "nobody handles these links" is told apart from a
  // handler that fails to start: the launch below gives both as one error.
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(std::string(scheme).c_str());
  if (handler == nullptr) {
    result.outcome = HandOnResult::Outcome::kNoHandler;
    return result;
  }
  g_object_unref(handler);
  for (const std::string& link : links) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error)) {
      result.outcome = HandOnResult::Outcome::kFailed;
      result.reason = error != nullptr ? error->message : "";
      g_clear_error(&error);
      return result;
    }
    ++result.handed_on;
  }
  return result;
}

}  // namespace linkmill
