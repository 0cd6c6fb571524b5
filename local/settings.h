// SPDX-License-Identifier: GPL-3.0-or-later
// Where the lookup services are, and whether to start them on this machine:
// the one place the program's settings come from. First found wins, for each
// value on its own: the program's command-line options, the environment
// (LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST, LINKMILL_START_SERVICES,
// LINKMILL_SERVICES_IDLE_EXIT, LINKMILL_PARALLEL), the user's file
// ($XDG_CONFIG_HOME/linkmill/linkmill.conf, else ~/.config/linkmill/linkmill.conf),
// the system's file (/etc/linkmill/linkmill.conf), the defaults. The files are
// INI with a [services] section holding hash_lookup_host, link_query_host,
// start_services, idle_exit and parallel. A malformed file, line or value is
// reported and passed over; only regular files are read, so that a FIFO or a
// device in a file's place never holds the program up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/converters.h"
#include "local/user_services.h"

namespace linkmill {

// Services a program started end after this long without a request, so that
// none lingers long after the window is closed.
constexpr int kDefaultServicesIdleExit = 300;
// The longest idle time a setting may give: a day, as linkmill-services takes.
constexpr int kMaxServicesIdleExit = 24 * 60 * 60;

// What the command line said, when it said anything.
struct HostOptions {
  std::optional<Text> hash_lookup;
  std::optional<Text> link_query;
  std::optional<bool> start_services;  // --no-start-services says false
  std::optional<int> parallel;         // --parallel, already checked
};

// Where settings are looked for; the program reads the real ones, tests their own.
struct SettingsPlaces {
  using Environment = linkmill::Environment;
  Environment environment;
  std::string user_file;
  std::string system_file;

  static SettingsPlaces OfThisProcess();
};

struct Settings {
  ServiceHosts hosts;
  // Start linkmill-services at the user's own socket or a loopback service
  // host where nothing listens.
  bool start_services = true;
  // The --idle-exit of services started so: seconds, 0 never.
  int services_idle_exit = kDefaultServicesIdleExit;
  // Requests a convert keeps in flight to each service host: 1 to kMaxParallel.
  int parallel = kDefaultParallel;
  // One line each, "FILE:LINE: reason" or "NAME: reason", for standard error.
  std::vector<std::string> warnings;
};

Settings ReadSettings(const HostOptions& options, const SettingsPlaces& places);

// The hosts this build was configured with (the CMake cache variables
// LINKMILL_HASH_LOOKUP_HOST and LINKMILL_LINK_QUERY_HOST); an empty one
// stands for the user's own services (UserServicesHost).
ServiceHosts DefaultServiceHosts(const Environment& environment);

// A number of requests in flight from 1 to kMaxParallel, in decimal digits.
std::optional<int> ParallelOf(std::string_view value);

}  // namespace linkmill
