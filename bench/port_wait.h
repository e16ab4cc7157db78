// Listening on the one loopback port a build's API base URL names. The whole-flow
// benchmarks must take that port (kestrel-core calls it and nothing is
// configured at run time), and another checkout's server may hold it for a
// while: wait for it within a deadline, and when it stays taken say who holds
// it, so a failed run names its cause instead of failing by chance.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrel::bench {

inline const char* tcpStateName(const std::string& code) {
  static const char* const names[] = {"?",          "ESTABLISHED", "SYN_SENT",  "SYN_RECV",
                                      "FIN_WAIT1",  "FIN_WAIT2",   "TIME_WAIT", "CLOSE",
                                      "CLOSE_WAIT", "LAST_ACK",    "LISTEN",    "CLOSING"};
  const long value = std::strtol(code.c_str(), nullptr, 16);
  return value > 0 && value < 12 ? names[value] : "?";
}

// A socket whose local end is `port`, from /proc/net/tcp: the listener when
// there is one, else any other (a connection that still holds the port).
struct PortSocket {
  std::string inode;
  std::string state;
};

inline PortSocket socketOnPort(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, "%04X", port);
  PortSocket other;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (local.size() <= 5 || local.substr(local.size() - 4) != wanted) continue;
    if (state == "0A") return {inode, tcpStateName(state)};
    if (other.inode.empty() || other.inode == "0") other = {inode, tcpStateName(state)};
  }
  return other;
}

// "pid N (command line)" of the process holding the port, or what is known.
inline std::string portHolder(int port) {
  const PortSocket socket = socketOnPort(port);
  if (socket.state.empty()) return "no socket on the port any more";
  const std::string what = "a socket in state " + socket.state;
  if (socket.inode.empty() || socket.inode == "0") return what + " owned by no process";
  const std::string target = "socket:[" + socket.inode + "]";
  DIR* procs = ::opendir("/proc");
  if (!procs) return what;
  std::string found;
  while (dirent* entry = ::readdir(procs)) {
    const char* pid = entry->d_name;
    if (*pid < '0' || *pid > '9') continue;
    const std::string fdDir = std::string("/proc/") + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* fd = ::readdir(fds)) {
      char link[256];
      const std::string path = fdDir + "/" + fd->d_name;
      const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
      if (n <= 0) continue;
      link[n] = '\0';
      if (target != link) continue;
      std::ifstream cmdline(std::string("/proc/") + pid + "/cmdline");
      std::string args((std::istreambuf_iterator<char>(cmdline)), {});
      for (auto& c : args)
        if (c == '\0') c = ' ';
      found = std::string("pid ") + pid + " (" + args.substr(0, 160) + ")";
      break;
    }
    ::closedir(fds);
    if (!found.empty()) break;
  }
  ::closedir(procs);
  return what + (found.empty() ? ", owner not visible" : " of " + found);
}

// A listening socket on 127.0.0.1:`port`, waiting up to `patience` (or
// KESTREL_BENCH_PORT_WAIT seconds) while another process holds the port.
inline int listenWhenFree(int port, std::chrono::seconds patience = std::chrono::seconds(180)) {
  if (const char* wait = std::getenv("KESTREL_BENCH_PORT_WAIT"))
    patience = std::chrono::seconds(std::atoi(wait));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool told = false;
  for (;;) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("cannot open a socket: ") + strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 64) == 0)
      return fd;
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE || std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                               strerror(error) + "; held by " + portHolder(port));
    if (!told) {
      std::fprintf(stderr, "waiting for 127.0.0.1:%d, held by %s\n", port,
                   portHolder(port).c_str());
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace kestrel::bench
