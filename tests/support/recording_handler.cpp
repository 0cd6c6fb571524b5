// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_handler.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace linkmill::testing {

namespace {

constexpr char kDesktopFile[] = "linkmill-test-recorder.desktop";

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

RecordingHandler::RecordingHandler(const std::string& folder, bool registered)
    : record_(folder + "/received") {
  const std::string data = folder + "/data";
  const std::string config = folder + "/config";
  // Empty system folders: no handler of the machine's own gets in the way.
  const std::string system = folder + "/system";
  for (const std::string& dir : {folder, data, data + "/applications", config, system}) {
    mkdir(dir.c_str(), 0700);
  }
  if (registered) {
    const std::string script = folder + "/record";
    // Chatty, as download clients are: none of it may reach the output of
    // the program that started it.
    Write(script, "#!/bin/sh\necho 'Link successfully queued.'\necho 'queued' >&2\n"
                  "printf '%s\\n' \"$1\" >> '" + record_ + "'\n");
    chmod(script.c_str(), 0700);
    Write(data + "/applications/" + kDesktopFile,
          "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
          "Exec=\"" +
              script + "\" %u\nMimeType=x-scheme-handler/ed2k;\n");
    Write(config + "/mimeapps.list",
          std::string("[Default Applications]\nx-scheme-handler/ed2k=") + kDesktopFile + "\n");
  }
  environment_ = {"XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + system, "XDG_CONFIG_HOME=" + config,
                  "XDG_CONFIG_DIRS=" + system, "GIO_USE_VFS=local"};
}

void RecordingHandler::Apply() const {
  for (const std::string& setting : environment_) {
    const auto equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

std::vector<std::string> RecordingHandler::Links() const {
  std::ostringstream bytes;
  bytes << std::ifstream(record_, std::ios::binary).rdbuf();
  const std::string text = bytes.str();
  // Only whole lines: a run may be writing its line just now.
  std::vector<std::string> links;
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    links.push_back(text.substr(begin, end - begin));
  }
  std::sort(links.begin(), links.end());
  return links;
}

std::vector<std::string> RecordingHandler::WaitForLinks(std::size_t count) const {
  // A hang guard, not a measure of speed.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::string> links = Links();
  while (links.size() < count && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    links = Links();
  }
  return links;
}

}  // namespace linkmill::testing
