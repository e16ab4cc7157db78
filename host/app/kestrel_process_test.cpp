// The real kestrel binary at start-up: no display, and a second launch on a
// private session bus while a first instance runs on its own Xvfb display.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string binary() {
  const char* dir = std::getenv("KESTREL_BIN_DIR");
  return std::string(dir ? dir : "bin") + "/kestrel";
}

struct TempDir {
  TempDir() {
    gchar* d = g_dir_make_tmp("kestrel-app-XXXXXX", nullptr);
    path = d;
    g_free(d);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Environment of a fresh desktop login rooted at `home`, on `bus`.
std::vector<std::string> loginEnv(const fs::path& home, const std::string& bus) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
        v.starts_with("DBUS_SESSION_BUS_ADDRESS=") || v.starts_with("HOME=") ||
        v.starts_with("XDG_")) {
      continue;
    }
    env.emplace_back(v);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  if (!bus.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
  return env;
}

std::vector<char*> cstrings(std::vector<std::string>& list) {
  std::vector<char*> out;
  for (auto& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct Finished {
  int exitStatus = -1;
  std::string err;
};

Finished runToEnd(std::vector<std::string> argv, std::vector<std::string> env) {
  auto args = cstrings(argv);
  auto envp = cstrings(env);
  Finished out;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ok =
      g_spawn_sync(nullptr, args.data(), envp.data(),
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &err, &status, &error);
  EXPECT_TRUE(ok) << (error ? error->message : "");
  g_clear_error(&error);
  if (ok && WIFEXITED(status)) out.exitStatus = WEXITSTATUS(status);
  out.err = err ? err : "";
  g_free(err);
  return out;
}

bool nameHasOwner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

TEST(KestrelProcess, WithoutADisplayItSaysSoAndFails) {
  TempDir home;
  const auto result = runToEnd({"timeout", "30", binary()}, loginEnv(home.path, ""));
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_NE(result.err.find("Failed to initialize gtk backend!"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(home.path / "data/applications"));
}

TEST(KestrelProcess, SecondLaunchHandsOverAndExitsBeforeRegistering) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const std::string address = g_test_dbus_get_bus_address(bus);
  GDBusConnection* watch = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(watch, nullptr);

  TempDir first, second;
  std::vector<std::string> argv{"xvfb-run", "-a", binary()};
  auto env = loginEnv(first.path, address);
  auto args = cstrings(argv);
  auto envp = cstrings(env);
  GPid pid = 0;
  GError* error = nullptr;
  // Its own process group, so the display server goes down with it.
  ASSERT_TRUE(g_spawn_async(
      nullptr, args.data(), envp.data(),
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
      [](gpointer) { setpgid(0, 0); }, nullptr, &pid, &error))
      << (error ? error->message : "");

  const fs::path entry = first.path / "data/applications/kestrel-handler.desktop";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(nameHasOwner(watch, "ng.kestrelapp.desktop.SingleInstance") && fs::exists(entry)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(fs::exists(entry)) << "the first instance did not come up";

  const auto result =
      runToEnd({"timeout", "30", "xvfb-run", "-a", binary(), "kestrelapp://b/ABC123"},
               loginEnv(second.path, address));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // Stopped before link registration and before any web view storage.
  EXPECT_FALSE(fs::exists(second.path / "data/applications"));
  EXPECT_FALSE(fs::exists(second.path / "data/ng.kestrelapp.desktop/webview"));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the first instance ended";

  if (pid > 0) kill(-pid, SIGTERM);
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  g_object_unref(watch);
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
