// The dev server's settings as given on its command line. The defaults are the
// safe ones: loopback only, no dev controls, no automatic sign-in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct Config {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::filesystem::path contentDir;  // --data: sample bank, library, words
  std::filesystem::path dataDir;     // --data-dir: the server's own database
  bool autoApprove = false;
  bool devControls = false;
  bool tls = false;  // HTTPS with a self-signed certificate kept under dataDir/tls
  int synthetic = 0;
  // --allow-remote: a --host beyond this machine is refused without it.
  bool allowRemote = false;
  // How long a client may take to send one whole request (plain HTTP); tests shorten it.
  int requestReadMs = 20000;
};

// Parses the command line; on a bad flag returns nothing and sets `error`.
std::optional<Config> parseArgs(const std::vector<std::string>& args, std::string& error);

// Where the database lives when --data-dir is not given.
std::filesystem::path defaultDataDir();

bool isLoopbackHost(const std::string& host);

// What to tell whoever starts a server other machines can reach; empty for loopback.
std::string exposureWarning(const Config& config);

}  // namespace devserver
