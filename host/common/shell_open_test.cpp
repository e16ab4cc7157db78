/*
 * Checks the address rule and the opener chain by running real child processes. The fixture points
 * PATH at a temporary folder of small shell scripts, each of which appends its name and arguments
 * to one log file and exits with a chosen status. openAndWait starts the chain and turns the main
 * context until the callback reports. The tests then compare the outcome with the log, which shows
 * which openers ran and in what order.
 */
#include "host/common/shell_open.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/net/outside_address.h"

namespace kestrel::host {
namespace {

TEST(ShellOpen, AddressPattern) {
  // The whole rule is net::isOpenableOutside's; here the cases the host relies on.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://kestrelapp.ng/battle/ABC123", true},
      {"https://wa.me/?text=hello%20there", true},
      {"mailto:help@kestrelapp.ng", true},
      {"mailto:?subject=Join%20me&body=hello", true},
      {"http://127.0.0.1:8787/auth/desktop/start?state=x", net::plainHttpBuild()},
      {"http://example.com/download", false},
      {"mailto:a?attach=/etc/passwd", false},
      {"tel:08012345678", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"kestrelapp://b/abc123", false},
      {"", false},
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(isOpenableAddress(address), ok) << address;
}

// Opens and runs the main context until the outcome is reported; the failure text or nullopt.
std::optional<std::string> openAndWait(const std::string& address) {
  // A separate flag is needed because nullopt in outcome means success as well as "nothing
  // reported yet".
  bool reported = false;
  std::optional<std::string> outcome;
  openWithDesktop(address, [&](std::optional<std::string> failure) {
    outcome = std::move(failure);
    reported = true;
  });
  // Child exits are delivered through the main context, so without these iterations a started
  // opener would never be reported.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!reported && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(reported) << "no outcome for " << address;
  return outcome;
}

// Runs with a PATH holding only stand-in openers, so no real browser starts.
class ShellOpenWithStubs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = g_dir_make_tmp("kestrel-open-XXXXXX", nullptr);
    ASSERT_NE(dir_, nullptr);
    // The old value is copied into a string because the getenv pointer may not survive the
    // g_setenv below.
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    g_setenv("PATH", dir_, TRUE);
  }
  void TearDown() override {
    g_setenv("PATH", oldPath_.c_str(), TRUE);
    for (const auto& f : files_) g_remove(f.c_str());
    // The folder must be empty before g_rmdir can remove it, so the scripts and the log go first.
    g_remove((std::string(dir_) + "/log").c_str());
    g_rmdir(dir_);
    g_free(dir_);
  }
  // A stand-in that records its arguments and exits with `status`.
  void stub(const std::string& name, int status) {
    const std::string file = std::string(dir_) + "/" + name;
    // The interpreter has an absolute path, so the script starts although PATH holds nothing but
    // stubs. Appending keeps one log line per run, in run order.
    std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> \"" << dir_ << "/log\"\nexit "
                        << status << "\n";
    g_chmod(file.c_str(), 0755);
    files_.push_back(file);
  }
  std::string log() const {
    gchar* text = nullptr;
    // No log file means no stub ran, which reads as an empty log.
    if (!g_file_get_contents((std::string(dir_) + "/log").c_str(), &text, nullptr, nullptr))
      return "";
    std::string out = text;
    g_free(text);
    return out;
  }

  gchar* dir_ = nullptr;
  std::string oldPath_;
  std::vector<std::string> files_;
};

// xdg-open exits with 3, so the chain moves on to gio, whose 0 ends it; kde-open is present but
// leaves no log line.
TEST_F(ShellOpenWithStubs, FirstSucceedingOpenerWins) {
  stub("xdg-open", 3);
  stub("gio", 0);
  stub("kde-open", 0);
  EXPECT_EQ(openAndWait("https://example.com/a b"), std::nullopt);
  EXPECT_EQ(log(), "xdg-open https://example.com/a b\ngio open https://example.com/a b\n");
}

// The three openers between these two do not exist, so they are skipped without a log line and
// wslview, the last, is still tried.
TEST_F(ShellOpenWithStubs, AllOpenersFailingThrows) {
  stub("xdg-open", 4);
  stub("wslview", 1);
  const auto failure = openAndWait("mailto:someone@example.com");
  ASSERT_TRUE(failure) << "expected a failure";
  EXPECT_NE(failure->find("could not open the address"), std::string::npos);
  EXPECT_EQ(log(), "xdg-open mailto:someone@example.com\nwslview mailto:someone@example.com\n");
}

// Every spawn fails, so the callback runs inside openWithDesktop, before the wait loop is reached.
TEST_F(ShellOpenWithStubs, NoOpenerAtAllThrows) {
  EXPECT_TRUE(openAndWait("https://example.com"));
}

TEST_F(ShellOpenWithStubs, RefusedAddressRunsNothing) {
  // This stub would succeed, so a refused address that slipped through would show up both as
  // nullopt and as a log line.
  stub("xdg-open", 0);
  for (const char* address : {"file:///etc/passwd", "mailto:a?attach=/etc/passwd"}) {
    EXPECT_EQ(openAndWait(address), net::kRefusedAddressMessage) << address;
  }
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace kestrel::host
