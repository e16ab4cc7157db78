// A result that arrives once and that any number of coroutines can await:
// the building block of the single flight, the merged follow-up run and the
// browser sign-in that waits for its callback. Core thread only.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kestrel::runtime {

template <class T>
class Deferred {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

 public:
  explicit Deferred(const boost::asio::any_io_executor& executor)
      : signal_(executor, boost::asio::steady_timer::time_point::max()) {}

  bool settled() const { return settled_; }

  // The first settlement wins; later ones are ignored, so racing finishers
  // (a callback and a cancel) never overwrite each other.
  template <class... V>
  void resolve(V&&... value) {
    if (settled_) return;
    if constexpr (std::is_void_v<T>) {
      value_ = true;
    } else {
      value_.emplace(std::forward<V>(value)...);
    }
    settle();
  }
  void reject(std::exception_ptr error) {
    if (settled_) return;
    error_ = std::move(error);
    settle();
  }

  // Waits until settled; rethrows the rejection. Each waiter gets its own copy.
  boost::asio::awaitable<T> wait() {
    while (!settled_) {
      boost::system::error_code ignored;
      co_await signal_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    }
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<T>) co_return *value_;
  }

 private:
  void settle() {
    settled_ = true;
    signal_.cancel();
  }

  boost::asio::steady_timer signal_;
  bool settled_ = false;
  std::optional<Stored> value_;
  std::exception_ptr error_;
};

}  // namespace kestrel::runtime
