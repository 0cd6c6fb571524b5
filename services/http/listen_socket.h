// SPDX-License-Identifier: GPL-3.0-or-later
// Listening sockets the server is handed rather than binds by host and port: a
// Unix domain socket at a path, which only its user can reach, and the socket
// systemd passes when it starts the server on the first connection.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace linkmill::services {

// How a listening socket is shown: "unix:/path", "127.0.0.1:8920", "[::1]:8920".
std::string ListenAddressOf(int fd);

// Whether fd listens on TCP (as opposed to a Unix socket).
bool ListensOnTcp(int fd);

// The socket systemd passed on activation (LISTEN_PID names this process and
// LISTEN_FDS is at least 1: descriptor 3) into *passed, taking the variables
// out of the environment so that no child takes the socket for its own;
// *passed stays empty when none was passed. False, with the reason in
// *error, when descriptor 3 is no listening stream socket.
bool PassedSocket(std::optional<int>* passed, std::string* error);

// A socket file this server made, removed again on a clean exit unless
// another server has put its own in its place since.
class UnixSocketFile {
 public:
  UnixSocketFile() = default;
  ~UnixSocketFile();
  UnixSocketFile(const UnixSocketFile&) = delete;
  UnixSocketFile& operator=(const UnixSocketFile&) = delete;

  // Listens at path with mode 0600. A socket file that nobody accepts on is a
  // leftover of a server that died and is replaced; one that somebody accepts
  // on is in use. The listening descriptor, or nothing with the reason in
  // *error.
  std::optional<int> Listen(const std::string& path, std::string* error);

 private:
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace linkmill::services
