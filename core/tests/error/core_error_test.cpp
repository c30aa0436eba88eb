/*
 * Pins three things a core error produces: the user-facing text, the short error code and the
 * debug form. http_status_error and io_error choose a code from an HTTP status or an OS error
 * number. core_error_display fills one message template per kind, and core_error_debug writes each
 * kind with its field names in order. All of these strings are matched exactly, so any change of
 * wording must be made here too.
 */
#include "error/core_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tess {
namespace {

TEST(CoreError, HttpStatusCodesFollowTheStatus) {
  // Only 404 maps to not_found. The other 4xx statuses except 429 are invalid_data, while 429, 5xx
  // statuses such as 500 and 503, and codes outside 4xx and 5xx, including success and redirects,
  // are network.
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {404, "not_found"}, {429, "network"},      {400, "invalid_data"}, {403, "invalid_data"},
      {499, "invalid_data"}, {500, "network"}, {503, "network"},     {304, "network"},
      {200, "network"},     {101, "network"},
  };
  for (auto [status, code] : cases) {
    // The status is streamed on failure so the failing case is named in the output.
    EXPECT_EQ(error_code(http_status_error("https://x.test/a", status)), code) << status;
  }
  // The URL is shown whole, query string included.
  EXPECT_EQ(core_error_display(http_status_error("https://x.test/a?b=1", 404)), "HTTP 404 for https://x.test/a?b=1");
}

TEST(CoreError, IoCodesFollowTheOsErrorNumber) {
  // Both out-of-space and over-quota map to disk_full, while another number, such as denied
  // access, falls back to io.
  EXPECT_STREQ(error_code(io_error("/tmp/x", ENOSPC)), "disk_full");
  EXPECT_STREQ(error_code(io_error("/tmp/x", EDQUOT)), "disk_full");
  EXPECT_STREQ(error_code(io_error("/tmp/x", EACCES)), "io");
  // io_error_kind takes a text instead of an OS number and gets io.
  EXPECT_STREQ(error_code(io_error_kind("/tmp/x", "unexpected end of file")), "io");
}

TEST(CoreError, MessagesFillTheTemplates) {
  EXPECT_EQ(core_error_display(error::DiskFull{2048, 100}),
            "not enough disk space: 2048 MiB needed, 100 MiB free");
  EXPECT_EQ(core_error_display(error::Cancelled{}), "cancelled");
  EXPECT_STREQ(error_code(error::Cancelled{}), "cancelled");
  EXPECT_EQ(core_error_display(error::JavaUnavailable{"java-runtime-delta"}),
            "java runtime 'java-runtime-delta' is not available for this platform");
  // The OS message is followed by the raw error number, here 2 for ENOENT.
  EXPECT_EQ(core_error_display(io_error("/data/config.json", ENOENT)),
            "io error at /data/config.json: No such file or directory (os error 2)");
  EXPECT_EQ(core_error_display(io_error_kind("/a", "unexpected end of file")), "io error at /a: unexpected end of file");
  EXPECT_EQ(core_error_display(invalid_data("missing field `kind` at line 1 column 2")),
            "invalid data: missing field `kind` at line 1 column 2");
  EXPECT_STREQ(error_code(invalid_data("x")), "invalid_data");
  EXPECT_EQ(core_error_display(error::Integrity{"/a/b.jar", "abc", "def"}),
            "integrity check failed for /a/b.jar: expected abc, got def");
  // Codes need not match the kind's name: Keyring gives keyring_unavailable, and Unreachable
  // shares network with HTTP failures.
  EXPECT_STREQ(error_code(error::Keyring{"no"}), "keyring_unavailable");
  EXPECT_STREQ(error_code(error::Antivirus{"/a"}), "antivirus");
  EXPECT_STREQ(error_code(error::Unreachable{"a"}), "network");
}

TEST(CoreError, DebugFormNamesFieldsInOrder) {
  // In the debug form, strings are quoted and numbers are bare.
  EXPECT_EQ(core_error_debug(http_status_error("u", 500)), R"(HttpStatus { url: "u", status: 500 })");
  EXPECT_EQ(core_error_debug(error::DiskFull{1, 2}), "DiskFull { needed_mb: 1, free_mb: 2 }");
  EXPECT_EQ(core_error_debug(error::Integrity{"p", "e", "a"}),
            R"(Integrity { path: "p", expected: "e", actual: "a" })");
  // A kind with a single field prints in tuple form, and a kind with no fields prints as its bare
  // name.
  EXPECT_EQ(core_error_debug(error::Mods{"x"}), R"(Mods("x"))");
  EXPECT_EQ(core_error_debug(error::Cancelled{}), "Cancelled");
}

}  // namespace
}  // namespace tess
