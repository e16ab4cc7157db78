// The student's data folder belongs to the student alone: other accounts on the
// machine must not read their study history, name or e-mail, whatever the
// umask the app was started with.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <boost/asio/io_context.hpp>

#include "core/app/core.h"
#include "core/store/database.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_clock.h"
#include "core/testing/test_support.h"

namespace kestrel::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The permission bits of `path` itself (a link is not followed).
unsigned mode(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 01000;  // no such file: never a valid mode
  return info.st_mode & 07777;
}

// The process's umask for one test, put back afterwards.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

class DataFolderTest : public ::testing::Test {
 protected:
  fs::path data() const { return dir.path() / "data"; }

  void writeKv(Core& core) {
    const json args = {{"target", "kv"},
                       {"op", "write"},
                       {"args", {{"key", "kestrel.onboarded"}, {"value", "1"}}}};
    ASSERT_TRUE(testing::invokeSync(core, "core", args).ok);
  }

  // A student's database in the folder the core keeps them in, with a write so
  // that its -wal and -shm exist.
  void openStudentDatabase(const std::string& userId) {
    boost::asio::io_context io;
    testing::TestClock clock{runtime::Clock::TimePoint{} + 1'700'000'000s};
    testing::ManualTimers timers{io, &clock};
    store::Database db(io.get_executor(), timers, clock, data() / "db");
    db.open(userId);
    db.setMeta("account", {{"user", {{"id", userId}}}});
    student = db.fileFor(userId);
    EXPECT_TRUE(fs::exists(student.string() + "-wal"));
    EXPECT_TRUE(fs::exists(student.string() + "-shm"));
    EXPECT_EQ(mode(student.string() + "-wal"), 0600u);
    EXPECT_EQ(mode(student.string() + "-shm"), 0600u);
  }

  testing::TempDir dir;
  testing::RecordingHost host;
  fs::path student;
};

TEST_F(DataFolderTest, AFreshInstallIsTheStudentsAloneWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    fs::remove_all(data());
    Umask umask(mask);
    {
      Core core({data().string()}, host);
      core.start();
      writeKv(core);
    }
    openStudentDatabase("u1");
    EXPECT_EQ(mode(data()), 0700u);
    EXPECT_EQ(mode(data() / "device.db"), 0600u);
    EXPECT_EQ(mode(data() / "db"), 0700u);
    EXPECT_EQ(mode(student), 0600u);
  }
}

TEST_F(DataFolderTest, AnEarlierInstallIsTightenedOnStart) {
  // As an earlier build left it under umask 022: folders 0755, files 0644.
  fs::create_directories(data() / "db");
  fs::create_directories(data() / "webview");
  const fs::path files[] = {data() / "device.db",
                            data() / "db" / "ks_u1SQLite.db",
                            data() / "db" / "ks_u1SQLite.db-wal",
                            data() / "db" / "ks_u1SQLite.db-shm",
                            data() / "db" / "ks_u3SQLite.db-journal",
                            data() / "db" / "ks_u2SQLite.db.damaged-20260101T000000Z"};
  for (const auto& file : files) {
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms(0644));
  }
  for (const auto& folder : {data(), data() / "db", data() / "webview"})
    fs::permissions(folder, fs::perms(0755));
  // A link the student made to a file elsewhere is theirs to keep as it is.
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  std::ofstream(elsewhere) << "x";
  fs::permissions(elsewhere, fs::perms(0644));
  fs::create_symlink(elsewhere, data() / "db" / "link.db");

  Core core({data().string()}, host);
  core.start();
  EXPECT_EQ(mode(data()), 0700u);
  EXPECT_EQ(mode(data() / "db"), 0700u);
  for (const auto& file : files) EXPECT_EQ(mode(file), 0600u) << file;
  EXPECT_EQ(mode(elsewhere), 0644u);
  // The web view's own folder sits inside the closed data folder; its insides are the web view's.
  EXPECT_EQ(mode(data() / "webview"), 0755u);
}

}  // namespace
}  // namespace kestrel::app
