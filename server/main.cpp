#include <csignal>
#include <iostream>

#include "dev_server.h"

namespace {
devserver::DevServer* runningServer = nullptr;
}

int main(int argc, char** argv) {
  std::string error;
  auto config = devserver::parseArgs({argv + 1, argv + argc}, error);
  if (!config) {
    std::cerr << "kestrel-devserver: " << error << '\n'
              << "usage: kestrel-devserver [--host H] [--port P] [--data DIR] [--data-dir DIR]"
                 " [--auto-approve] [--dev-controls] [--synthetic N] [--tls] [--allow-remote]\n";
    return 2;
  }
  try {
    if (const std::string warning = devserver::exposureWarning(*config); !warning.empty())
      std::cerr << "kestrel-devserver: " << warning << '\n';
    devserver::DevServer server(*config);
    for (const auto& w : server.warnings()) std::cerr << "[devserver] content: " << w << '\n';
    int port = server.bind();
    if (port < 0) {
      std::cerr << "kestrel-devserver: cannot listen on " << config->host << ':' << config->port
                << '\n';
      return 1;
    }
    // Tests that ask for port 0 read the chosen port from this line.
    std::cout << "kestrel-devserver listening on " << server.context().origin << std::endl;
    runningServer = &server;
    std::signal(SIGTERM, [](int) { runningServer->stop(); });
    std::signal(SIGINT, [](int) { runningServer->stop(); });
    server.run();
    runningServer = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "kestrel-devserver: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
