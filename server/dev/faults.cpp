#include "dev/faults.h"

namespace devserver {

void Faults::add(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path].push_back(fault);
}

std::optional<Fault> Faults::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  Fault f = it->second.front();
  if (--it->second.front().remaining <= 0) it->second.pop_front();
  if (it->second.empty()) faults_.erase(it);
  return f;
}

void Faults::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

}  // namespace devserver
