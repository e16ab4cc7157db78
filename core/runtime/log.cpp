#include "core/runtime/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kestrel::runtime {

void logLine(std::string_view tag, std::string_view message) {
  static std::mutex mutex;
  std::string line;
  line.reserve(tag.size() + message.size() + 4);
  line.append("[").append(tag).append("] ").append(message).append("\n");
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kestrel::runtime
