// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings_note.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace linkmill {

namespace {

std::string NotePath(const std::string& socket_path) { return socket_path + ".settings"; }

}  // namespace

SettingsNote NoteOfSettings(const Settings& settings, const std::string& ca_bundle) {
  return {
      {"hash-lookup-host", settings.hosts.hash_lookup},
      {"link-query-host", settings.hosts.link_query},
      {"start-services", settings.start_services ? "yes" : "no"},
      {"services-idle-exit", std::to_string(settings.services_idle_exit)},
      {"parallel", std::to_string(settings.parallel)},
      {"CURL_CA_BUNDLE", ca_bundle},
  };
}

std::string NoteText(const SettingsNote& note) {
  std::string text;
  for (const auto& [name, value] : note) text += name + '=' + value + '\n';
  return text;
}

SettingsNote ParseNote(std::string_view text) {
  SettingsNote note;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    note.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return note;
}

std::vector<std::string> NoteDifferences(const SettingsNote& running, const SettingsNote& mine) {
  std::vector<std::string> lines;
  // A window too old to leave a note says nothing of its settings.
  if (running.empty()) return lines;
  const auto shown = [](const std::string& value) {
    return value.empty() ? std::string("(not set)") : value;
  };
  for (const auto& [name, value] : mine) {
    std::string kept;
    for (const auto& [running_name, running_value] : running) {
      if (running_name == name) kept = running_value;
    }
    if (kept == value) continue;
    lines.push_back("the running window keeps its " + name + " " + shown(kept) +
                    "; this start's " + shown(value) + " is not used");
  }
  if (!lines.empty()) {
    lines.insert(lines.begin(), "the input went to the running window, which keeps its own settings:");
    lines.push_back("for a window with this start's settings, start linkmill with --new-window");
  }
  return lines;
}

bool WriteSettingsNote(const std::string& socket_path, const SettingsNote& note) {
  std::ofstream file(NotePath(socket_path), std::ios::binary | std::ios::trunc);
  file << NoteText(note);
  return static_cast<bool>(file.flush());
}

SettingsNote ReadSettingsNote(const std::string& socket_path) {
  std::ifstream file(NotePath(socket_path), std::ios::binary);
  if (!file) return {};
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseNote(text);
}

void RemoveSettingsNote(const std::string& socket_path) {
  std::remove(NotePath(socket_path).c_str());
}

}  // namespace linkmill
