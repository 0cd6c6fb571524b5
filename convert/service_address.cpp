// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/service_address.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace linkmill {

// Maps a service host to a request URL and an optional Unix socket path, and checks whether a
// socket's folder may be asked. A "unix:" host puts localhost in the URL and the rest of the host
// in the socket path; any other host goes straight into the URL.
ServiceAddress ServiceAddressOf(std::string_view host, std::string_view path_and_query) {
  if (host.starts_with(kUnixHostPrefix)) {
    return {"http://localhost" + std::string(path_and_query),
            std::string(host.substr(kUnixHostPrefix.size()))};
  }
  return {"http://" + std::string(host) + std::string(path_and_query), {}};
}

std::string UnixSocketFolderFault(const std::string& socket_path) {
  if (socket_path.empty()) return {};
  const std::size_t slash = socket_path.rfind('/');
  // For "sock" the folder is ".", for "/sock" it is "/", and for "/run/x/sock" it is "/run/x".
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : socket_path.substr(0, slash);
  struct stat status {};
  // A folder that is not there holds no socket: the connect fails on its own.
  if (lstat(folder.c_str(), &status) != 0) {
    return errno == ENOENT ? std::string() : folder + ": " + std::strerror(errno);
  }
  // lstat does not follow links, so a folder named by a symbolic link fails here.
  if (!S_ISDIR(status.st_mode)) return folder + ": not a folder";
  const auto mode = static_cast<unsigned>(status.st_mode & 07777);
  // Refused when owned by anyone but this effective user or root, or writable by group or others.
  if ((status.st_uid != geteuid() && status.st_uid != 0) || (mode & 022) != 0) {
    char text[96];
    std::snprintf(text, sizeof text, ": owned by user %u, mode %04o",
                  static_cast<unsigned>(status.st_uid), mode);
    return folder + text;
  }
  return {};
}

}  // namespace linkmill
