// HTTPS for the dev server (--tls): a self-signed certificate that tests and
// the app's HTTPS path can trust once. Made on first use, so a checkout holds
// no certificate files.
#pragma once

#include <filesystem>

namespace devserver {

struct TlsFiles {
  std::filesystem::path cert, key;
};

// A self-signed certificate for this machine's loopback names (localhost,
// 127.0.0.1, ::1), made in `dir` on first use and reused while it is valid for
// at least another day, so a client can trust it once. The key is private to
// this user.
TlsFiles ensureCertificate(const std::filesystem::path& dir);

}  // namespace devserver
