// Test helper (header only, never part of the library): the dev server on the
// port compiled into kestrel-core, and the browser sign-in as the app does it.
// kestrel-core reaches the API only at the address its build names, so the
// process tests that sign in through the core share these.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "core/testing/core_process.h"
#include "core/testing/devserver_process.h"

namespace kestrel::testing {

// The port of the API address compiled into the build.
inline std::string compiledPort() {
  const std::string base = KESTREL_API_BASE_URL;
  const auto hostAt = base.find("//");
  const auto colon = base.find(':', hostAt == std::string::npos ? 0 : hostAt + 2);
  return colon == std::string::npos ? "80" : std::to_string(std::atoi(base.c_str() + colon + 1));
}

// The dev server on the compiled port with `extraArgs`; the port may be held
// for a while by another suite's server.
inline std::unique_ptr<DevServerProcess> serverOnCompiledPort(const std::string& contentDir,
                                                              std::vector<std::string> extraArgs) {
  using namespace std::chrono_literals;
  extraArgs.insert(extraArgs.begin(), {"--port", compiledPort()});
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    try {
      return std::make_unique<DevServerProcess>(extraArgs, contentDir);
    } catch (const std::exception&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(1s);
    }
  }
}

// The reply to startSignIn after the core opened the start page, the "browser"
// approved it as `email` (empty: the server's default student) and the callback
// link came back to the core; null when the core never opened the page.
inline nlohmann::json browserSignIn(CoreProcess& core, const DevServerProcess& server,
                                    const std::string& email = std::string()) {
  using namespace std::chrono_literals;
  const int started = core.start("core", {{"target", "auth"}, {"op", "startSignIn"}});
  const nlohmann::json opened =
      core.waitForEvent("shell-open", [](const nlohmann::json&) { return true; });
  if (opened.is_null()) return nullptr;
  const std::string link = server.approve(opened.at("path").get<std::string>(), email);
  core.core("auth", "handleAuthCallback", {{"url", link}});
  return core.replyTo(started, 30s);
}

// Signs in through the core and completes the sign-in; fails the test otherwise.
inline void signInThroughTheCore(CoreProcess& core, const DevServerProcess& server,
                                 const std::string& email = std::string()) {
  const nlohmann::json reply = browserSignIn(core, server, email);
  ASSERT_FALSE(reply.is_null()) << "the core never opened the start page";
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  core.core("auth", "completeSignIn", {{"response", reply["ok"]}});
}

}  // namespace kestrel::testing
