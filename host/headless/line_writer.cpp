#include "host/headless/line_writer.h"

#include <string>

namespace kestrel::headless {

void LineWriter::write(const nlohmann::ordered_json& message) {
  // Text from outside may carry invalid UTF-8; replace it rather than fail the line.
  std::string line = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace kestrel::headless
