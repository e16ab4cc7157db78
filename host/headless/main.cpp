// kestrel-core: the application core without a window, driven by JSON lines on
// stdin and answering on stdout (see headless_host.h). EOF on stdin quits, and
// so do SIGTERM and SIGINT, through the same orderly stop: the core's last
// answers are saved and the database closed before the process ends.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/paths.h"
#include "host/headless/headless_host.h"
#include "host/headless/line_writer.h"

int main(int argc, char** argv) {
  // A client that goes away must not kill the process mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  // Blocked before any thread starts, so only the waiter below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kestrel::headless::LineWriter out(stdout);
  kestrel::headless::HeadlessHost host(argc > 0 ? argv[0] : "kestrel-core",
                                       kestrel::host::dataDir(), out);
  host.start();

  // The input loop and the signal waiter both end the core; whoever is first
  // does it, and no line is handled after it.
  std::mutex stopping;
  bool stopped = false;
  auto stopOnce = [&] {
    std::lock_guard lock(stopping);
    if (stopped) return false;
    stopped = true;
    host.finish();
    return true;
  };

  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // The input loop may sit in a read that no signal ends: leave from here.
    if (stopOnce()) {
      std::fflush(stdout);
      std::_Exit(0);
    }
  });

  std::string line;
  while (std::getline(std::cin, line)) {
    std::lock_guard lock(stopping);
    if (stopped || !host.handleLine(line)) break;
  }
  stopOnce();
  // Wakes the waiter, which finds the core already stopped.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}
