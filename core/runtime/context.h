// What every store and module of the core is built with. Everything here is
// used on the core thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/hook_list.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"

namespace kestrel::runtime {

class HostServices;

// Moments in the life of the app that stores react to (the database saves on both).
struct Lifecycle {
  HookList<> onWindowHidden{"core"};
  HookList<> onStop{"core"};
  // Sign-out: every store holding the student's data puts itself back to its
  // initial state, so the next student on this machine starts clean.
  HookList<> onSignOut{"auth"};
};

struct Context {
  boost::asio::io_context& io;
  Clock& clock;
  Timers& timers;
  CommandTable& commands;
  StateNotifier& state;
  DeviceKv& kv;
  Lifecycle& lifecycle;
  HostServices& host;
  std::string dataDir;
};

}  // namespace kestrel::runtime
