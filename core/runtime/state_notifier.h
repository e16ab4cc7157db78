// Tells the host that a store's state changed. Changes are coalesced: however
// often a store changes within one turn of the core loop, one "core://state"
// event with its snapshot at the end of that turn.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {

class CommandTable;

class StateNotifier {
 public:
  using Emit = std::function<void(const std::string& event, const nlohmann::json& payload)>;

  StateNotifier(boost::asio::any_io_executor executor, const CommandTable& table, Emit emit);

  // Core thread only.
  void changed(const std::string& target);

 private:
  void flush();

  boost::asio::any_io_executor executor_;
  const CommandTable& table_;
  Emit emit_;
  std::vector<std::string> pending_;  // in order of first change
  std::set<std::string> pendingSet_;
  bool scheduled_ = false;
};

}  // namespace kestrel::runtime
