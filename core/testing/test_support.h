// Helpers shared by the tests of the core and of the hosts (header only, never
// part of the library): a temporary folder, a host that records events, and a
// blocking call into a running Core.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/app/core.h"

namespace kestrel::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class RecordingHost : public runtime::HostServices {
 public:
  using Event = std::pair<std::string, runtime::json>;

  void emit(const std::string& event, const runtime::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until `count` events have arrived (or a few seconds passed).
  std::vector<Event> waitForEvents(std::size_t count) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// Runs one command and waits for its reply (bounded, so a lost reply fails the
// test instead of hanging it).
inline runtime::Reply invokeSync(const std::function<void(runtime::ReplyFn)>& call) {
  auto promise = std::make_shared<std::promise<runtime::Reply>>();
  auto future = promise->get_future();
  call([promise](runtime::Reply reply) { promise->set_value(std::move(reply)); });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return runtime::Reply{false, nullptr, "test: no reply within 10 s"};
  }
  return future.get();
}

inline runtime::Reply invokeSync(app::Core& core, const std::string& cmd,
                                 const runtime::json& args) {
  return invokeSync([&](runtime::ReplyFn done) { core.invoke(cmd, args, std::move(done)); });
}

}  // namespace kestrel::testing
