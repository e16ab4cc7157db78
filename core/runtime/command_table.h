// The command table: every store and module registers its operations by
// (target, op), and stores register the snapshot the page mirrors.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {

using json = nlohmann::json;
using Operation = std::function<boost::asio::awaitable<json>(json args)>;
using Snapshot = std::function<json()>;

class CommandTable {
 public:
  // Registration happens while the core is wired, before the loop runs.
  // A second registration of the same name is a programming error (logic_error).
  void add(const std::string& target, const std::string& op, Operation fn);
  void addStore(const std::string& target, Snapshot snapshot);

  // Runs a bridge command: "core" {target, op, args} or "core_state" {target}.
  // Fails (std::invalid_argument) on an unknown or malformed command.
  boost::asio::awaitable<json> run(std::string cmd, json args);

  // The current snapshot of a store; std::invalid_argument when there is none.
  json snapshot(const std::string& target) const;

 private:
  bool knows(const std::string& target) const;

  std::map<std::string, std::map<std::string, Operation>> operations_;
  std::map<std::string, Snapshot> snapshots_;
};

}  // namespace kestrel::runtime
