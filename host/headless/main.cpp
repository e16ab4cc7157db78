// kestrel-core: the application core without a window, driven by JSON lines on
// stdin and answering on stdout (see headless_host.h). EOF on stdin quits.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/common/paths.h"
#include "host/headless/headless_host.h"
#include "host/headless/line_writer.h"

int main(int argc, char** argv) {
  // A client that goes away must not kill the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  kestrel::headless::LineWriter out(stdout);
  kestrel::headless::HeadlessHost host(argc > 0 ? argv[0] : "kestrel-core",
                                       kestrel::host::dataDir(), out);
  host.start();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!host.handleLine(line)) break;
  }
  host.finish();
  return 0;
}
