// Writes whole JSON lines to stdout. Both the main thread (replies to host
// commands) and the core thread (core replies, events) write, so every line
// goes out in one piece.
#pragma once

#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

namespace kestrel::headless {

class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}

  // Keys keep the order given ("id" first), which makes the stream easy to read.
  void write(const nlohmann::ordered_json& message);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

}  // namespace kestrel::headless
