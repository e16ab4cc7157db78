// HTTPS against a real TLS server on loopback: the certificate chain and the
// host name are both checked, so a student's token never goes to an impostor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"
#include "core/testing/test_servers.h"
#include "core/testing/test_support.h"

namespace kestrel::net {
namespace {

namespace asio = boost::asio;

// A private authority and a server certificate for "localhost" only (no IP names).
class Certificates {
 public:
  Certificates() {
    const std::string d = dir_.str();
    const std::string script =
        "cd '" + d +
        "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=KestrelTestCA 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj /CN=localhost 2>/dev/null && "
        "printf 'subjectAltName=DNS:localhost\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile ext.cnf 2>/dev/null";
    if (std::system(script.c_str()) != 0)
      throw std::runtime_error("openssl could not make certificates");
  }
  std::string path(const char* name) const { return (dir_.path() / name).string(); }

 private:
  testing::TempDir dir_;
};

class HttpsTest : public ::testing::Test {
 protected:
  HttpsTest()
      : notifier(io.get_executor(), table, [](const std::string&, const json&) {}),
        server(certs.path("server.pem").c_str(), certs.path("server.key").c_str()) {
    server->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(json{{"secure", true}, {"from", req.remote_port}}.dump(), "application/json");
    });
    port = server.start();
  }

  // The replies to `times` requests made one after another by one client.
  std::vector<json> get(const std::string& host, bool trustTestAuthority, int times) {
    ApiClientOptions options;
    options.baseUrl = "https://" + host + ":" + std::to_string(port) + "/api";
    if (trustTestAuthority) options.extraCaFile = certs.path("ca.pem");
    ApiClient api(io.get_executor(), network, clock, options);
    std::vector<json> replies;
    for (int i = 0; i < times; ++i) {
      auto result = asio::co_spawn(io, api.apiGet("/auth/me", {.auth = false}), asio::use_future);
      io.restart();
      io.run();
      replies.push_back(result.get());
    }
    return replies;
  }
  json get(const std::string& host, bool trustTestAuthority) {
    return get(host, trustTestAuthority, 1).front();
  }

  Certificates certs;
  asio::io_context io;
  runtime::CommandTable table;
  runtime::StateNotifier notifier;
  NetworkStore network{notifier};
  runtime::SystemClock clock;
  testing::LoopbackServer<httplib::SSLServer> server;
  int port = 0;
};

TEST_F(HttpsTest, ATrustedCertificateForTheRightNameIsAccepted) {
  EXPECT_EQ(get("localhost", true).at("secure"), true);
}

TEST_F(HttpsTest, RequestsOneAfterAnotherShareOneConnection) {
  const auto replies = get("localhost", true, 3);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[1].at("from"), replies[0].at("from"));
  EXPECT_EQ(replies[2].at("from"), replies[0].at("from"));
}

TEST_F(HttpsTest, AnUntrustedCertificateIsRefusedWithoutAReply) {
  try {
    get("localhost", false);
    FAIL() << "a certificate from an unknown authority was accepted";
  } catch (const runtime::ApiError& e) {
    EXPECT_EQ(e.status(), 0);
  }
}

TEST_F(HttpsTest, ACertificateForAnotherNameIsRefused) {
  try {
    get("127.0.0.1", true);  // the certificate names only "localhost"
    FAIL() << "a certificate for another host name was accepted";
  } catch (const runtime::ApiError& e) {
    EXPECT_EQ(e.status(), 0);
  }
}

}  // namespace
}  // namespace kestrel::net
