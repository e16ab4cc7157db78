#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/tls.h"
#include "test_support.h"

namespace devserver::testing {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.port = 0;
    config_.tls = true;
    config_.dataDir = freshDir();
  }
  void TearDown() override { std::filesystem::remove_all(config_.dataDir); }
  Config config_;
};

TEST_F(TlsTest, ServesHttpsThatVerifiesAgainstItsOwnCertificate) {
  DevServer server(config_);
  const int port = server.bind();
  ASSERT_GT(port, 0);
  server.start();
  EXPECT_EQ(server.context().origin, "https://127.0.0.1:" + std::to_string(port));
  const auto cert = config_.dataDir / "tls" / "cert.pem";

  for (const char* host : {"127.0.0.1", "localhost"}) {
    httplib::SSLClient c(host, port);
    c.set_ca_cert_path(cert.c_str());
    c.enable_server_certificate_verification(true);
    auto res = c.Get("/api/app/config?platform=desktop");
    ASSERT_TRUE(res) << host << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }

  // A client that does not trust this certificate refuses the connection.
  httplib::SSLClient untrusting("127.0.0.1", port);
  untrusting.enable_server_certificate_verification(true);
  auto refused = untrusting.Get("/api/app/config?platform=desktop");
  EXPECT_FALSE(refused);

  // Plain HTTP on the TLS port gets no HTTP reply.
  httplib::Client plain("127.0.0.1", port);
  plain.set_read_timeout(2, 0);
  auto cleartext = plain.Get("/api/app/config?platform=desktop");
  EXPECT_FALSE(cleartext && cleartext->status == 200);
  server.stop();
}

TEST_F(TlsTest, TheCertificateIsKeptAndItsKeyIsPrivate) {
  const auto dir = config_.dataDir / "tls";
  TlsFiles first = ensureCertificate(dir);
  struct stat st {};
  ASSERT_EQ(::stat(first.key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string pem = slurp(first.cert);
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  // A restart reuses it, so a client trusts it once.
  EXPECT_EQ(slurp(ensureCertificate(dir).cert), pem);
  // A damaged certificate is replaced.
  std::ofstream(first.cert) << "garbage";
  EXPECT_NE(slurp(ensureCertificate(dir).cert), "garbage");
}

TEST(TlsFlag, IsParsed) {
  std::string error;
  auto c = parseArgs({"--tls"}, error);
  ASSERT_TRUE(c) << error;
  EXPECT_TRUE(c->tls);
  EXPECT_FALSE(parseArgs({}, error)->tls);
}

}  // namespace
}  // namespace devserver::testing
