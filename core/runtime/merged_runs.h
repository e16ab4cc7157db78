// A run that many callers ask for but that must not overlap itself (the sync
// run): a request while nothing runs starts a run; requests while one runs
// merge into exactly one follow-up run, started the moment the current one
// ends, and resolve when that follow-up ends (so a caller always sees a run
// that began after it asked). Each request carries a flag (e.g. "forced"),
// OR-ed over the requests a follow-up merges. Runs are spawned on their own,
// so a departing caller never cuts one short. Requests never throw: a run's
// failure goes to `onFailure`. Core thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/runtime/deferred.h"

namespace kestrel::runtime {

class MergedRuns {
 public:
  using Work = std::function<boost::asio::awaitable<void>(bool flag)>;
  using Failure = std::function<void(std::exception_ptr)>;

  MergedRuns(boost::asio::any_io_executor executor, Work work, Failure onFailure = {});
  MergedRuns(const MergedRuns&) = delete;
  MergedRuns& operator=(const MergedRuns&) = delete;

  boost::asio::awaitable<void> request(bool flag = false);
  bool running() const { return current_ != nullptr; }

 private:
  void start(std::shared_ptr<Deferred<void>> flight, bool flag);

  boost::asio::any_io_executor executor_;
  Work work_;
  Failure onFailure_;
  std::shared_ptr<Deferred<void>> current_;
  std::shared_ptr<Deferred<void>> followUp_;
  bool followUpFlag_ = false;
};

}  // namespace kestrel::runtime
