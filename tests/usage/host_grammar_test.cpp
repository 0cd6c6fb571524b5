// SPDX-License-Identifier: GPL-3.0-or-later
// The one grammar of a service host, held together for every place that reads
// one: the settings (files and environment), linkmill-cli's host options and
// linkmill-services' --listen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "links/service_host.h"
#include "local/settings.h"
#include "services/options.h"

namespace linkmill {
namespace {

const std::string kNameRule =
    "a host name holds no blanks, control characters or any of / ? # @ \\ [ ]";
const std::string kPort1 = "the port is a number from 1 to 65535";
const std::string kPort0 = "the port is a number from 0 to 65535";
const std::string kNoPort = "no port: a place to listen on is HOST:PORT";
const std::string kBrackets = "an IPv6 address goes in brackets, as [::1]:8920";
const std::string kAbsolute = "unix: takes an absolute path, as unix:/run/user/1000/s.sock";

// Settings that read host from the environment, and nothing else.
Settings SettingsWith(const std::string& host) {
  SettingsPlaces places;
  places.environment = [host](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "LINKMILL_HASH_LOOKUP_HOST") return host;
    return std::nullopt;
  };
  return ReadSettings({}, places);
}

TEST(HostGrammar, SettingsOptionsAndListenAgree) {
  struct Case {
    std::string host;
    std::string service;  // why it is no host to ask; empty when it is one
    std::string listen;   // why it is no place to listen on; empty when it is one
  };
  const Case cases[] = {
      {"127.0.0.1:8920", "", ""},
      {"lookup.example.net", "", kNoPort},
      {"[::1]:8920", "", ""},
      {"[::1]", "", kNoPort},
      {"h:1", "", ""},
      {"h:65535", "", ""},
      {"h:0", kPort1, ""},  // a listener picks a free port; a client cannot ask port 0
      {"[::1]:0", kPort1, ""},
      {"h:007", "", ""},
      {"unix:/run/user/1000/linkmill/services.sock", "", ""},
      {"unix:/tmp/a b:1", "", ""},
      {"unix:/" + std::string(106, 's'), "", ""},
      {"", "no host name", "no host name"},
      {":8920", "no host name", "no host name"},
      {"h:65536", kPort1, kPort0},
      {"h:", kPort1, kPort0},
      {"h:8x", kPort1, kPort0},
      {"h:+80", kPort1, kPort0},
      {"h:-0", kPort1, kPort0},
      {"http://h", kPort1, kPort0},
      {"a b:1", kNameRule, kNameRule},
      {"host name:80", kNameRule, kNameRule},
      {"h/x:1", kNameRule, kNameRule},
      {"h\t:1", kNameRule, kNameRule},
      {"::1", kBrackets, kBrackets},
      {"::1:8921", kBrackets, kBrackets},
      {"[::1", "no \"]\" after \"[\"", "no \"]\" after \"[\""},
      {"[h]:1", "no IPv6 address in the brackets", "no IPv6 address in the brackets"},
      {"[::1]x", "\"]\" is followed by more than :port", "\"]\" is followed by more than :port"},
      {"unix:", kAbsolute, kAbsolute},
      {"unix:run/s.sock", kAbsolute, kAbsolute},
      {"unix:/" + std::string(107, 's'), "a socket path is at most 107 bytes long",
       "a socket path is at most 107 bytes long"},
      {"unix:/run/\n.sock", "a control character in the socket path",
       "a control character in the socket path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host \"" + c.host + "\"");
    std::string error;
    const std::optional<ServiceHost> host = ParseServiceHost(c.host, &error);
    EXPECT_EQ(host ? "" : error, c.service);
    if (host) {
      // What is parsed is written back as it was.
      EXPECT_EQ(ParseServiceHost(host->Text(), &error)->Text(), host->Text());
    }
    error.clear();
    const std::optional<ServiceHost> place =
        ParseServiceHost(c.host, &error, PortRule::kListenAddress);
    EXPECT_EQ(place ? "" : error, c.listen);

    // The settings take it or pass it over with the reason.
    const Settings settings = SettingsWith(c.host);
    if (c.service.empty()) {
      EXPECT_EQ(settings.hosts.hash_lookup, c.host);
      EXPECT_TRUE(settings.warnings.empty());
    } else {
      ASSERT_EQ(settings.warnings.size(), 1u);
      EXPECT_NE(settings.warnings.front().find(c.service), std::string::npos)
          << settings.warnings.front();
    }

    // linkmill-cli's host options: a wrong host is a wrong command line.
    std::string message;
    EXPECT_EQ(ParseOptions({"convert", "--link-query-host", c.host}, message).has_value(),
              c.service.empty())
        << message;
    if (!c.service.empty()) {
      EXPECT_NE(message.find(c.service), std::string::npos) << message;
    }

    // linkmill-services' --listen.
    message.clear();
    const auto options = services::ParseOptions({"--listen", c.host}, message);
    EXPECT_EQ(options.has_value(), c.listen.empty()) << message;
    if (!c.listen.empty()) {
      EXPECT_NE(message.find(c.listen), std::string::npos) << message;
    }
    if (options && place) {
      if (place->kind == ServiceHost::Kind::kUnix) {
        EXPECT_EQ(options->socket_path, place->path);
      } else {
        EXPECT_EQ(options->host, place->name);  // an IPv6 address without its brackets
        EXPECT_EQ(options->port, place->port);
      }
    }
  }
}

}  // namespace
}  // namespace linkmill
