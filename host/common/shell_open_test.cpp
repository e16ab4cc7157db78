#include "host/common/shell_open.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::host {
namespace {

TEST(ShellOpen, AddressPattern) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://kestrelapp.ng/battle/ABC123", true},
      {"http://127.0.0.1:8787/auth/desktop/start?state=x", true},
      {"mailto:help@kestrelapp.ng", true},
      {"tel:08012345678", true},
      {"https://wa.me/?text=hello%20there", true},
      {"https://", false},
      {"https://a", false},  // the pattern needs something after the first word character
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.com", false},
      {"kestrelapp://b/abc123", false},
      {"example.com", false},
      {"hello", false},
      {"", false},
      {" https://example.com", false},
      {"-https://example.com", false},
      {"HTTPS://example.com", false},
      {"mailto:", false},
      {"tel:+2348012345678", false},  // "+" is not a word character
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(isOpenableAddress(address), ok) << address;
}

// Runs with a PATH holding only stand-in openers, so no real browser starts.
class ShellOpenWithStubs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = g_dir_make_tmp("kestrel-open-XXXXXX", nullptr);
    ASSERT_NE(dir_, nullptr);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    g_setenv("PATH", dir_, TRUE);
  }
  void TearDown() override {
    g_setenv("PATH", oldPath_.c_str(), TRUE);
    for (const auto& f : files_) g_remove(f.c_str());
    g_remove((std::string(dir_) + "/log").c_str());
    g_rmdir(dir_);
    g_free(dir_);
  }
  // A stand-in that records its arguments and exits with `status`.
  void stub(const std::string& name, int status) {
    const std::string file = std::string(dir_) + "/" + name;
    std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> \"" << dir_ << "/log\"\nexit "
                        << status << "\n";
    g_chmod(file.c_str(), 0755);
    files_.push_back(file);
  }
  std::string log() const {
    gchar* text = nullptr;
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

TEST_F(ShellOpenWithStubs, FirstSucceedingOpenerWins) {
  stub("xdg-open", 3);
  stub("gio", 0);
  stub("kde-open", 0);
  openWithDesktop("https://example.com/a b");
  EXPECT_EQ(log(), "xdg-open https://example.com/a b\ngio open https://example.com/a b\n");
}

TEST_F(ShellOpenWithStubs, AllOpenersFailingThrows) {
  stub("xdg-open", 4);
  stub("wslview", 1);
  try {
    openWithDesktop("mailto:someone@example.com");
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("could not open the address"), std::string::npos);
  }
  EXPECT_EQ(log(), "xdg-open mailto:someone@example.com\nwslview mailto:someone@example.com\n");
}

TEST_F(ShellOpenWithStubs, NoOpenerAtAllThrows) {
  EXPECT_THROW(openWithDesktop("https://example.com"), std::runtime_error);
}

TEST_F(ShellOpenWithStubs, RefusedAddressRunsNothing) {
  stub("xdg-open", 0);
  EXPECT_THROW(openWithDesktop("file:///etc/passwd"), std::runtime_error);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace kestrel::host
