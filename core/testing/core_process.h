// Test and benchmark helper (header only, never part of the library): the real
// kestrel-core binary driven over its JSON lines, as the window's page would
// drive the core. Spawn it with its own environment and arguments, send
// commands, wait for answers and events, and end it the hard way (SIGKILL)
// when a test needs a crash.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace kestrel::testing {

class CoreProcess {
 public:
  using json = nlohmann::json;
  using Clock = std::chrono::steady_clock;

  struct Options {
    // Environment entries set for the child (NAME -> value), over the parent's.
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    // Where kestrel-core lives; empty: $KESTREL_BIN_DIR (set by ctest), else "bin".
    std::string binary;
    // Keep the child's stderr on ours (off: it goes to /dev/null).
    bool showStderr = true;
  };

  // The common case: a throw-away XDG_DATA_HOME for the core's files.
  static Options withDataHome(const std::string& dataHome) {
    Options options;
    options.env["XDG_DATA_HOME"] = dataHome;
    return options;
  }

  explicit CoreProcess(Options options) {
    std::string binary = options.binary;
    if (binary.empty()) {
      const char* binDir = std::getenv("KESTREL_BIN_DIR");
      binary = std::string(binDir ? binDir : "bin") + "/kestrel-core";
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      throw std::runtime_error("pipe failed");
    }

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (!options.env.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{binary};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!options.showStderr)
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + binary);
    }
  }

  ~CoreProcess() {
    closeInput();
    kill();
    if (stdout_ >= 0) ::close(stdout_);
  }
  CoreProcess(const CoreProcess&) = delete;
  CoreProcess& operator=(const CoreProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes one line; false when the process no longer reads.
  bool sendRaw(const std::string& line) {
    const std::string data = line + "\n";
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::write(stdin_, data.data() + sent, data.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool send(const json& message) { return sendRaw(message.dump()); }

  // Sends a command with a fresh id and returns that id.
  int start(const std::string& cmd, const json& args = json::object()) {
    const int id = nextId_++;
    send({{"id", id}, {"cmd", cmd}, {"args", args}});
    return id;
  }

  void closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The next line on stdout; null at EOF or when `limit` passes first.
  json next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        const std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        seen.push_back(json::parse(line, nullptr, false));
        return seen.back();
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || stdout_ < 0) return nullptr;
      pollfd fd{stdout_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads until a line satisfies `match` (kept in `seen` like every other line); null on time-out.
  json waitFor(const std::function<bool(const json&)>& match,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return nullptr;
      json line = next(left);
      if (line.is_null()) return nullptr;
      if (match(line)) return line;
    }
  }

  // The reply to command `id` ({"id", "ok"} or {"id", "error"}), also when it was
  // read earlier while waiting for something else; null on time-out.
  json replyTo(const json& id, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    for (const auto& line : seen)
      if (line.is_object() && line.contains("id") && line["id"] == id) return line;
    return waitFor([&](const json& line) { return line.contains("id") && line["id"] == id; },
                   limit);
  }

  json call(const std::string& cmd, const json& args = json::object(),
            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return replyTo(start(cmd, args), limit);
  }
  json call(int id, const std::string& cmd, const json& args = json::object()) {
    send({{"id", id}, {"cmd", cmd}, {"args", args}});
    return replyTo(id);
  }

  // A "core" command's result; throws with the error text when it failed.
  json core(const std::string& target, const std::string& op, const json& args = json::object(),
            std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const json reply = call("core", {{"target", target}, {"op", op}, {"args", args}}, limit);
    if (reply.is_null()) throw std::runtime_error(target + "." + op + ": no reply");
    if (reply.contains("error"))
      throw std::runtime_error(target + "." + op + ": " + reply["error"].dump());
    return reply["ok"];
  }

  // The next event named `name` whose payload satisfies `match`.
  json waitForEvent(const std::string& name, const std::function<bool(const json&)>& match,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const json line = waitFor(
        [&](const json& l) {
          return l.contains("event") && l["event"] == name && match(l["payload"]);
        },
        limit);
    return line.is_null() ? line : line["payload"];
  }

  // A store's state as sent in the next "core://state" event for it satisfying `match`.
  json waitForState(const std::string& target, const std::function<bool(const json&)>& match,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const json payload = waitForEvent(
        "core://state",
        [&](const json& p) { return p.value("target", "") == target && match(p["state"]); }, limit);
    return payload.is_null() ? payload : payload["state"];
  }

  std::vector<json> eventsNamed(const std::string& name) const {
    std::vector<json> out;
    for (const auto& line : seen)
      if (line.is_object() && line.contains("event") && line["event"] == name)
        out.push_back(line["payload"]);
    return out;
  }

  // SIGKILL: no shutdown code runs, as in a crash or a pulled plug.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // SIGTERM, as a desktop session's logout sends: the orderly stop. Answers the exit status.
  int terminate(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    return wait(limit);
  }

  // Exit status once the process ends (128 + signal when killed; -1 if not within `limit`).
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }

  // Every line read so far, in order.
  std::vector<json> seen;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int nextId_ = 1000;
  std::string buffer_;
};

}  // namespace kestrel::testing
