// The server's clock. Tests and the dev controls shift it instead of waiting,
// so expiry, study days and battle windows can be reached on demand.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace devserver {

// Wall clock that tests can move forward (expiry of codes and tokens).
class Clock {
 public:
  int64_t nowMs() const;
  void shift(int64_t ms) { offsetMs_ += ms; }
  int64_t offsetMs() const { return offsetMs_; }

 private:
  std::atomic<int64_t> offsetMs_{0};
};

// ISO 8601 UTC with milliseconds and a trailing "Z".
std::string isoUtc(int64_t ms);
// "YYYY-MM-DD" checked as a real calendar date; returns days since the epoch.
std::optional<int64_t> parseStudyDate(const std::string& text);
std::optional<int64_t> parseIsoUtc(const std::string& text);

}  // namespace devserver
