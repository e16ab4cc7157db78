// "Is my world still the same after this await?" A Validity belongs to
// whatever work can be overtaken (the open database of one student, a store
// that sign-out resets, a newer run); work takes a Ticket before it awaits and
// checks it after. Invalidating also cancels the operations bound to its
// tickets (Asio terminal cancellation), so a download stops at once instead of
// running on for a student who has gone. Core thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>

#include <boost/asio/cancellation_signal.hpp>

namespace kestrel::runtime {

// Thrown by Ticket::check(): the work's world changed while it waited. Callers
// that stop quietly catch it; elsewhere it reads as a plain failure.
class Superseded : public std::runtime_error {
 public:
  Superseded() : std::runtime_error("The work was overtaken by a newer state") {}
  using std::runtime_error::runtime_error;
};

class Ticket;

// The cancellation of one operation bound to a ticket. Marked finished when the
// operation ends, so a later invalidation never reaches an operation that is gone.
struct Cancellation {
  boost::asio::cancellation_signal signal;
  bool finished = false;
};

class Validity {
 public:
  Validity();
  Validity(const Validity&) = delete;
  Validity& operator=(const Validity&) = delete;

  // A ticket valid until the next invalidate().
  Ticket ticket() const;
  // Every ticket taken so far becomes invalid and their bound operations are cancelled.
  void invalidate();

 private:
  friend class Ticket;
  struct State {
    std::uint64_t epoch = 0;
    std::list<std::shared_ptr<Cancellation>> signals;
  };
  std::shared_ptr<State> state_;
};

class Ticket {
 public:
  // A ticket that is never valid (for work started with nothing to guard).
  Ticket() = default;

  bool valid() const;
  explicit operator bool() const { return valid(); }
  // Throws Superseded (or Superseded(message)) once invalid.
  void check() const;
  void check(const char* message) const;

  // A cancellation emitted when the ticket's Validity is invalidated: bind its
  // signal's slot to the operation, keep it alive for the operation's lifetime
  // and mark it finished when the operation ends.
  std::shared_ptr<Cancellation> cancellation() const;

 private:
  friend class Validity;
  Ticket(std::weak_ptr<Validity::State> state, std::uint64_t epoch)
      : state_(std::move(state)), epoch_(epoch) {}
  std::weak_ptr<Validity::State> state_;
  std::uint64_t epoch_ = 0;
};

}  // namespace kestrel::runtime
