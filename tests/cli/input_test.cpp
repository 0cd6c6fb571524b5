// SPDX-License-Identifier: GPL-3.0-or-later
// How linkmill-cli reads its files into one text: the zero bytes dropped, a
// line end between files where one is missing, and a cap on the size.
#include "cli/input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "services/temp_dir.h"

namespace linkmill {
namespace {

using services::testing::TempDir;
using services::testing::WriteFile;

std::string Read(const TempDir& dir, const std::vector<std::string>& contents,
                 std::uint64_t max_input, InputFailure& failure) {
  Options options;
  options.command = Command::kFilter;
  options.max_input = max_input;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    options.files.push_back(dir.File("file" + std::to_string(i)));
    WriteFile(options.files.back(), contents[i]);
  }
  const std::optional<InputBytes> input = ReadInput(options, failure);
  return input ? std::string(input->data(), input->size()) : "FAILED";
}

TEST(ReadInputTest, JoinsTheFilesAsOneText) {
  const std::string zero(1, '\0');
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::string want;
  } cases[] = {
      {"one file without a line end, as it is", {"a\r\nb"}, "a\r\nb"},
      {"the files' own line ends", {"a\n", "b\r\n", "c"}, "a\nb\r\nc"},
      {"a missing line end is LF in LF text", {"a\nb", "c\r\nd", "e"}, "a\nb\nc\r\nd\ne"},
      {"and CR LF in CR LF text", {"a\r\nb", "c\nd", "e"}, "a\r\nb\r\nc\nd\r\ne"},
      {"LF before the text has a line end", {"a", "b\r\n", "c", "d"}, "a\nb\r\nc\r\nd"},
      {"a final CR is a line end", {"a\r", "b"}, "a\rb"},
      {"empty files add nothing", {"", "a", "", "b"}, "a\nb"},
      {"zero bytes are dropped", {"a" + zero + "b" + zero + zero, zero + "c"}, "ab\nc"},
      {"a zero byte is no line end", {"a\n" + zero, "b" + zero}, "a\nb"},
      {"a file of zero bytes adds nothing", {std::string(100000, '\0'), "a"}, "a"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    InputFailure failure;
    EXPECT_EQ(Read(dir, c.files, kDefaultMaxInput, failure), c.want) << c.name << failure.message;
  }
}

// The cap counts every byte read, zero bytes too; past it nothing is kept
// and the exit status is 1.
TEST(ReadInputTest, RefusesMoreThanTheCap) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::uint64_t max_input;
    int fails_at;  // the file named in the failure; -1 none
  } cases[] = {
      {"exactly the cap", {"12345", "6789"}, 9, -1},
      {"one file past the cap", {"1234567890"}, 9, 0},
      {"the files together past it", {"12345", "67890"}, 9, 1},
      {"zero bytes count", {std::string(10, '\0')}, 9, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    InputFailure failure;
    const std::string got = Read(dir, c.files, c.max_input, failure);
    if (c.fails_at < 0) {
      EXPECT_NE(got, "FAILED") << c.name << failure.message;
      continue;
    }
    EXPECT_EQ(got, "FAILED") << c.name;
    EXPECT_EQ(failure.exit_status, 1) << c.name;
    EXPECT_EQ(failure.message, dir.File("file" + std::to_string(c.fails_at)) +
                                   ": the input is larger than " + std::to_string(c.max_input) +
                                   " bytes (--max-input)")
        << c.name;
  }
}

// A file bigger than the cap is refused by its size, before any of it is
// read: a sparse file of 2 GiB costs no memory and no time.
TEST(ReadInputTest, RefusesABigFileBeforeReadingIt) {
  TempDir dir;
  Options options;
  options.files = {dir.File("sparse")};
  const int fd = open(options.files[0].c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
  close(fd);
  InputFailure failure;
  EXPECT_FALSE(ReadInput(options, failure).has_value());
  EXPECT_EQ(failure.exit_status, 1);
  EXPECT_EQ(failure.message,
            options.files[0] + ": the input is larger than 1073741824 bytes (--max-input)");
}

}  // namespace
}  // namespace linkmill
