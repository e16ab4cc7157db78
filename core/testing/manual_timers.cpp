/*
 * Lets coroutines wait on time that moves only when a test says so. A sleeping coroutine holds its
 * own timer and leaves a weak entry, stamped with due time and sequence number, in a shared list.
 * Advancing picks the earliest entry, moves virtual time and the optional clock to it, wakes it
 * and runs the io_context before choosing again.
 */
#include "core/testing/manual_timers.h"

#include <algorithm>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace kestrel::testing {

namespace asio = boost::asio;

// A sleeper parks on a timer that never expires by itself; advance() wakes it by
// cancelling that wait and marking it fired, which tells it apart from a real
// cancellation.
struct ManualTimers::Sleeper {
  explicit Sleeper(asio::io_context& io) : timer(io, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  std::chrono::milliseconds due{0};
  std::uint64_t seq = 0;
  bool fired = false;
};

ManualTimers::ManualTimers(asio::io_context& io, TestClock* clock) : io_(io), clock_(clock) {}

ManualTimers::~ManualTimers() = default;

asio::awaitable<void> ManualTimers::sleep(std::chrono::milliseconds delay) {
  auto sleeper = std::make_shared<Sleeper>(io_);
  sleeper->due = now_ + std::max(delay, std::chrono::milliseconds{0});
  sleeper->seq = nextSeq_++;
  sleepers_.push_back(sleeper);
  boost::system::error_code ec;
  co_await sleeper->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // A wake by advance() also ends the wait with an error, so the flag decides, not `ec`. An
  // unfired sleeper takes its entry out before throwing.
  if (!sleeper->fired) {
    std::erase_if(sleepers_, [&](const auto& s) { return s.lock() == sleeper; });
    throw boost::system::system_error(ec ? ec : asio::error::operation_aborted);
  }
}

std::size_t ManualTimers::pending() const {
  return static_cast<std::size_t>(std::count_if(sleepers_.begin(), sleepers_.end(),
                                                [](const auto& s) { return !s.expired(); }));
}

void ManualTimers::settle() {
  io_.restart();
  io_.poll();
}

void ManualTimers::advance(std::chrono::milliseconds by) {
  const auto target = now_ + by;
  // Work spawned just before the call must register its sleep while now_ is still the old time.
  settle();
  for (;;) {
    // Expired entries go first because the comparison below dereferences lock() unchecked.
    std::erase_if(sleepers_, [](const auto& s) { return s.expired(); });
    auto next =
        std::min_element(sleepers_.begin(), sleepers_.end(), [](const auto& a, const auto& b) {
          auto x = a.lock();
          auto y = b.lock();
          return x->due != y->due ? x->due < y->due : x->seq < y->seq;
        });
    if (next == sleepers_.end() || next->lock()->due > target) break;
    auto sleeper = next->lock();
    sleepers_.erase(next);
    // Both times move before the wake, so the resumed coroutine reads its due time and a new sleep
    // counts from there.
    if (clock_ != nullptr && sleeper->due > now_) clock_->advance(sleeper->due - now_);
    now_ = std::max(now_, sleeper->due);
    sleeper->fired = true;
    sleeper->timer.cancel();
    settle();
  }
  if (clock_ != nullptr && target > now_) clock_->advance(target - now_);
  now_ = target;
}

}  // namespace kestrel::testing
