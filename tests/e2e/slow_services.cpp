// SPDX-License-Identifier: GPL-3.0-or-later
// Both lookup services, answering every request after a delay, so that a
// convert in the window runs long enough for something to happen meanwhile.
// A bdhd hash becomes the ed2k hash of its digits in reverse order; a qvod
// link becomes the bdhd link of the first 32 digits of its hash. Prints
// "port N" once it listens on 127.0.0.1 and runs until it is killed.
// Usage: slow_services DELAY_MS
#include <httplib.h>
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: slow_services DELAY_MS\n");
    return 2;
  }
  // Ends with the test script that started it, even when that is killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const std::chrono::milliseconds delay(std::atoi(argv[1]));
  httplib::Server server;
  server.Get("/f2e", [delay](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(delay);
    const std::string hash = req.get_param_value("ID");
    res.set_content(std::string(hash.rbegin(), hash.rend()), "text/plain");
  });
  server.Get("/queryfid", [delay](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(delay);
    // qvod://SIZE|HASH40|NAME
    const std::string link = req.get_param_value("url");
    const std::size_t first = link.find('|');
    const std::size_t second = link.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos || second - first != 41) {
      res.status = 404;
      return;
    }
    res.set_content("bdhd://" + link.substr(7, first - 7) + "|" + link.substr(first + 1, 32) +
                        link.substr(second),
                    "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) return 1;
  std::printf("port %d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
