// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/user_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/service_address.h"

namespace linkmill {

// The lambda calls getenv each time it is asked, so it sees the environment as it is at that
// moment, not as it was when it was made.
Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

UserServicesPlace UserServicesPlaceOf(const Environment& environment) {
  UserServicesPlace place;
  // A relative runtime folder would depend on where the program was started.
  if (const auto runtime = environment("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
    place.folder = *runtime + "/linkmill";
  } else {
    // Without an absolute runtime folder the effective uid names the folder: euid 1000 gives
    // /tmp/linkmill-1000, with the socket at /tmp/linkmill-1000/services.sock.
    place.folder = "/tmp/linkmill-" + std::to_string(geteuid());
  }
  place.socket = place.folder + "/services.sock";
  return place;
}

Text UserServicesHost(const Environment& environment) {
  return std::string(kUnixHostPrefix) + UserServicesPlaceOf(environment).socket;
}

bool MakePrivateFolder(const std::string& folder, std::string* error) {
  // mkdir's mode passes through the umask, which may take the owner's bits.
  if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);
  struct stat status {};
  // lstat, not stat, so a link to a folder fails S_ISDIR.
  if (lstat(folder.c_str(), &status) != 0) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = folder + ": not a folder";
    return false;
  }
  if (status.st_uid != geteuid()) {
    *error = folder + ": owned by user " + std::to_string(status.st_uid) + ", not by this user";
    return false;
  }
  // Every mode bit counts: 0750 fails, and so does 1700 with the sticky bit.
  if ((status.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    *error = folder + ": mode " + mode + ", not 0700";
    return false;
  }
  return true;
}

}  // namespace linkmill
