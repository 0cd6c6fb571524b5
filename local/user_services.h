// SPDX-License-Identifier: GPL-3.0-or-later
// The services that Linkmill's programs start for their user alone: a Unix
// socket in a folder only that user may enter, $XDG_RUNTIME_DIR/linkmill,
// or /tmp/linkmill-<uid> where no runtime folder is set.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "text/types.h"

namespace linkmill {

// A variable of the environment, when it is set.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment ProcessEnvironment();

struct UserServicesPlace {
  std::string folder;  // holds the socket and the starters' lock
  std::string socket;
};

// Where the user's own services are, as the environment says; nothing is
// made or looked at.
UserServicesPlace UserServicesPlaceOf(const Environment& environment);

// "unix:" and the socket of UserServicesPlaceOf: the service host that
// stands for the user's own services.
Text UserServicesHost(const Environment& environment);

// Makes folder with mode 0700 when it is missing (its parent must be
// there). True when it is a folder, not a link, of this user's that no one
// else may enter; otherwise false, with why it is not fit to hold the user's
// socket in *error.
bool MakePrivateFolder(const std::string& folder, std::string* error);

}  // namespace linkmill
