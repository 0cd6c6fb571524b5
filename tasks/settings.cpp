// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/settings.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace linkmill {

namespace {

// The values every source may hold; a source that does not say one leaves it empty.
struct Found {
  // An empty slot means no source read so far gave a well-formed value; ReadSettings keeps the
  // first source's value.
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
  // where is a file and line or a variable name, so the warning says which source held the bad
  // value.
  if (IsServiceHost(value)) return value;
  warnings.push_back(where + ": \"" + value + "\" is not host[:port]; passed over");
  return std::nullopt;
}

std::optional<bool> CheckedSwitch(const std::string& value, const std::string& where,
                                  std::vector<std::string>& warnings) {
  std::string word = value;
  // A lowered copy is compared, so "YES" and "True" match, while the warning quotes the value as
  // written.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "1" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "no" || word == "false") return false;
  warnings.push_back(where + ": \"" + value + "\" is not true or false; passed over");
  return std::nullopt;
}

std::optional<int> CheckedSeconds(const std::string& value, const std::string& where,
                                  std::vector<std::string>& warnings) {
  int seconds = -1;
  // from_chars must consume the whole value: "30s" and " 30" fail, "-5" parses but fails the
  // range, and an overflowing number gives an error; 0 and kMaxServicesIdleExit themselves pass.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (!value.empty() && error == std::errc() && end == value.data() + value.size() &&
      seconds >= 0 && seconds <= kMaxServicesIdleExit) {
    return seconds;
  }
  warnings.push_back(where + ": \"" + value + "\" is not a number of seconds from 0 to " +
                     std::to_string(kMaxServicesIdleExit) + "; passed over");
  return std::nullopt;
}

std::optional<int> CheckedParallel(const std::string& value, const std::string& where,
                                   std::vector<std::string>& warnings) {
  // Same whole-text rule, checked by ParallelOf, so the settings and any other caller of it accept
  // the same values.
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

// Slot points to one of Found's members and Check is the matching Checked function. The lambdas
// capture nothing, so they convert to Setting's function pointers and kSettings can be constexpr.
// Within one file, the last line with a key decides its slot.
template <auto Slot, auto Check>
constexpr Setting MakeSetting(std::string_view key, const char* variable) {
  return {key, variable, [](const Found& found) { return (found.*Slot).has_value(); },
          [](Found& found, const std::string& value, const std::string& where,
             std::vector<std::string>& warnings) { found.*Slot = Check(value, where, warnings); },
          [](Found& found, const Found& source) {
            // Only an empty slot is filled, so the earlier source wins: parallel = 4 in the user
            // file and 8 in the system file gives 4.
            if (!(found.*Slot)) found.*Slot = source.*Slot;
          }};
}

// Their order is the order in which environment variables are read and their warnings added.
constexpr Setting kSettings[] = {
    MakeSetting<&Found::hash_lookup, CheckedHost>("hash_lookup_host", "LINKMILL_HASH_LOOKUP_HOST"),
    MakeSetting<&Found::link_query, CheckedHost>("link_query_host", "LINKMILL_LINK_QUERY_HOST"),
    MakeSetting<&Found::start_services, CheckedSwitch>("start_services", "LINKMILL_START_SERVICES"),
    MakeSetting<&Found::idle_exit, CheckedSeconds>("idle_exit", "LINKMILL_SERVICES_IDLE_EXIT"),
    MakeSetting<&Found::parallel, CheckedParallel>("parallel", "LINKMILL_PARALLEL"),
};

struct FileReading {
  std::FILE* file;
  const std::string& path;
  std::vector<std::string>& warnings;
  int line = 0;  // the line read last: the parser hands over a value right after its line
  Found found;
};

// The reader handed to ini_parse_stream: fgets on the file, counting each line read so OnIniValue
// can name it.
char* ReadLine(char* buffer, int size, void* stream) {
  auto& reading = *static_cast<FileReading*>(stream);
  char* line = std::fgets(buffer, size, reading.file);
  if (line != nullptr) ++reading.line;
  return line;
}

// Returning 1 tells inih to go on, so unknown keys and bad values become warnings, never parse
// errors, and the rest of the file is still read.
int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto& reading = *static_cast<FileReading*>(user);
  const std::string where = reading.path + ":" + std::to_string(reading.line);
  // Names outside [services], including those before any section header, are passed over without a
  // warning.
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

// A missing file is no fault: most machines have none.
Found ReadFile(const std::string& path, std::vector<std::string>& warnings) {
  // An empty path, as when ConfigHome found no home, reads nothing.
  if (path.empty()) return {};
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    // A file that exists but cannot be opened, for instance for lack of permission, is reported
    // with the system's reason.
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
  // XDG_CONFIG_HOME wins when set and not empty; otherwise HOME with "/.config" is used. An empty
  // result means there is no user file.
  if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
  if (const auto home = environment("HOME"); home && !home->empty()) return *home + "/.config";
  return {};
}

}  // namespace

SettingsPlaces SettingsPlaces::OfThisProcess() {
  SettingsPlaces places;
  // An unset variable gives nothing; one set to the empty text gives the empty string, which
  // ConfigHome treats as unset.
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
  // Options are the first source; idle_exit has no option and starts empty. After them come the
  // environment (filling only empty slots), the user file, the system file, then the defaults
  // below.
  Found found{options.hash_lookup, options.link_query, options.start_services, std::nullopt,
              options.parallel};
  for (const Setting& setting : kSettings) {
    if (setting.given(found)) continue;
    if (const auto value = places.environment(setting.variable)) {
      // A malformed variable is reported and leaves its slot empty, so the files may still give
      // it.
      setting.read(found, *value, setting.variable, settings.warnings);
    }
  }
  for (const std::string* path : {&places.user_file, &places.system_file}) {
    // Once every slot is filled, later files are not opened, so their warnings are not reported
    // either.
    if (std::all_of(std::begin(kSettings), std::end(kSettings),
                    [&found](const Setting& setting) { return setting.given(found); })) {
      break;
    }
    const Found file = ReadFile(*path, settings.warnings);
    for (const Setting& setting : kSettings) setting.take(found, file);
  }
  const ServiceHosts defaults = DefaultServiceHosts();
  settings.hosts = {found.hash_lookup.value_or(defaults.hash_lookup),
                    found.link_query.value_or(defaults.link_query)};
  // Services are started unless a source says otherwise.
  settings.start_services = found.start_services.value_or(true);
  settings.services_idle_exit = found.idle_exit.value_or(kDefaultServicesIdleExit);
  settings.parallel = found.parallel.value_or(kDefaultParallel);
  return settings;
}

ServiceHosts DefaultServiceHosts() { return {LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST}; }

bool IsServiceHost(std::string_view host) {
  const std::size_t colon = host.rfind(':');
  const std::string_view name = host.substr(0, colon);
  if (name.empty()) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Spaces, control bytes and the characters that would end or split a URL's host part are
    // refused.
    if (b <= 0x20 || b == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
      return false;
    }
  }
  if (colon == std::string_view::npos) return true;
  const std::string_view port = host.substr(colon + 1);
  unsigned value = 0;
  // Unsigned from_chars refuses a sign, so "-1" and "+80" fail, and a number too large fails as
  // out of range.
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// Same whole-text rule as CheckedSeconds, accepting 1 to kMaxParallel, so "0", "" and "2x" give
// nothing.
std::optional<int> ParallelOf(std::string_view value) {
  int parallel = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parallel);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || parallel < 1 ||
      parallel > kMaxParallel) {
    return std::nullopt;
  }
  return parallel;
}

}  // namespace linkmill
