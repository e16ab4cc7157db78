// The command table: every store and module registers its operations by
// (target, op), and stores register the snapshot the page mirrors and the
// reset that puts it back to its first state. Sign-out resets every store
// registered here, so a store added later cannot be left out of it.
//
// Operations are declared through a builder that adapts plain, void and
// awaitable functions, with or without the argument object, so a store writes
// `.op("next", [this] { next(); })` instead of a coroutine that returns null.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {

using json = nlohmann::json;
using Operation = std::function<boost::asio::awaitable<json>(json args)>;
using Snapshot = std::function<json()>;
// Puts a store back to its first state; empty for a store that holds nothing
// of the signed-in student (the network state).
using Reset = std::function<void()>;

template <class T>
struct IsAwaitable : std::false_type {};
template <class T>
struct IsAwaitable<boost::asio::awaitable<T>> : std::true_type {};

// One adapter per shape of function: the table stores only Operation.
template <class Fn>
Operation adaptOperation(Fn fn) {
  if constexpr (!std::is_invocable_v<Fn&, json>) {
    static_assert(std::is_invocable_v<Fn&>, "an operation takes the argument object or nothing");
    return adaptOperation([fn = std::move(fn)](const json&) mutable { return fn(); });
  } else {
    using R = std::invoke_result_t<Fn&, json>;
    if constexpr (std::is_same_v<R, boost::asio::awaitable<json>>) {
      return Operation(std::move(fn));
    } else if constexpr (std::is_same_v<R, boost::asio::awaitable<void>>) {
      return [fn = std::move(fn)](json args) mutable -> boost::asio::awaitable<json> {
        co_await fn(std::move(args));
        co_return nullptr;
      };
    } else if constexpr (IsAwaitable<R>::value) {
      return [fn = std::move(fn)](json args) mutable -> boost::asio::awaitable<json> {
        co_return json(co_await fn(std::move(args)));
      };
    } else if constexpr (std::is_void_v<R>) {
      return [fn = std::move(fn)](json args) mutable -> boost::asio::awaitable<json> {
        fn(std::move(args));
        co_return nullptr;
      };
    } else {
      return [fn = std::move(fn)](json args) mutable -> boost::asio::awaitable<json> {
        co_return json(fn(std::move(args)));
      };
    }
  }
}

class CommandTable {
 public:
  // Declares the operations of one target.
  class Builder {
   public:
    template <class Fn>
    Builder& op(const std::string& name, Fn fn) {
      table_.add(target_, name, adaptOperation(std::move(fn)));
      return *this;
    }

   private:
    friend class CommandTable;
    Builder(CommandTable& table, std::string target) : table_(table), target_(std::move(target)) {}
    CommandTable& table_;
    std::string target_;
  };

  // A module's operations.
  Builder target(const std::string& target) { return Builder(*this, target); }
  // A store: its snapshot and its reset, then its operations.
  Builder store(const std::string& target, Snapshot snapshot, Reset reset) {
    addStore(target, std::move(snapshot), std::move(reset));
    return Builder(*this, target);
  }

  // Registration happens while the core is wired, before the loop runs.
  // A second registration of the same name is a programming error (logic_error).
  void add(const std::string& target, const std::string& op, Operation fn);
  void addStore(const std::string& target, Snapshot snapshot, Reset reset);

  // Runs a bridge command: "core" {target, op, args} or "core_state" {target}.
  // Fails (std::invalid_argument) on an unknown or malformed command.
  boost::asio::awaitable<json> run(std::string cmd, json args);

  // The current snapshot of a store; std::invalid_argument when there is none.
  json snapshot(const std::string& target) const;
  // Every store's target, in the order registered.
  std::vector<std::string> stores() const;

  // Runs every store's reset in the order registered (the composition root's
  // construction order). One that throws is logged and the others still run:
  // a failure must not leave the rest of the student's data behind.
  void resetStores();

 private:
  bool knows(const std::string& target) const;

  std::map<std::string, std::map<std::string, Operation>> operations_;
  std::map<std::string, Snapshot> snapshots_;
  std::vector<std::pair<std::string, Reset>> resets_;
};

}  // namespace kestrel::runtime
