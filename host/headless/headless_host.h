// kestrel-core's host: the core and the host command surface driven by JSON
// lines instead of a window. Addresses are not opened but reported as events,
// so tests and benchmarks see what the app would have opened.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "core/app/core.h"
#include "host/common/host_commands.h"
#include "host/common/links.h"
#include "host/headless/host_thread.h"
#include "host/headless/line_writer.h"

namespace kestrel::headless {

using json = nlohmann::json;

class HeadlessHost final : public runtime::HostServices, public host::HostEnv {
 public:
  HeadlessHost(std::string program, std::string dataDir, LineWriter& out);
  ~HeadlessHost() override;

  void start();

  // Handles one input line; false once "quit" was asked for.
  bool handleLine(const std::string& line);

  // Waits for commands still running (bounded), then stops the core.
  void finish();

  // HostServices
  void emit(const std::string& event, const json& payload) override;
  void runHostCommand(const std::string& cmd, const json& args,
                      std::function<void(runtime::Reply)> done) override;
  // HostEnv
  void openAddress(const std::string& address, host::OpenDone done) override;

 private:
  void reply(const json& id, const runtime::Reply& result);
  // Commands only kestrel-core offers; answers whether `cmd` was one of them.
  bool handleOwn(const json& id, const std::string& cmd, const json& args);
  void drain();

  std::string program_;
  LineWriter& out_;
  host::LinkState links_;
  app::Core core_;
  host::HostCommands commands_;
  // Declared after the core so it is gone (its queue run) before the core is.
  HostThread hostThread_;

  std::mutex inFlightMutex_;
  std::condition_variable inFlightDone_;
  int inFlight_ = 0;
};

}  // namespace kestrel::headless
