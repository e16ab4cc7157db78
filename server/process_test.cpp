// The built binary, started the way scripts/run starts it (with a free port).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace devserver::testing {
namespace {

TEST(DevServerProcess, ServesUntilSigtermAndExitsCleanly) {
  const char* binDir = std::getenv("KESTREL_BIN_DIR");
  if (!binDir) GTEST_SKIP() << "KESTREL_BIN_DIR is set by ctest";
  std::string bin = std::string(binDir) + "/kestrel-devserver";
  auto dir = freshDir();
  std::string dataDir = (dir / "db").string();

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(bin.c_str(), bin.c_str(), "--host", "127.0.0.1", "--port", "0", "--data", "/nonexistent",
          "--data-dir", dataDir.c_str(), "--auto-approve", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, f)) << "no start-up line";
  std::string text = line;
  auto colon = text.rfind(':');
  ASSERT_NE(colon, std::string::npos) << text;
  int port = std::atoi(text.c_str() + colon + 1);
  ASSERT_GT(port, 0) << text;

  httplib::Client c("127.0.0.1", port);
  auto res = c.Get("/api/app/config?platform=desktop");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::fclose(f);
  std::filesystem::remove_all(dir);
}

TEST(DevServerProcess, RefusesBadFlagsWithUsage) {
  const char* binDir = std::getenv("KESTREL_BIN_DIR");
  if (!binDir) GTEST_SKIP() << "KESTREL_BIN_DIR is set by ctest";
  std::string cmd = std::string(binDir) + "/kestrel-devserver --port nope 2>/dev/null";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// What the binary writes to stderr and its exit status for `args`.
std::pair<std::string, int> runForStderr(const std::string& args) {
  const char* binDir = std::getenv("KESTREL_BIN_DIR");
  std::string cmd = std::string(binDir) + "/kestrel-devserver " + args + " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(DevServerProcess, ListensBeyondLoopbackOnlyWhenAskedAndThenWarns) {
  if (!std::getenv("KESTREL_BIN_DIR")) GTEST_SKIP() << "KESTREL_BIN_DIR is set by ctest";
  auto dir = freshDir();
  const std::string data = " --data-dir " + (dir / "db").string();
  const auto [refused, refusedStatus] = runForStderr("--host 0.0.0.0 --port 0" + data);
  EXPECT_EQ(refusedStatus, 2);
  EXPECT_NE(refused.find("--allow-remote"), std::string::npos) << refused;
  // A documentation address no interface holds: the warning comes before the
  // bind fails, and nothing is ever reachable during the test.
  const auto [warned, warnedStatus] =
      runForStderr("--host 192.0.2.7 --port 0 --allow-remote" + data);
  EXPECT_EQ(warnedStatus, 1);
  EXPECT_NE(warned.find("warning: listening on 192.0.2.7"), std::string::npos) << warned;
  EXPECT_NE(warned.find("development server"), std::string::npos) << warned;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace devserver::testing
