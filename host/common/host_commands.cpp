#include "host/common/host_commands.h"

#include <exception>
#include <string_view>

#include "core/account/secret_vault.h"
#include "core/runtime/args.h"
#include "host/common/app_config.h"
#include "host/common/secret_commands.h"

namespace kestrel::host {

namespace {

Reply ok(json value = nullptr) {
  return Reply{true, std::move(value), {}};
}
Reply fail(std::string message) {
  return Reply{false, nullptr, std::move(message)};
}

}  // namespace

HostCommands::HostCommands(LinkState& links, app::Core& core, HostEnv& env)
    : links_(links), core_(core), env_(env) {}

void HostCommands::invoke(const std::string& cmd, const json& args, ReplyFn done) {
  if (cmd == "core" || cmd == "core_state") {
    core_.invoke(cmd, args, std::move(done));
    return;
  }

  Reply reply;
  try {
    runtime::requireObject(args, "arguments");
    if (cmd == "plugin:shell|open") {
      const std::string& path = runtime::requireString(args, "path");
      // Naming the program to open with would let the page run any program.
      if (runtime::optionalString(args, "with")) {
        throw std::invalid_argument("opening with a chosen program is not allowed");
      }
      // Answered when the opener has finished: the caller shows a failure.
      env_.openAddress(path, [done](std::optional<std::string> failure) {
        done(failure ? fail(std::move(*failure)) : ok());
      });
      return;
    } else if (cmd == "secret_get") {
      auto value = secretGet(runtime::requireString(args, "name"));
      reply = value ? ok(std::move(*value)) : ok();
    } else if (cmd == "secret_set") {
      const std::string& name = runtime::requireString(args, "name");
      const std::string& value = runtime::requireString(args, "value");
      secretSet(name, value);
      reply = ok();
    } else if (cmd == "secret_delete") {
      secretDelete(runtime::requireString(args, "name"));
      reply = ok();
    } else if (cmd == "plugin:deep-link|get_current") {
      auto current = links_.current();
      reply = current ? ok(json(*current)) : ok();
    } else if (cmd == "plugin:app|version") {
      reply = ok(std::string(config::kVersion));
    } else if (cmd == "plugin:event|listen") {
      const std::string& event = runtime::requireString(args, "event");
      std::lock_guard lock(mutex_);
      const int id = nextListener_++;
      listeners_.emplace(id, event);
      reply = ok(id);
    } else if (cmd == "plugin:event|unlisten") {
      const std::string& event = runtime::requireString(args, "event");
      const long long id = runtime::requireInteger(args, "eventId");
      std::lock_guard lock(mutex_);
      auto it = listeners_.find(static_cast<int>(id));
      if (it != listeners_.end() && it->second == event) listeners_.erase(it);
      reply = ok();
    } else {
      reply = fail("command " + cmd + " not allowed");
    }
  } catch (const std::exception& e) {
    reply = fail(e.what());
  }
  done(std::move(reply));
}

void HostCommands::invokeForPage(const std::string& cmd, const json& args, ReplyFn done) {
  static const std::string kCredential =
      std::string("kestrel.") + account::SecretVault::kSessionName;
  const bool secret = cmd == "secret_get" || cmd == "secret_set" || cmd == "secret_delete";
  if (secret && args.is_object()) {
    auto name = args.find("name");
    // Compared as the keyring would receive it (a C string, cut at a NUL), so
    // no spelling of the name slips past; the name rule refuses NULs as well.
    if (name != args.end() && name->is_string() &&
        std::string_view(name->get_ref<const std::string&>().c_str()) == kCredential) {
      done(fail("the credential record is not the page's"));
      return;
    }
  }
  invoke(cmd, args, std::move(done));
}

bool HostCommands::hasListener(const std::string& event) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

}  // namespace kestrel::host
