#include "host/common/shell_open.h"

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/net/outside_address.h"

namespace kestrel::host {

namespace {

// The desktops' usual "open" programs, most common first; the address is appended.
const std::vector<std::vector<std::string>> kOpeners = {
    {"xdg-open"}, {"gio", "open"}, {"gnome-open"}, {"kde-open"}, {"wslview"},
};

// One address on its way through the openers.
struct OpenRun {
  std::string address;
  // Index of the opener to try next; tryNext raises it before the spawn, so a running opener sits
  // at next - 1.
  std::size_t next = 0;
  // This first text survives only when every opener is missing.
  std::string lastFailure = "no program to open addresses was found";
  OpenDone done;
};

void tryNext(std::unique_ptr<OpenRun> run);

void onOpenerExit(GPid pid, gint status, gpointer data) {
  std::unique_ptr<OpenRun> run(static_cast<OpenRun*>(data));
  g_spawn_close_pid(pid);
  GError* error = nullptr;
  if (g_spawn_check_wait_status(status, &error)) {
    OpenDone done = std::move(run->done);
    done(std::nullopt);
    return;
  }
  run->lastFailure = kOpeners[run->next - 1].front() + ": " + error->message;
  g_error_free(error);
  tryNext(std::move(run));
}

// Starts the next opener that exists; reports the last failure when none is left.
void tryNext(std::unique_ptr<OpenRun> run) {
  while (run->next < kOpeners.size()) {
    std::vector<std::string> argv = kOpeners[run->next++];
    argv.push_back(run->address);
    std::vector<char*> args;
    // These pointers lead into argv's strings, so argv must stay unchanged until the spawn
    // returns.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDOUT_TO_DEV_NULL);
    if (g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
      // Ownership passes to the watch here; onOpenerExit takes it back into a unique_ptr. The
      // spawn flag that leaves the child unreaped is what lets the watch collect its exit status.
      g_child_watch_add(pid, &onOpenerExit, run.release());
      return;
    }
    // A missing program leaves the more telling failure of one that ran.
    if (!g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
      run->lastFailure = error->message;
    g_error_free(error);
  }
  OpenDone done = std::move(run->done);
  done("could not open the address: " + run->lastFailure);
}

}  // namespace

bool isOpenableAddress(const std::string& address) {
  return net::isOpenableOutside(address);
}

void openWithDesktop(const std::string& address, OpenDone done) {
  if (!isOpenableAddress(address)) {
    done(std::string(net::kRefusedAddressMessage));
    return;
  }
  auto run = std::make_unique<OpenRun>();
  run->address = address;
  run->done = std::move(done);
  tryNext(std::move(run));
}

}  // namespace kestrel::host
