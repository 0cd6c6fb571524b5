// SPDX-License-Identifier: GPL-3.0-or-later
// convert --open: the converted links reach the desktop's handler of ed2k:
// links, here a recording stand-in registered in folders of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/temp_dir.h"
#include "support/child_process.h"
#include "support/http_test_server.h"
#include "support/recording_handler.h"

namespace linkmill {
namespace {

using testing::Finished;
using testing::HttpTestServer;
using testing::RecordingHandler;
using testing::RunProgram;

// The program under test comes from the build's LINKMILL_CLI_PROGRAM and is run through
// /usr/bin/env, so the handler's environment can be set first.
const std::string kProgram = LINKMILL_CLI_PROGRAM;
// The /f2e route gives this hash for every known bdhd hash, so both converted links end with the
// same ed2k hash.
const std::string kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";

// Each case runs convert --open against a fresh local server and checks the exit status, standard
// output, standard error and the links the handler got.
TEST(CliOpenTest, HandsEveryConvertedLinkToTheHandler) {
  // Two links the services know and one they do not (its hash answers 404).
  const std::string known_a = "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|影片.rmvb";
  const std::string known_b = "bdhd://91528552|3D6DEB292281BEB79A8076C16E213A29|b.rmvb";
  // This hash is the one the /f2e route answers with 404, so the link fails to convert with
  // 服务无此记录.
  const std::string unknown = "bdhd://161941792|EB2F5E6BE05074D8D2229C9B778D1CFA|c.rmvb";
  // Each ed2k link keeps the size and name of its bdhd link; for example, 238002442 and 影片.rmvb
  // come from known_a.
  const std::string ed2k_a = "ed2k://|file|影片.rmvb|238002442|" + kEd2kHash + "|/";
  const std::string ed2k_b = "ed2k://|file|b.rmvb|91528552|" + kEd2kHash + "|/";
  const std::string no_handler =
      "linkmill-cli: --open: no program is registered to open ed2k: links "
      "(x-scheme-handler/ed2k)\n";
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> args;
    bool registered;
    int want_status;
    std::string want_out;
    std::string want_err;
    // The list is sorted because the handler's links are compared in order, so ed2k_b comes before
    // ed2k_a: 'b' (0x62) sorts below the UTF-8 lead byte 0xE5 of 影.
    std::vector<std::string> want_handed;  // sorted
  };
  const Case cases[] = {
      {"every link converted",
       known_a + "\n" + known_b + "\n",
       {},
       true,
       0,
       ed2k_a + "\n" + ed2k_b + "\n",
       "",
       {ed2k_b, ed2k_a}},
      // The handler takes UTF-8 whatever the output's encoding.
      {"GBK input and output",
       "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|\xD3\xB0\xC6\xAC.rmvb\n",
       {"--encoding", "gbk"},
       true,
       0,
       "ed2k://|file|\xD3\xB0\xC6\xAC.rmvb|238002442|" + kEd2kHash + "|/\n",
       "",
       {ed2k_a}},
      {"one link fails: the others still go",
       known_a + "\n" + unknown + "\n",
       {},
       true,
       1,
       ed2k_a + "\n",
       "linkmill-cli: 1 of 2 links failed to convert: 服务无此记录\n",
       {ed2k_a}},
      {"no handler registered", known_a + "\n", {}, false, 1, ed2k_a + "\n", no_handler, {}},
      {"no handler, and a link failed",
       known_a + "\n" + unknown + "\n",
       {},
       false,
       1,
       ed2k_a + "\n",
       "linkmill-cli: 1 of 2 links failed to convert: 服务无此记录\n" + no_handler,
       {}},
      // Nothing converted: nothing to hand on, and no handler is asked for.
      {"nothing converted",
       unknown + "\n",
       {},
       false,
       1,
       "",
       "linkmill-cli: 1 of 1 links failed to convert: 服务无此记录\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server;
    // Any ID but the unknown hash gets kEd2kHash, so known_a and known_b convert and the unknown
    // link does not.
    server.Get("/f2e", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("ID") == "EB2F5E6BE05074D8D2229C9B778D1CFA") {
        res.status = 404;
        return;
      }
      res.set_content(kEd2kHash, "text/plain");
    });
    server.Start();
    services::testing::TempDir dir;
    // The handler's folders sit under this test's temporary directory; c.registered decides
    // whether an ed2k: handler is registered there.
    const RecordingHandler handler(dir.File("xdg"), c.registered);
    // The handler's variable assignments come first, then the program and its arguments, as
    // /usr/bin/env expects.
    std::vector<std::string> args = handler.Environment();
    args.insert(args.end(), {kProgram, "convert", "--open", "--hash-lookup-host", server.Host(),
                             "--link-query-host", server.Host()});
    args.insert(args.end(), c.args.begin(), c.args.end());

    const Finished run = RunProgram("/usr/bin/env", args, c.input);
    EXPECT_EQ(run.status, c.want_status);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.err, c.want_err);
    // The count passed is the number of links this case expects the handler to get.
    EXPECT_EQ(handler.WaitForLinks(c.want_handed.size()), c.want_handed);
  }
}

}  // namespace
}  // namespace linkmill
