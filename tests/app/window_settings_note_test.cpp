// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings_note.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace linkmill {
namespace {

Settings Plain() {
  Settings settings;
  settings.hosts = {"unix:/run/user/1000/linkmill/services.sock", "127.0.0.1:8920"};
  return settings;
}

// A later start learns what the running window keeps: one line for each
// value that differs, framed by what happened and how to get a window of its
// own; nothing when all agree or the window left no note.
TEST(SettingsNoteTest, SaysWhatTheRunningWindowKeeps) {
  const SettingsNote running = NoteOfSettings(Plain(), "");
  Settings other_host = Plain();
  other_host.hosts.hash_lookup = "10.0.0.1:9";
  Settings fewer = Plain();
  fewer.parallel = 2;
  const struct {
    const char* name;
    SettingsNote running;
    SettingsNote mine;
    std::vector<std::string> want;
  } cases[] = {
      {"same", running, NoteOfSettings(Plain(), ""), {}},
      {"no note", {}, NoteOfSettings(other_host, ""), {}},
      {"host and bundle",
       running,
       NoteOfSettings(other_host, "/etc/ca.pem"),
       {"the input went to the running window, which keeps its own settings:",
        "the running window keeps its hash-lookup-host unix:/run/user/1000/linkmill/services.sock; "
        "this start's 10.0.0.1:9 is not used",
        "the running window keeps its CURL_CA_BUNDLE (not set); this start's /etc/ca.pem is not "
        "used",
        "for a window with this start's settings, start linkmill with --new-window"}},
      {"parallel",
       running,
       NoteOfSettings(fewer, ""),
       {"the input went to the running window, which keeps its own settings:",
        "the running window keeps its parallel 8; this start's 2 is not used",
        "for a window with this start's settings, start linkmill with --new-window"}},
  };
  for (const auto& c : cases) EXPECT_EQ(NoteDifferences(c.running, c.mine), c.want) << c.name;
}

// What the window writes is what a later start reads, values with "=" and
// blanks included; a missing note reads as none.
TEST(SettingsNoteTest, WrittenNoteReadsBack) {
  char folder[] = "/tmp/linkmill-note-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string socket = std::string(folder) + "/window-_0.sock";
  EXPECT_TRUE(ReadSettingsNote(socket).empty());
  const SettingsNote note = NoteOfSettings(Plain(), "/home/u/my certs/a=b.pem");
  ASSERT_TRUE(WriteSettingsNote(socket, note));
  EXPECT_EQ(ReadSettingsNote(socket), note);
  RemoveSettingsNote(socket);
  EXPECT_TRUE(ReadSettingsNote(socket).empty());
  std::remove(folder);
}

}  // namespace
}  // namespace linkmill
