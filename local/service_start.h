// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the lookup services on this machine when a convert needs them and
// nothing answers at their address: linkmill-services from the folder of the
// running program, listening on that address (the user's own Unix socket or
// a loopback host[:port]), with its default store.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converters.h"
#include "local/child_reaper.h"
#include "local/settings.h"

namespace linkmill {

// Whether host[:port] names this machine through its loopback interface:
// "localhost", an address of 127.0.0.0/8 or ::1 (in brackets when a port
// follows). Only such a host is ever started; nothing is resolved.
bool IsLoopbackHost(std::string_view host);

// Starts the services at one host when nothing listens there. False when
// the host is not to be asked at all: whatever listens there may be anyone's.
using StartServices = std::function<bool(const Text& host)>;

// Calls start once for each host of hosts that is the user's own socket
// (UserServicesHost of this process) or a loopback host, the same host once;
// other hosts, other sockets included, are left alone. Nothing happens when
// start is empty. Gives the hosts start said not to ask.
std::vector<Text> StartLocalServices(const ServiceHosts& hosts, const StartServices& start);

struct ServiceStartOptions {
  std::string program;  // the linkmill-services to run
  int idle_exit = 300;  // its --idle-exit, seconds
  int wait_ms = 3000;   // how long it has to say it is ready
  // Reaps the services once they end; with none, the caller waits for them.
  ChildReaper* reaper = nullptr;
};

struct ServiceStart {
  // kUntrusted: the socket's folder is not this user's alone, so what
  // listens there, if anything, is not to be asked; nothing was started.
  enum class Outcome { kAlreadyListening, kStarted, kFailed, kUntrusted };
  Outcome outcome = Outcome::kFailed;
  pid_t pid = -1;      // of the services started
  std::string reason;  // for kFailed and kUntrusted: what went wrong, with what they said
};

// Starts options.program listening on host when nothing accepts connections
// there, and waits until it says it is ready: it is given a pipe as
// descriptor 3 (--ready-fd 3), writes a line there once it listens, and
// closes it without one when it cannot start; the reason is then the last
// line it said on standard error in its own name. The services run in a
// session of their own (a terminal's Ctrl+C for this program does not reach
// them, and they outlive it); options.reaper reaps them when they end.
// Services that have not said they are ready after options.wait_ms are killed;
// services that could not listen because others came up there meanwhile
// leave those in their place (kAlreadyListening).
//
// For unix:PATH the folder of PATH is made (mode 0700) or must be this
// user's alone (else kUntrusted), and starters take turns through a lock file there
// (services.lock): one that finds the lock taken waits for the one before it
// (up to about options.wait_ms more) and then finds its services.
ServiceStart StartServicesAt(const Text& host, const ServiceStartOptions& options);

// linkmill-services in the folder of the running program (/proc/self/exe);
// empty when that cannot be read.
std::string ServicesProgramBesideThisOne();

// What a start that failed, or found the socket's folder not the user's
// alone, is handed to; host is where it was asked for.
using ReportFailedStart = std::function<void(const Text& host, const ServiceStart& start)>;

// The one policy of the window and the CLI for starting the services: nothing
// when the settings say not to; otherwise StartServicesAt with the
// linkmill-services beside this program and the settings' idle exit. A
// failure goes to report, when given, and the rows then fail with their own
// reason; a host whose socket folder is not the user's alone is not asked.
StartServices ServicesStarter(const Settings& settings, ReportFailedStart report = {});

}  // namespace linkmill
