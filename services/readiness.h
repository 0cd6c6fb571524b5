// SPDX-License-Identifier: GPL-3.0-or-later
// Telling whoever started the server that it listens, on a descriptor rather
// than in words: a descriptor the starter passed (--ready-fd N) gets the
// address and a line end and is closed, and systemd's notification socket
// (NOTIFY_SOCKET) gets "READY=1". A server that fails to start closes the
// descriptor without a line, by ending.
#pragma once

#include <string>
#include <string_view>

namespace linkmill::services {

// Checks that fd is an open descriptor and keeps it from any program this one
// might run; false with the reason when it is not open.
bool HoldReadyDescriptor(int fd, std::string* error);

// Writes address and a line end to fd and closes it; false with the reason
// when the starter no longer reads it.
bool WriteReady(int fd, std::string_view address, std::string* error);

// The socket systemd names in NOTIFY_SOCKET, taken out of the environment so
// that nothing this process runs sends in its name; empty when none is set.
std::string TakeNotifySocket();

// Sends state, lines of NAME=VALUE such as "READY=1\n", as one datagram to
// systemd's notification socket at path ("@" first for an abstract socket);
// false with the reason when it cannot.
bool Notify(const std::string& path, std::string_view state, std::string* error);

}  // namespace linkmill::services
