#include "core/runtime/state_notifier.h"

#include <boost/asio/post.hpp>

#include "core/runtime/command_table.h"
#include "core/runtime/log.h"

namespace kestrel::runtime {

StateNotifier::StateNotifier(boost::asio::any_io_executor executor, const CommandTable& table,
                             Emit emit)
    : executor_(std::move(executor)), table_(table), emit_(std::move(emit)) {}

void StateNotifier::changed(const std::string& target) {
  if (pendingSet_.insert(target).second) pending_.push_back(target);
  if (scheduled_) return;
  scheduled_ = true;
  // Posted behind the work already queued, so a burst of changes made by one
  // operation reaches the page as one snapshot.
  boost::asio::post(executor_, [this] { flush(); });
}

void StateNotifier::flush() {
  scheduled_ = false;
  auto targets = std::move(pending_);
  pending_.clear();
  pendingSet_.clear();
  for (const auto& target : targets) {
    try {
      emit_("core://state", {{"target", target}, {"state", table_.snapshot(target)}});
    } catch (const std::exception& e) {
      logLine("core", "state event for " + target + " failed: " + e.what());
    }
  }
}

}  // namespace kestrel::runtime
