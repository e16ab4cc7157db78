// Listeners of one moment (a new account, a reconnect, sign-out, a renewed
// token): every listener is called in the order added, and one that throws is
// logged under the list's tag without keeping the others from hearing.
// Only the composition root adds listeners. Core thread only.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/log.h"

namespace kestrel::runtime {

template <class... Args>
class HookList {
 public:
  using Hook = std::function<void(Args...)>;

  explicit HookList(std::string tag = "core") : tag_(std::move(tag)) {}

  void add(Hook hook) { hooks_.push_back(std::move(hook)); }

  void operator()(const Args&... args) const {
    for (const auto& hook : hooks_) {
      try {
        hook(args...);
      } catch (const std::exception& e) {
        logLine(tag_, std::string("a listener failed: ") + e.what());
      } catch (...) {
        logLine(tag_, "a listener failed");
      }
    }
  }

 private:
  std::string tag_;
  std::vector<Hook> hooks_;
};

}  // namespace kestrel::runtime
