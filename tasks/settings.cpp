// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/settings.h"

#include <ini.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace linkmill {

namespace {

// The two values every source may hold, each with where it came from.
struct Found {
  std::optional<Text> hash_lookup;
  std::optional<Text> link_query;
};

void Take(std::optional<Text>& slot, const std::optional<Text>& value) {
  if (!slot && value) slot = value;
}

// A value is taken when it is a host; otherwise it is reported and the next
// source is asked.
std::optional<Text> Checked(const std::string& value, const std::string& where,
                            std::vector<std::string>& warnings) {
  if (IsServiceHost(value)) return value;
  warnings.push_back(where + ": \"" + value + "\" is not host[:port]; passed over");
  return std::nullopt;
}

struct FileReading {
  std::FILE* file;
  const std::string& path;
  std::vector<std::string>& warnings;
  int line = 0;  // the line read last: the parser hands over a value right after its line
  Found found;
};

char* ReadLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<FileReading*>(stream);
  char* line = std::fgets(buffer, size, reading.file);
  if (line != nullptr) ++reading.line;
  return line;
}

int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto& reading = *static_cast<FileReading*>(user);
  const std::string where = reading.path + ":" + std::to_string(reading.line);
  if (std::string_view(section) != "services") return 1;  // other sections are not ours
  const std::string_view key(name);
  if (key == "hash_lookup_host") {
    reading.found.hash_lookup = Checked(value, where, reading.warnings);
  } else if (key == "link_query_host") {
    reading.found.link_query = Checked(value, where, reading.warnings);
  } else {
    reading.warnings.push_back(where + ": unknown setting \"" + std::string(key) + "\"");
  }
  return 1;
}

// A missing file is no fault: most machines have none.
Found ReadFile(const std::string& path, std::vector<std::string>& warnings) {
  if (path.empty()) return {};
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    if (errno != ENOENT) warnings.push_back(path + ": " + std::strerror(errno));
    return {};
  }
  FileReading reading{file, path, warnings, 0, {}};
  const int fault = ini_parse_stream(ReadLine, &reading, OnIniValue, &reading);
  std::fclose(file);
  if (fault != 0) {
    // The line that could not be read at all; what was read before it stands.
    warnings.push_back(path + ":" + std::to_string(fault) + ": not a line of an INI file");
  }
  return reading.found;
}

std::string ConfigHome(const SettingsPlaces::Environment& environment) {
  if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
  if (const auto home = environment("HOME"); home && !home->empty()) return *home + "/.config";
  return {};
}

}  // namespace

SettingsPlaces SettingsPlaces::OfThisProcess() {
  SettingsPlaces places;
  places.environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  const std::string home = ConfigHome(places.environment);
  places.user_file = home.empty() ? std::string() : home + "/linkmill/linkmill.conf";
  places.system_file = "/etc/linkmill/linkmill.conf";
  return places;
}

Settings ReadSettings(const HostOptions& options, const SettingsPlaces& places) {
  Settings settings;
  Found found;
  Take(found.hash_lookup, options.hash_lookup);
  Take(found.link_query, options.link_query);
  for (const auto& [name, slot] : {std::pair{"LINKMILL_HASH_LOOKUP_HOST", &found.hash_lookup},
                                   std::pair{"LINKMILL_LINK_QUERY_HOST", &found.link_query}}) {
    if (slot->has_value()) continue;
    if (const auto value = places.environment(name)) *slot = Checked(*value, name, settings.warnings);
  }
  for (const std::string* path : {&places.user_file, &places.system_file}) {
    if (found.hash_lookup && found.link_query) break;
    const Found file = ReadFile(*path, settings.warnings);
    Take(found.hash_lookup, file.hash_lookup);
    Take(found.link_query, file.link_query);
  }
  const ServiceHosts defaults = DefaultServiceHosts();
  settings.hosts = {found.hash_lookup.value_or(defaults.hash_lookup),
                    found.link_query.value_or(defaults.link_query)};
  return settings;
}

ServiceHosts DefaultServiceHosts() { return {LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST}; }

bool IsServiceHost(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  const std::string_view name = host.substr(0, colon);
  if (name.empty()) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
      return false;
    }
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = host.substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

}  // namespace linkmill
