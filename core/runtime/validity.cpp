#include "core/runtime/validity.h"

namespace kestrel::runtime {

Validity::Validity() : state_(std::make_shared<State>()) {}

Ticket Validity::ticket() const {
  return Ticket(state_, state_->epoch);
}

void Validity::invalidate() {
  ++state_->epoch;
  // Taken out first: a cancelled operation may take a new ticket while we emit.
  auto signals = std::move(state_->signals);
  state_->signals.clear();
  for (const auto& cancel : signals) {
    if (!cancel->finished) cancel->signal.emit(boost::asio::cancellation_type::terminal);
  }
}

bool Ticket::valid() const {
  const auto state = state_.lock();
  return state && state->epoch == epoch_;
}

void Ticket::check() const {
  if (!valid()) throw Superseded();
}

void Ticket::check(const char* message) const {
  if (!valid()) throw Superseded(message);
}

std::shared_ptr<Cancellation> Ticket::cancellation() const {
  auto cancel = std::make_shared<Cancellation>();
  if (const auto state = state_.lock(); state && state->epoch == epoch_) {
    // Finished ones from earlier operations go, so the list stays short.
    state->signals.remove_if([](const auto& c) { return c->finished; });
    state->signals.push_back(cancel);
  }
  return cancel;
}

}  // namespace kestrel::runtime
