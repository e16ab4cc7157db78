#include "core/runtime/command_table.h"

#include <stdexcept>

#include "core/runtime/args.h"
#include "core/runtime/log.h"

namespace kestrel::runtime {

void CommandTable::add(const std::string& target, const std::string& op, Operation fn) {
  if (!operations_[target].emplace(op, std::move(fn)).second) {
    throw std::logic_error("Operation registered twice: " + target + "." + op);
  }
}

void CommandTable::addStore(const std::string& target, Snapshot snapshot, Reset reset) {
  if (!snapshots_.emplace(target, std::move(snapshot)).second) {
    throw std::logic_error("Store registered twice: " + target);
  }
  resets_.emplace_back(target, std::move(reset));
}

std::vector<std::string> CommandTable::stores() const {
  std::vector<std::string> targets;
  for (const auto& [target, reset] : resets_) targets.push_back(target);
  return targets;
}

void CommandTable::resetStores() {
  for (const auto& [target, reset] : resets_) {
    if (!reset) continue;
    try {
      reset();
    } catch (const std::exception& e) {
      logLine("auth", "could not reset " + target + ": " + e.what());
    } catch (...) {
      logLine("auth", "could not reset " + target);
    }
  }
}

bool CommandTable::knows(const std::string& target) const {
  return operations_.contains(target) || snapshots_.contains(target);
}

json CommandTable::snapshot(const std::string& target) const {
  auto it = snapshots_.find(target);
  if (it == snapshots_.end()) {
    throw std::invalid_argument((knows(target) ? "Unknown store: " : "Unknown target: ") + target);
  }
  return it->second();
}

boost::asio::awaitable<json> CommandTable::run(std::string cmd, json args) {
  requireObject(args, "arguments");
  const std::string& target = requireString(args, "target");
  if (cmd == "core_state") co_return snapshot(target);
  if (cmd != "core") throw std::invalid_argument("Unknown command: " + cmd);

  const std::string& op = requireString(args, "op");
  auto ops = operations_.find(target);
  if (ops == operations_.end()) {
    if (!knows(target)) throw std::invalid_argument("Unknown target: " + target);
    throw std::invalid_argument("Unknown operation: " + target + "." + op);
  }
  auto fn = ops->second.find(op);
  if (fn == ops->second.end())
    throw std::invalid_argument("Unknown operation: " + target + "." + op);

  json opArgs = args.contains("args") ? std::move(args["args"]) : json(nullptr);
  requireObject(opArgs, "\"args\"");
  if (opArgs.is_null()) opArgs = json::object();
  co_return co_await fn->second(std::move(opArgs));
}

}  // namespace kestrel::runtime
