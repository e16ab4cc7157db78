#include "core/runtime/merged_runs.h"

#include <utility>

#include <boost/asio/co_spawn.hpp>

namespace kestrel::runtime {

namespace asio = boost::asio;

MergedRuns::MergedRuns(asio::any_io_executor executor, Work work, Failure onFailure)
    : executor_(std::move(executor)), work_(std::move(work)), onFailure_(std::move(onFailure)) {}

asio::awaitable<void> MergedRuns::request(bool flag) {
  std::shared_ptr<Deferred<void>> flight;
  if (!current_) {
    flight = std::make_shared<Deferred<void>>(executor_);
    start(flight, flag);
  } else {
    if (!followUp_) followUp_ = std::make_shared<Deferred<void>>(executor_);
    followUpFlag_ = followUpFlag_ || flag;
    flight = followUp_;
  }
  co_await flight->wait();
}

void MergedRuns::start(std::shared_ptr<Deferred<void>> flight, bool flag) {
  current_ = flight;
  asio::co_spawn(executor_, work_(flag), [this, flight](std::exception_ptr error) {
    if (error && onFailure_) onFailure_(error);
    if (current_ == flight) current_.reset();
    // The follow-up starts before anyone resumes, so no request slips in between.
    if (followUp_) start(std::exchange(followUp_, nullptr), std::exchange(followUpFlag_, false));
    flight->resolve();
  });
}

}  // namespace kestrel::runtime
