// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/uri_handler.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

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
  // The handler's own messages ("Link successfully queued.") go nowhere
  // near ours: its standard streams are /dev/null, never the output a
  // script of ours reads or the terminal after we have ended.
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  const auto launch = [&](const std::string& link, GError** error) {
    if (nowhere < 0 || !G_IS_DESKTOP_APP_INFO(handler)) {
      return g_app_info_launch_default_for_uri(link.c_str(), nullptr, error) != FALSE;
    }
    GList uris = {const_cast<char*>(link.c_str()), nullptr, nullptr};
    // Returns once the handler has been started (GLib spawns it detached),
    // so that nothing is lost when this program ends right after.
    return g_desktop_app_info_launch_uris_as_manager_with_fds(
               G_DESKTOP_APP_INFO(handler), &uris, nullptr, G_SPAWN_SEARCH_PATH, nullptr,
               nullptr, nullptr, nullptr, nowhere, nowhere, nowhere, error) != FALSE;
  };
  for (const std::string& link : links) {
    GError* error = nullptr;
    if (!launch(link, &error)) {
      result.outcome = HandOnResult::Outcome::kFailed;
      result.reason = error != nullptr ? error->message : "";
      g_clear_error(&error);
      break;
    }
    ++result.handed_on;
  }
  if (nowhere >= 0) close(nowhere);
  g_object_unref(handler);
  return result;
}

}  // namespace linkmill
