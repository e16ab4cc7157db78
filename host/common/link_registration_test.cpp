#include "host/common/link_registration.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrel::host {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LinkRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("kestrel-links-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    where_.dataHome = (root_ / "data").string();  // missing: must be created
    where_.configHome = (root_ / "config").string();
    where_.executable = "/opt/kestrel/bin/kestrel";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path entry() const { return root_ / "data/applications/kestrel-handler.desktop"; }
  fs::path mimeapps() const { return root_ / "config/mimeapps.list"; }

  fs::path root_;
  LinkRegistration where_;
};

TEST_F(LinkRegistrationTest, FreshEntryIsWrittenWholeAndMadeDefault) {
  EXPECT_EQ(registerLinkHandler(where_), entry().string());
  EXPECT_EQ(read(entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Kestrel\n"
            "Exec=\"/opt/kestrel/bin/kestrel\" %u\n"
            "Terminal=false\n"
            "MimeType=x-scheme-handler/kestrelapp;\n"
            "NoDisplay=true\n");
  EXPECT_EQ(read(mimeapps()),
            "[Default Applications]\nx-scheme-handler/kestrelapp=kestrel-handler.desktop\n");
}

TEST_F(LinkRegistrationTest, ExistingEntryKeepsItsKeysAndGetsSchemeInFront) {
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "# hand edited\n[Desktop Entry]\nType=Application\nName=Old name\n"
                            "Exec=/old/path %f\nMimeType=text/plain;\nIcon=kestrel\n";
  where_.appImage = "/home/me/Kestrel.AppImage";
  registerLinkHandler(where_);
  const auto text = read(entry());
  EXPECT_NE(text.find("# hand edited"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=Old name\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=kestrel\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"/home/me/Kestrel.AppImage\" %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=x-scheme-handler/kestrelapp;text/plain;\n"), std::string::npos)
      << text;

  // A second start adds nothing twice.
  registerLinkHandler(where_);
  EXPECT_EQ(read(entry()), text);
}

TEST_F(LinkRegistrationTest, FileWithoutEntrySectionIsRewritten) {
  fs::create_directories(entry().parent_path());
  std::ofstream(entry()) << "not a desktop entry\n";
  registerLinkHandler(where_);
  EXPECT_EQ(read(entry()).rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
}

TEST_F(LinkRegistrationTest, OtherDefaultsAreKept) {
  fs::create_directories(mimeapps().parent_path());
  std::ofstream(mimeapps()) << "[Default Applications]\ntext/html=firefox.desktop\n"
                               "x-scheme-handler/kestrelapp=other.desktop\n\n"
                               "[Added Associations]\nimage/png=eog.desktop;\n";
  registerLinkHandler(where_);
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, mimeapps().c_str(), G_KEY_FILE_NONE, nullptr));
  auto value = [&](const char* group, const char* key) {
    gchar* v = g_key_file_get_string(file, group, key, nullptr);
    std::string out = v ? v : "<missing>";
    g_free(v);
    return out;
  };
  EXPECT_EQ(value("Default Applications", "x-scheme-handler/kestrelapp"),
            "kestrel-handler.desktop");
  EXPECT_EQ(value("Default Applications", "text/html"), "firefox.desktop");
  EXPECT_EQ(value("Added Associations", "image/png"), "eog.desktop;");
  g_key_file_free(file);
}

TEST_F(LinkRegistrationTest, ProgramPathCannotBreakOutOfTheQuotes) {
  where_.executable = "/tmp/we\"ird $dir/100%/kestrel";
  registerLinkHandler(where_);
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry().c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  EXPECT_STREQ(exec, "\"/tmp/we\\\"ird \\$dir/100%%/kestrel\" %u");
  g_free(exec);
  g_key_file_free(file);
}

TEST_F(LinkRegistrationTest, UnwritableFolderFails) {
  fs::create_directories(root_ / "data");
  std::ofstream(root_ / "data/applications") << "a file where the folder should be";
  EXPECT_THROW(registerLinkHandler(where_), std::runtime_error);
}

}  // namespace
}  // namespace kestrel::host
