// Drives the real kestrel-core binary through its stdin/stdout, as benchmarks
// and integration tests do.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class CoreProcess {
 public:
  explicit CoreProcess(const fs::path& dataHome) {
    const char* binDir = std::getenv("KESTREL_BIN_DIR");
    const std::string binary = std::string(binDir ? binDir : "bin") + "/kestrel-core";
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("XDG_DATA_HOME=" + dataHome.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = binary;
    char* argv[] = {program.data(), nullptr};
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
  }

  ~CoreProcess() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }

  void sendRaw(const std::string& line) {
    std::string data = line + "\n";
    ASSERT_EQ(::write(stdin_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  void send(const json& message) { sendRaw(message.dump()); }

  void closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The next line on stdout (null after 10 s or at EOF).
  json next() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        seen.push_back(json::parse(line));
        return seen.back();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd fd{stdout_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads until the reply with `id`; other lines stay in `seen`.
  json replyTo(const json& id) {
    for (json line = next(); !line.is_null(); line = next()) {
      if (line.contains("id") && line["id"] == id) return line;
    }
    return nullptr;
  }

  json call(int id, const std::string& cmd, const json& args = json::object()) {
    send({{"id", id}, {"cmd", cmd}, {"args", args}});
    return replyTo(id);
  }

  std::vector<json> eventsNamed(const std::string& name) const {
    std::vector<json> out;
    for (const auto& line : seen) {
      if (line.contains("event") && line["event"] == name) out.push_back(line["payload"]);
    }
    return out;
  }

  // Exit status once the process ends (-1 if it does not within 10 s).
  int wait() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }

  std::vector<json> seen;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest() {
    std::string pattern = (fs::temp_directory_path() / "kestrel-headless-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    home = pattern;
  }
  ~HeadlessTest() override {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  json kv(const std::string& op, json args) {
    return {{"target", "kv"}, {"op", op}, {"args", std::move(args)}};
  }

  fs::path home;
};

TEST_F(HeadlessTest, KvRoundTripInTheDataFolder) {
  CoreProcess core(home);
  EXPECT_EQ(core.call(1, "core", kv("write", {{"key", "kestrel.onboarded"}, {"value", "1"}})),
            json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(2, "core", kv("read", {{"key", "kestrel.onboarded"}})),
            json({{"id", 2}, {"ok", "1"}}));
  EXPECT_EQ(core.call(3, "core", kv("remove", {{"key", "kestrel.onboarded"}}))["ok"], nullptr);
  EXPECT_EQ(core.call(4, "core", kv("read", {{"key", "kestrel.onboarded"}})),
            json({{"id", 4}, {"ok", nullptr}}));
  EXPECT_TRUE(fs::exists(home / "ng.kestrelapp.desktop" / "device.db"));
  EXPECT_EQ(core.call(5, "quit"), json({{"id", 5}, {"ok", nullptr}}));
  EXPECT_EQ(core.wait(), 0);
}

TEST_F(HeadlessTest, UnknownTargetsOperationsAndCommandsAnswerClearErrors) {
  CoreProcess core(home);
  auto target = core.call(1, "core", {{"target", "foo"}, {"op", "read"}});
  ASSERT_TRUE(target.contains("error")) << target;
  EXPECT_EQ(json::parse(target["error"].get<std::string>()),
            json({{"name", "Error"}, {"message", "Unknown target: foo"}}));
  auto op = core.call(2, "core", kv("frobnicate", json::object()));
  ASSERT_TRUE(op.contains("error")) << op;
  EXPECT_EQ(json::parse(op["error"].get<std::string>())["message"],
            "Unknown operation: kv.frobnicate");
  EXPECT_EQ(core.call(3, "plugin:window|close"),
            json({{"id", 3}, {"error", "command plugin:window|close not allowed"}}));
  EXPECT_EQ(core.call(4, "plugin:app|version"), json({{"id", 4}, {"ok", "1.0.0"}}));
}

TEST_F(HeadlessTest, MalformedLinesAnswerAnErrorAndTheProcessGoesOn) {
  CoreProcess core(home);
  core.sendRaw("this is not json");
  EXPECT_EQ(core.next(),
            json({{"id", nullptr}, {"error", "Malformed line: expected a JSON object"}}));
  core.sendRaw("[1,2]");
  EXPECT_EQ(core.next()["error"], "Malformed line: expected a JSON object");
  core.sendRaw(R"({"id":7,"cmd":42})");
  EXPECT_EQ(core.next(), json({{"id", 7}, {"error", "Malformed line: \"cmd\" must be a string"}}));
  core.sendRaw(R"({"id":"a","cmd":"link","args":{"url":5}})");
  EXPECT_EQ(
      core.next(),
      json({{"id", "a"}, {"error", "Missing or invalid argument \"url\": expected a string"}}));
  core.sendRaw(R"({"id":8,"cmd":"network","args":{"online":"yes"}})");
  EXPECT_EQ(core.next()["id"], 8);
  EXPECT_EQ(core.call(9, "network", {{"online", false}}), json({{"id", 9}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(10, "plugin:app|version")["ok"], "1.0.0");
}

TEST_F(HeadlessTest, LinkEmitsTheEventAndGetCurrentAnswersIt) {
  CoreProcess core(home);
  EXPECT_EQ(core.call(1, "plugin:deep-link|get_current"), json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(2, "link", {{"url", "https://example.com/b/ABC123"}}),
            json({{"id", 2}, {"ok", false}}));
  EXPECT_EQ(core.call(3, "link", {{"url", "kestrelapp://b/abc123"}}),
            json({{"id", 3}, {"ok", true}}));
  EXPECT_EQ(core.eventsNamed("deep-link://new-url"),
            std::vector<json>{json::array({"kestrelapp://b/abc123"})});
  EXPECT_EQ(core.call(4, "plugin:deep-link|get_current"),
            json({{"id", 4}, {"ok", {"kestrelapp://b/abc123"}}}));
}

TEST_F(HeadlessTest, ShellOpenRefusesLocalFilesAndReportsWebAddresses) {
  CoreProcess core(home);
  auto refused = core.call(1, "plugin:shell|open", {{"path", "file:///etc/passwd"}});
  EXPECT_TRUE(refused.contains("error")) << refused;
  EXPECT_TRUE(core.eventsNamed("shell-open").empty());
  EXPECT_EQ(core.call(2, "plugin:shell|open", {{"path", "https://example.com"}}),
            json({{"id", 2}, {"ok", nullptr}}));
  const std::vector<json> opened{{{"path", "https://example.com"}}};
  EXPECT_EQ(core.eventsNamed("shell-open"), opened);
}

TEST_F(HeadlessTest, EndOfInputQuitsAfterAnsweringWhatWasAsked) {
  CoreProcess core(home);
  for (int id = 1; id <= 20; ++id) {
    core.send({{"id", id},
               {"cmd", "core"},
               {"args", kv("write", {{"key", std::to_string(id)}, {"value", "v"}})}});
  }
  core.closeInput();
  std::vector<int> answered;
  for (json line = core.next(); !line.is_null(); line = core.next()) {
    if (line.contains("ok")) answered.push_back(line["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), 20u);
  EXPECT_EQ(core.wait(), 0);
}

TEST_F(HeadlessTest, NetworkCommandFeedsTheNetworkStore) {
  CoreProcess core(home);
  const json network = {{"target", "network"}};
  EXPECT_EQ(core.call(1, "core_state", network)["ok"]["isOnline"], true);
  EXPECT_EQ(core.call(2, "core", {{"target", "network"}, {"op", "init"}, {"args", json::object()}}),
            json({{"id", 2}, {"ok", nullptr}}));
  EXPECT_EQ(core.call(3, "network", {{"online", false}}), json({{"id", 3}, {"ok", nullptr}}));
  EXPECT_EQ(
      core.call(4, "core_state", network),
      json({{"id", 4},
            {"ok", {{"isOnline", false}, {"connectionType", "unknown"}, {"isMetered", false}}}}));
  // The page's mirror hears of it through a state event.
  auto offlineEvent = [&] {
    for (const auto& payload : core.eventsNamed("core://state")) {
      if (payload["target"] == "network" && payload["state"]["isOnline"] == false) return true;
    }
    return false;
  };
  for (json line; !offlineEvent() && !(line = core.next()).is_null();) {
  }
  EXPECT_TRUE(offlineEvent());
  EXPECT_EQ(core.call(5, "network", {{"online", true}})["ok"], nullptr);
  EXPECT_EQ(core.call(6, "core_state", network)["ok"]["isOnline"], true);
}

}  // namespace
