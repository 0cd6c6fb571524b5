// SPDX-License-Identifier: GPL-3.0-or-later
// A later start hands its input to the running window, which goes on with its
// own settings. So that such a start can say when its own options or
// environment would have asked for something else, the window leaves a note
// of what it uses beside its socket.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local/settings.h"

namespace linkmill {

// What the window's work depends on that a start may set for itself: the
// settings, and the certificate file of https pages (CURL_CA_BUNDLE). One
// name and value each, in a fixed order.
using SettingsNote = std::vector<std::pair<std::string, std::string>>;
SettingsNote NoteOfSettings(const Settings& settings, const std::string& ca_bundle);

// "name=value" lines, and back; a line without "=" is passed over.
std::string NoteText(const SettingsNote& note);
SettingsNote ParseNote(std::string_view text);

// What a later start tells standard error when its settings (mine) differ
// from the running window's: one line for each value the window keeps, and
// how to get a window of its own. Empty when they agree.
std::vector<std::string> NoteDifferences(const SettingsNote& running, const SettingsNote& mine);

// The note beside the window's socket at socket_path; false when it could not
// be written. Reading gives an empty note when there is none.
bool WriteSettingsNote(const std::string& socket_path, const SettingsNote& note);
SettingsNote ReadSettingsNote(const std::string& socket_path);
// Once the window no longer listens.
void RemoveSettingsNote(const std::string& socket_path);

}  // namespace linkmill
