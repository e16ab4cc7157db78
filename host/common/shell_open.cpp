#include "host/common/shell_open.h"

#include <glib.h>

#include <regex>
#include <stdexcept>
#include <vector>

namespace kestrel::host {

namespace {

// The desktops' usual "open" programs, most common first; the address is appended.
const std::vector<std::vector<std::string>> kOpeners = {
    {"xdg-open"}, {"gio", "open"}, {"gnome-open"}, {"kde-open"}, {"wslview"},
};

// Runs one opener; true when it started and exited with status 0.
bool runOpener(std::vector<std::string> argv, const std::string& address, std::string& failure) {
  argv.push_back(address);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  GError* error = nullptr;
  gint status = 0;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr,
                    &status, &error)) {
    // A missing program leaves the more telling failure of one that ran.
    if (!g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT)) failure = error->message;
    g_error_free(error);
    return false;
  }
  if (!g_spawn_check_wait_status(status, &error)) {
    failure = argv.front() + ": " + error->message;
    g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace

bool isOpenableAddress(const std::string& address) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address, pattern);
}

void openWithDesktop(const std::string& address) {
  if (!isOpenableAddress(address)) {
    throw std::runtime_error(
        "this address cannot be opened: only web, mail and telephone addresses are allowed");
  }
  std::string lastFailure = "no program to open addresses was found";
  for (const auto& opener : kOpeners) {
    std::string failure;
    if (runOpener(opener, address, failure)) return;
    if (!failure.empty()) lastFailure = failure;
  }
  throw std::runtime_error("could not open the address: " + lastFailure);
}

}  // namespace kestrel::host
