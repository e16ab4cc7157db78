// The command surface the page (or kestrel-core's client) reaches: the host
// operations plus "core"/"core_state", which are forwarded to the core.
// Shared by the window host and the headless host so both offer the same set.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/app/core.h"
#include "host/common/links.h"
#include "host/common/shell_open.h"

namespace kestrel::host {

using json = nlohmann::json;
using runtime::Reply;
using runtime::ReplyFn;

// What differs between the window host and the headless host.
class HostEnv {
 public:
  virtual ~HostEnv() = default;
  // Open an address outside the app; `done` hears once whether it opened
  // (nullopt) or why not (a refused address, no opener that worked).
  virtual void openAddress(const std::string& address, OpenDone done) = 0;
};

class HostCommands {
 public:
  HostCommands(LinkState& links, app::Core& core, HostEnv& env);

  // Runs one command. `done` is called exactly once, possibly on the core
  // thread; the caller marshals the reply to wherever it must go. Host
  // commands (the secret ones block on the Secret Service) run on the calling
  // thread, which must be the host's main thread.
  // Commands outside the capability fail with an error text.
  void invoke(const std::string& cmd, const json& args, ReplyFn done);

  // The same for the page's bridge, which never needs the core's credential
  // record: the secret commands refuse that name there, so a script that got
  // into the page cannot read or replace the student's token.
  void invokeForPage(const std::string& cmd, const json& args, ReplyFn done);

  // Whether some page listener subscribed to `event` (events without one are dropped).
  bool hasListener(const std::string& event) const;

 private:
  LinkState& links_;
  app::Core& core_;
  HostEnv& env_;
  mutable std::mutex mutex_;
  int nextListener_ = 1;
  std::map<int, std::string> listeners_;
};

}  // namespace kestrel::host
