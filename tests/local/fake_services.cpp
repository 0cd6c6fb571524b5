// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for linkmill-services that really listens on the Unix socket of
// "--listen unix:PATH": it appends its id to the file FAKE_SERVICES_LOG names
// (so a test counts the starts), takes a moment as a real start does, listens,
// says "listening on unix:PATH", writes the address on the descriptor of
// "--ready-fd N" and closes it, and waits until it is killed. A socket that is
// there already is in use.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "--listen") return 2;
  const std::string where = argv[2];
  if (!where.starts_with("unix:")) return 2;
  if (const char* log = std::getenv("FAKE_SERVICES_LOG")) {
    std::ofstream(log, std::ios::app) << getpid() << "\n";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string path = where.substr(5);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    std::fprintf(stderr, "fake services: cannot listen on %s (in use)\n", where.c_str());
    return 1;
  }
  std::printf("listening on %s\n", where.c_str());
  std::fflush(stdout);
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "--ready-fd") continue;
    const int ready = std::atoi(argv[i + 1]);
    const std::string line = where + "\n";
    if (write(ready, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    close(ready);
  }
  for (;;) pause();
}
