#include "common/config.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdlib>

namespace devserver {
namespace {

bool parseInt(const std::string& text, int min, int max, int& out) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return false;
  out = value;
  return true;
}

}  // namespace

std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "kestrel-devserver";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/kestrel-devserver";
  return std::filesystem::temp_directory_path() / "kestrel-devserver";
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  // Addresses only: a name such as "127.example.com" may resolve anywhere.
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string exposureWarning(const Config& config) {
  if (isLoopbackHost(config.host)) return "";
  return "warning: listening on " + config.host +
         ", reachable from other machines. This is a development server: its sign-in "
         "takes any typed e-mail address as that student, with no password, so anyone who "
         "reaches it can act as any student. Never give it real students' data.";
}

std::optional<Config> parseArgs(const std::vector<std::string>& args, std::string& error) {
  Config config;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = flag + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (flag == "--host") {
      if (!value(config.host)) return std::nullopt;
    } else if (flag == "--port") {
      if (!value(v)) return std::nullopt;
      if (!parseInt(v, 0, 65535, config.port)) {
        error = "--port must be a number from 0 to 65535";
        return std::nullopt;
      }
    } else if (flag == "--data") {
      if (!value(v)) return std::nullopt;
      config.contentDir = v;
    } else if (flag == "--data-dir") {
      if (!value(v)) return std::nullopt;
      config.dataDir = v;
    } else if (flag == "--synthetic") {
      if (!value(v)) return std::nullopt;
      if (!parseInt(v, 0, 1000000, config.synthetic)) {
        error = "--synthetic must be a number from 0 to 1000000";
        return std::nullopt;
      }
    } else if (flag == "--auto-approve") {
      config.autoApprove = true;
    } else if (flag == "--dev-controls") {
      config.devControls = true;
    } else if (flag == "--tls") {
      config.tls = true;
    } else if (flag == "--allow-remote") {
      config.allowRemote = true;
    } else {
      error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  // The dev controls can rewrite any student's state: never offer them beyond this machine.
  if (config.devControls && !isLoopbackHost(config.host)) {
    error = "--dev-controls needs a loopback --host";
    return std::nullopt;
  }
  // Its sign-in trusts whatever e-mail address is typed: reaching other machines
  // must be asked for, never the result of a mistyped --host.
  if (!isLoopbackHost(config.host) && !config.allowRemote) {
    error = "--host " + config.host +
            " can be reached from other machines; add --allow-remote to listen there anyway";
    return std::nullopt;
  }
  if (config.dataDir.empty()) config.dataDir = defaultDataDir();
  return config;
}

}  // namespace devserver
