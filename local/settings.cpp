// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "convert/service_address.h"
#include "links/service_host.h"
#include "text/ascii.h"

namespace linkmill {

namespace {

// The values every source may hold; a source that does not say one leaves it empty.
struct Found {
  std::optional<Text> hash_lookup;
  std::optional<Text> link_query;
  std::optional<bool> start_services;
  std::optional<int> idle_exit;
  std::optional<int> parallel;
};

// A value is taken when it is well formed; otherwise it is reported and the
// next source is asked.
std::optional<Text> CheckedHost(const std::string& value, const std::string& where,
                                std::vector<std::string>& warnings) {
  std::string fault;
  if (ParseServiceHost(value, &fault)) return value;
  warnings.push_back(where + ": \"" + value + "\" is no service host (" + fault + "); passed over");
  return std::nullopt;
}

std::optional<bool> CheckedSwitch(const std::string& value, const std::string& where,
                                  std::vector<std::string>& warnings) {
  std::string word = value;
  for (char& c : word) c = AsciiLower(c);
  if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
  if (word == "0" || word == "no" || word == "false" || word == "off") return false;
  warnings.push_back(where + ": \"" + value +
                     "\" is not true or false (1/0, yes/no, on/off); passed over");
  return std::nullopt;
}

std::optional<int> CheckedSeconds(const std::string& value, const std::string& where,
                                  std::vector<std::string>& warnings) {
  if (const auto seconds = BoundedNumber(value, 0, kMaxServicesIdleExit)) return seconds;
  warnings.push_back(where + ": \"" + value + "\" is not a number of seconds from 0 to " +
                     std::to_string(kMaxServicesIdleExit) + "; passed over");
  return std::nullopt;
}

std::optional<int> CheckedParallel(const std::string& value, const std::string& where,
                                   std::vector<std::string>& warnings) {
  if (const auto parallel = ParallelOf(value)) return parallel;
  warnings.push_back(where + ": \"" + value + "\" is not a number from 1 to " +
                     std::to_string(kMaxParallel) + "; passed over");
  return std::nullopt;
}

// Each setting: its name in the files' [services] section and in the
// environment, and what a source does to its slot in Found.
struct Setting {
  std::string_view key;
  const char* variable;
  // Whether the slot already holds a value.
  bool (*given)(const Found& found);
  // Reads a value into the slot; a malformed one is reported and leaves it empty.
  void (*read)(Found& found, const std::string& value, const std::string& where,
               std::vector<std::string>& warnings);
  // Fills the slot from a later source when it is still empty.
  void (*take)(Found& found, const Found& source);
};

template <auto Slot, auto Check>
constexpr Setting MakeSetting(std::string_view key, const char* variable) {
  return {key, variable, [](const Found& found) { return (found.*Slot).has_value(); },
          [](Found& found, const std::string& value, const std::string& where,
             std::vector<std::string>& warnings) { found.*Slot = Check(value, where, warnings); },
          [](Found& found, const Found& source) {
            if (!(found.*Slot)) found.*Slot = source.*Slot;
          }};
}

constexpr Setting kSettings[] = {
    MakeSetting<&Found::hash_lookup, CheckedHost>("hash_lookup_host", "LINKMILL_HASH_LOOKUP_HOST"),
    MakeSetting<&Found::link_query, CheckedHost>("link_query_host", "LINKMILL_LINK_QUERY_HOST"),
    MakeSetting<&Found::start_services, CheckedSwitch>("start_services", "LINKMILL_START_SERVICES"),
    MakeSetting<&Found::idle_exit, CheckedSeconds>("idle_exit", "LINKMILL_SERVICES_IDLE_EXIT"),
    MakeSetting<&Found::parallel, CheckedParallel>("parallel", "LINKMILL_PARALLEL"),
};

// A settings file holds a few short lines; a bigger one is nothing of ours.
constexpr off_t kLargestFile = 64 * 1024;

struct FileReading {
  std::string_view text;
  const std::string& path;
  std::vector<std::string>& warnings;
  int line = 0;  // the line handed over last: the parser hands over a value right after its line
  Found found;
};

// Hands the parser one whole line at a time. The parser's buffer holds a
// line, its end and a terminating zero; a longer line would come in pieces,
// the later ones read as lines of their own, so it is reported and handed
// over empty.
char* ReadLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<FileReading*>(stream);
  if (reading.text.empty()) return nullptr;
  std::size_t end = reading.text.find('\n');
  end = end == std::string_view::npos ? reading.text.size() : end + 1;
  std::string_view line = reading.text.substr(0, end);
  reading.text.remove_prefix(end);
  ++reading.line;
  const std::size_t length = line.size() - (line.ends_with('\n') ? 1 : 0);
  if (length > static_cast<std::size_t>(size) - 2) {
    reading.warnings.push_back(reading.path + ":" + std::to_string(reading.line) +
                               ": a line longer than " + std::to_string(size - 2) +
                               " bytes; passed over");
    line = "\n";
  }
  line.copy(buffer, line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto& reading = *static_cast<FileReading*>(user);
  const std::string where = reading.path + ":" + std::to_string(reading.line);
  if (std::string_view(section) != "services") return 1;  // other sections are not ours
  const std::string_view key(name);
  for (const Setting& setting : kSettings) {
    if (setting.key == key) {
      setting.read(reading.found, value, where, reading.warnings);
      return 1;
    }
  }
  reading.warnings.push_back(where + ": unknown setting \"" + std::string(key) + "\"");
  return 1;
}

// The whole of a regular file, or nullopt with a warning. It is opened
// without waiting, so that a FIFO without a writer does not hold the program
// up, and looked at before a byte is read. A missing file is no fault: most
// machines have none.
std::optional<std::string> ReadRegularFile(const std::string& path,
                                           std::vector<std::string>& warnings) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) warnings.push_back(path + ": " + std::strerror(errno) + "; passed over");
    return std::nullopt;
  }
  std::optional<std::string> text;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    warnings.push_back(path + ": " + std::strerror(errno) + "; passed over");
  } else if (!S_ISREG(status.st_mode)) {
    warnings.push_back(path + ": not a regular file; passed over");
  } else if (status.st_size > kLargestFile) {
    warnings.push_back(path + ": larger than " + std::to_string(kLargestFile / 1024) +
                       " KiB; passed over");
  } else {
    text.emplace();
    char buffer[4096];
    ssize_t got = 0;
    while (text->size() <= static_cast<std::size_t>(kLargestFile) &&
           ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))) {
      if (got > 0) text->append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0) {
      warnings.push_back(path + ": " + std::strerror(errno) + "; passed over");
      text.reset();
    }
  }
  close(fd);
  return text;
}

Found ReadFile(const std::string& path, std::vector<std::string>& warnings) {
  if (path.empty()) return {};
  const std::optional<std::string> text = ReadRegularFile(path, warnings);
  if (!text) return {};
  FileReading reading{*text, path, warnings, 0, {}};
  const int fault = ini_parse_stream(ReadLine, &reading, OnIniValue, &reading);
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
  places.environment = ProcessEnvironment();
  const std::string home = ConfigHome(places.environment);
  places.user_file = home.empty() ? std::string() : home + "/linkmill/linkmill.conf";
  places.system_file = "/etc/linkmill/linkmill.conf";
  return places;
}

Settings ReadSettings(const HostOptions& options, const SettingsPlaces& places) {
  Settings settings;
  Found found{options.hash_lookup, options.link_query, options.start_services, std::nullopt,
              options.parallel};
  for (const Setting& setting : kSettings) {
    if (setting.given(found)) continue;
    if (const auto value = places.environment(setting.variable)) {
      setting.read(found, *value, setting.variable, settings.warnings);
    }
  }
  for (const std::string* path : {&places.user_file, &places.system_file}) {
    if (std::all_of(std::begin(kSettings), std::end(kSettings),
                    [&found](const Setting& setting) { return setting.given(found); })) {
      break;
    }
    const Found file = ReadFile(*path, settings.warnings);
    for (const Setting& setting : kSettings) setting.take(found, file);
  }
  const ServiceHosts defaults = DefaultServiceHosts(places.environment);
  settings.hosts = {found.hash_lookup.value_or(defaults.hash_lookup),
                    found.link_query.value_or(defaults.link_query)};
  settings.start_services = found.start_services.value_or(true);
  settings.services_idle_exit = found.idle_exit.value_or(kDefaultServicesIdleExit);
  settings.parallel = found.parallel.value_or(kDefaultParallel);
  return settings;
}

ServiceHosts DefaultServiceHosts(const Environment& environment) {
  const auto host = [&environment](std::string_view configured) -> Text {
    return configured.empty() ? UserServicesHost(environment) : Text(configured);
  };
  return {host(LINKMILL_HASH_LOOKUP_HOST), host(LINKMILL_LINK_QUERY_HOST)};
}

std::optional<int> ParallelOf(std::string_view value) {
  return BoundedNumber(value, 1, kMaxParallel);
}

}  // namespace linkmill
