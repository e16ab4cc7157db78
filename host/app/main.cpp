// kestrel: the desktop window host.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/core.h"
#include "host/app/bridge.h"
#include "host/app/desktop_env.h"
#include "host/app/host_options.h"
#include "host/app/main_window.h"
#include "host/app/navigation_policy.h"
#include "host/app/network_monitor.h"
#include "host/app/page_events.h"
#include "host/common/app_config.h"
#include "host/common/asset_table.h"
#include "host/common/command_line.h"
#include "host/common/host_commands.h"
#include "host/common/link_registration.h"
#include "host/common/links.h"
#include "host/common/paths.h"
#include "host/common/single_instance.h"

namespace kestrel::host {
namespace {

std::string currentDir() {
  char* dir = g_get_current_dir();
  std::string out = dir;
  g_free(dir);
  return out;
}

// --help, --version and a command line that cannot be used are answered at
// once, with no display needed; nullopt means: open the window.
std::optional<int> answerCommandLine(const std::vector<std::string>& argv) {
  const CommandLine command = readCommandLine(argv, config::kAutomation);
  switch (command.action) {
    case CommandLine::Action::RunWindow:
      return std::nullopt;
    case CommandLine::Action::ShowHelp:
      std::cout << usageText(config::kAutomation) << std::flush;
      break;
    case CommandLine::Action::ShowVersion:
      std::cout << versionText() << std::flush;
      break;
    case CommandLine::Action::Refuse:
      std::cerr << "kestrel: " << command.problem
                << "\nTry 'kestrel --help' for more information.\n";
      return kUsageErrorStatus;
  }
  // A closed or full output must not pass for a printed answer.
  if (std::cout) return 0;
  std::cerr << "kestrel: could not write to standard output\n";
  return 1;
}

// Link intake for one argument list: the process's own or a second launch's.
void takeLink(const std::vector<std::string>& argv, LinkState& links, PageEvents& events) {
  if (auto url = acceptLink(parseHostOptions(argv).argv)) {
    links.set(*url);
    events.emit(std::string(config::kLinkEvent), json::array({*url}));
  }
}

int run(const std::vector<std::string>& argv) {
  const HostOptions options = parseHostOptions(argv);
  LinkState links;
  PageEvents events;
  MainWindow* window = nullptr;

  // A later launch's link, then the window to the front.
  SingleInstance guard([&](const std::vector<std::string>& args, const std::string&) {
    takeLink(args, links, events);
    if (window) window->bringToFront();
  });
  if (guard.claim(argv, currentDir()) == SingleInstance::Outcome::SecondLaunch) return 0;

  takeLink(argv, links, events);
  DesktopEnv env;

  WindowOptions windowOptions;
  windowOptions.webViewDataDir = webViewDataDir();
  windowOptions.automation = config::kAutomation && options.automation;
  MainWindow mainWindow(embeddedAssets(), windowOptions);
  window = &mainWindow;
  guardNavigation(mainWindow.view(), env);
  Bridge bridge(mainWindow.view(), mainWindow.content());

  app::Core core(app::CoreOptions{dataDir()}, events);
  // Reports the state at start before the core runs, then every change.
  NetworkMonitor network([&core](bool online) { core.setNetworkOnline(online); });
  HostCommands commands(links, core, env);
  events.setCommands(&commands);
  bridge.attach(commands);
  events.setBridge(&bridge);

  registerLinkHandler(currentLinkRegistration());

  mainWindow.onHidden = [&core] { core.windowHidden(); };
  mainWindow.onClosed = [&] {
    window = nullptr;
    events.setBridge(nullptr);
    gtk_main_quit();
  };
  // A logout or Ctrl+C ends the app like closing its window, so the core stops cleanly.
  auto quit = [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  const guint onTerm = g_unix_signal_add(SIGTERM, quit, nullptr);
  const guint onInt = g_unix_signal_add(SIGINT, quit, nullptr);
  core.start();
  mainWindow.show();
  mainWindow.load(std::string(config::kEntryUrl));
  gtk_main();
  g_source_remove(onTerm);
  g_source_remove(onInt);
  events.setBridge(nullptr);
  events.setCommands(nullptr);
  core.stop();
  return 0;
}

}  // namespace
}  // namespace kestrel::host

int main(int argc, char** argv) {
  // Before GTK starts: asking the program what it is works without a display.
  if (auto status = kestrel::host::answerCommandLine(std::vector<std::string>(argv, argv + argc))) {
    return *status;
  }
  // The window's class (X11) and app id (Wayland) name the installed desktop
  // entry, so the desktop shows its icon and name for the running window.
  g_set_prgname(std::string(kestrel::config::kIdentifier).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "Failed to initialize gtk backend!\n";
    return 1;
  }
  try {
    return kestrel::host::run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "error while running " << kestrel::config::kProductName << ": " << e.what()
              << "\n";
    return 1;
  }
}
