/*
 * Turns each input line into one command and answers it with a line carrying the same id.
 * handleLine settles malformed lines, "quit" and the commands of handleOwn itself; core requests
 * go straight to commands_, and the rest are queued on hostThread_. Commands sent to commands_ are
 * counted in inFlight_ until their reply is written, and drain waits on that count. Events carry
 * no id and may appear between replies.
 */
#include "host/headless/headless_host.h"

#include <chrono>
#include <stdexcept>

#include "core/net/outside_address.h"
#include "core/runtime/args.h"
#include "core/runtime/log.h"
#include "core/runtime/outside_json.h"
#include "core/testing/test_operations.h"
#include "host/common/app_config.h"
#include "host/common/shell_open.h"

namespace kestrel::headless {

namespace {

// How long quitting waits for commands that are still running.
constexpr auto kDrainLimit = std::chrono::seconds(30);

}  // namespace

HeadlessHost::HeadlessHost(std::string program, std::string dataDir, LineWriter& out)
    : program_(std::move(program)),
      out_(out),
      core_(app::CoreOptions{std::move(dataDir), testing::registerTestOperations}, *this),
      commands_(links_, core_, *this) {}

// The core is stopped in the body, while the members it may call back into still exist. After
// finish() this is a second stop().
HeadlessHost::~HeadlessHost() {
  core_.stop();
}

void HeadlessHost::start() {
  core_.start();
}

void HeadlessHost::emit(const std::string& event, const json& payload) {
  out_.write({{"event", event}, {"payload", nlohmann::ordered_json(payload)}});
}

// The arguments are captured by value because the work runs later on hostThread_, when the
// caller's references may be gone. This path does not touch inFlight_, so drain() does not count
// it.
void HeadlessHost::runHostCommand(const std::string& cmd, const json& args,
                                  std::function<void(runtime::Reply)> done) {
  hostThread_.post([this, cmd, args, done = std::move(done)]() mutable {
    commands_.invoke(cmd, args, std::move(done));
  });
}

void HeadlessHost::openAddress(const std::string& address, host::OpenDone done) {
  if (!host::isOpenableAddress(address)) {
    done(net::kRefusedAddressMessage);
    return;
  }
  // The event is written before done runs, so a client that has the reply can rely on the event
  // having been sent.
  emit("shell-open", {{"path", address}});
  done(std::nullopt);
}

void HeadlessHost::reply(const json& id, const runtime::Reply& result) {
  if (result.ok) {
    out_.write({{"id", nlohmann::ordered_json(id)}, {"ok", nlohmann::ordered_json(result.value)}});
  } else {
    out_.write({{"id", nlohmann::ordered_json(id)}, {"error", result.error}});
  }
}

bool HeadlessHost::handleLine(const std::string& line) {
  // Blank lines get no reply at all; "\r" covers input with Windows line ends.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return true;

  json message = runtime::parseOutsideJson(line);
  if (message.is_discarded() || !message.is_object()) {
    reply(nullptr, {false, nullptr, "Malformed line: expected a JSON object"});
    return true;
  }
  // A missing id is answered as null, so even such a request gets its reply line.
  json id = message.contains("id") ? message["id"] : json(nullptr);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    reply(id, {false, nullptr, "Malformed line: \"cmd\" must be a string"});
    return true;
  }
  json args = message.contains("args") ? message["args"] : json::object();
  const std::string name = cmd->get<std::string>();

  if (name == "quit") {
    // Waiting first puts the replies of earlier commands ahead of the one to "quit", unless the
    // drain limit runs out.
    drain();
    reply(id, {true, nullptr, {}});
    return false;
  }
  // The argument checks in handleOwn throw; here that becomes an error reply and the input loop
  // goes on.
  try {
    if (handleOwn(id, name, args)) return true;
  } catch (const std::exception& e) {
    reply(id, {false, nullptr, e.what()});
    return true;
  }

  {
    std::lock_guard lock(inFlightMutex_);
    // Counted before dispatch, because the answer may come at once or on another thread. Counting
    // afterwards could take the count from 0 to -1 and let drain() miss the command.
    ++inFlight_;
  }
  auto answer = [this, id](runtime::Reply result) {
    // The reply is written before the count drops, so a count of 0 means those lines are out. Each
    // command must answer exactly once to keep the count balanced.
    reply(id, result);
    std::lock_guard lock(inFlightMutex_);
    if (--inFlight_ == 0) inFlightDone_.notify_all();
  };
  if (name == "core" || name == "core_state") {
    commands_.invoke(name, args, std::move(answer));
  } else {
    // Host commands share one thread with those the core asks for, so they run in order.
    hostThread_.post([this, name, args, answer = std::move(answer)]() mutable {
      commands_.invoke(name, args, std::move(answer));
    });
  }
  return true;
}

bool HeadlessHost::handleOwn(const json& id, const std::string& cmd, const json& args) {
  if (cmd == "link") {
    runtime::requireObject(args, "arguments");
    const std::string& url = runtime::requireString(args, "url");
    // As if a second launch had delivered it on its command line.
    auto accepted = host::acceptLink({program_, url});
    // A link that is not accepted is no error: the reply is ok with false, and neither the stored
    // link nor the event stream changes.
    if (accepted) {
      // Stored before the event goes out, so a client that reacts by asking for the current link
      // finds this one.
      links_.set(*accepted);
      emit(std::string(config::kLinkEvent), json::array({*accepted}));
    }
    reply(id, {true, accepted.has_value(), {}});
    return true;
  }
  if (cmd == "network") {
    runtime::requireObject(args, "arguments");
    core_.setNetworkOnline(runtime::requireBool(args, "online"));
    reply(id, {true, nullptr, {}});
    return true;
  }
  return false;
}

void HeadlessHost::drain() {
  std::unique_lock lock(inFlightMutex_);
  // The wait releases the mutex, which answers need to lower the count, and returns at once when
  // nothing is running. After the limit it logs and carries on.
  if (!inFlightDone_.wait_for(lock, kDrainLimit, [this] { return inFlight_ == 0; })) {
    runtime::logLine("core", "quitting with commands still running");
  }
}

void HeadlessHost::finish() {
  // Draining comes before the stop so that running commands can still get their answers from the
  // core.
  drain();
  core_.stop();
}

}  // namespace kestrel::headless
