// One operation in flight at a time (the outbox pass, the bank download, the
// word and story feeds): a caller arriving while it runs joins it and gets its
// result instead of starting a second one. The work is spawned on its own, so
// a caller that goes away (its coroutine destroyed or cancelled) never cuts it
// short for the others. Core thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>

#include "core/runtime/deferred.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {

template <class T>
class SingleFlight {
 public:
  using Work = std::function<boost::asio::awaitable<T>()>;

  explicit SingleFlight(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  SingleFlight(const SingleFlight&) = delete;
  SingleFlight& operator=(const SingleFlight&) = delete;

  bool running() const { return current_ != nullptr; }

  // Joins the running operation, or starts `work` and awaits it.
  boost::asio::awaitable<T> run(Work work) { return start(std::move(work), std::nullopt); }

  // The same, but the started work is cancelled (Asio terminal cancellation of
  // whatever it awaits) as soon as `ticket` stops being valid.
  boost::asio::awaitable<T> run(Work work, Ticket ticket) {
    return start(std::move(work), std::move(ticket));
  }

 private:
  // Everything by value: the coroutine starts only when awaited, after the
  // caller's temporaries are gone.
  boost::asio::awaitable<T> start(Work work, std::optional<Ticket> ticket) {
    auto flight = current_;
    if (!flight) {
      flight = current_ = std::make_shared<Deferred<T>>(executor_);
      // The function lives until the work ends: a coroutine lambda's frame
      // refers to its closure, and the caller that started it may be gone.
      auto fn = std::make_shared<Work>(std::move(work));
      auto done = [this, flight, fn](std::exception_ptr error, auto&&... value) {
        if (current_ == flight) current_.reset();
        if (error) {
          flight->reject(error);
        } else {
          flight->resolve(std::forward<decltype(value)>(value)...);
        }
      };
      if (ticket && !ticket->valid()) {
        // Overtaken before it began: nothing to run for a world that is gone.
        current_.reset();
        flight->reject(std::make_exception_ptr(Superseded()));
      } else if (ticket) {
        auto cancel = ticket->cancellation();
        boost::asio::co_spawn(executor_, (*fn)(),
                              boost::asio::bind_cancellation_slot(
                                  cancel->signal.slot(), [cancel, done](auto&&... args) mutable {
                                    cancel->finished = true;
                                    done(std::forward<decltype(args)>(args)...);
                                  }));
      } else {
        boost::asio::co_spawn(executor_, (*fn)(), std::move(done));
      }
    }
    co_return co_await flight->wait();
  }

  boost::asio::any_io_executor executor_;
  std::shared_ptr<Deferred<T>> current_;
};

}  // namespace kestrel::runtime
