// Fuzzing of the server's request handling in-process: mutated methods, paths,
// headers and bodies go through the same parsing, routes and error handlers as
// a socket's requests. Whatever comes in, the answer is a reply with a real
// status, never a crash and never a 5xx (bad input is the client's fault).
//
// An input is "METHOD TARGET", header lines, a blank line and the body; the
// request is built around it with a matching Content-Length, so mutations reach
// the handlers instead of stopping at the framing. "$TOKEN" stands for a
// signed-in student's bearer token.
#include <algorithm>
#include <cstdio>
#include <map>

#include "core/testing/mutation_fuzz.h"
#include "test_support.h"

namespace devserver::testing {
namespace {

const std::vector<std::string> kRequestTokens =
    kestrel::testing::jsonTokens({"GET ",
                                  "POST ",
                                  "DELETE ",
                                  "PUT ",
                                  "/api/",
                                  "/api/auth/me",
                                  "/api/sync/sessions",
                                  "/api/battles/ABC123/join",
                                  "/api/stories/st_a/react",
                                  "/api/bank/questions",
                                  "/_dev/fault",
                                  "/join/",
                                  "/b/",
                                  "?page=",
                                  "&subject=",
                                  "%00",
                                  "%ff",
                                  "/../",
                                  "Authorization: Bearer $TOKEN\n",
                                  "Content-Type: application/json\n",
                                  "Content-Type: text/plain\n",
                                  "Transfer-Encoding: chunked\n",
                                  "Range: bytes=5-1\n",
                                  "Origin: http://evil\n",
                                  "\"\\u0000\"",
                                  "\"2026-02-30\""});

struct Request {
  std::string raw;
  std::string line;  // the request line as given
};

Request build(std::string_view input, const std::string& token) {
  std::string text(input);
  for (size_t at = text.find("$TOKEN"); at != std::string::npos; at = text.find("$TOKEN", at))
    text.replace(at, 6, token);
  const size_t lineEnd = text.find('\n');
  Request r;
  r.line = text.substr(0, lineEnd);
  std::string headers;
  std::string body;
  if (lineEnd != std::string::npos) {
    const size_t blank = text.find("\n\n", lineEnd);
    headers = text.substr(lineEnd + 1,
                          blank == std::string::npos ? std::string::npos : blank - lineEnd - 1);
    if (blank != std::string::npos) body = text.substr(blank + 2);
    if (!headers.empty() && headers.back() != '\n') headers += '\n';
  }
  std::string crlfHeaders;
  for (char c : headers) crlfHeaders += c == '\n' ? std::string("\r\n") : std::string(1, c);
  r.raw = r.line + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + crlfHeaders +
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

// The status of a raw reply, or 0 when there is none.
int statusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  const std::string code = reply.substr(9, 3);
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoi(code);
}

class RequestFuzz : public ServerFixture {};

TEST_F(RequestFuzz, AnyRequestGetsARealStatusAndNeverA5xx) {
  const std::string token = signIn()["token"];
  ASSERT_FALSE(token.empty());
  std::map<int, size_t> statuses;
  ::kestrel::testing::fuzz(
      "server-request",
      [&](std::string_view input) {
        const Request request = build(input, token);
        const std::string reply = server_->dispatch(request.raw);
        // A fault or clock shift posted to the dev controls is meant for the
        // requests after it; left in place, faults would pass for server
        // failures and shifted days would expire the token for every later input.
        Context& ctx = server_->context();
        ctx.faults.clear();
        ctx.clock.shift(-ctx.clock.offsetMs());
        if (reply.empty()) {
          // Only a request line the parser could not frame may go unanswered.
          EXPECT_TRUE(request.line.find_first_of("\r\n") != std::string::npos ||
                      request.line.find('\0') != std::string::npos)
              << "no reply to " << request.line;
          return;
        }
        const int status = statusOf(reply);
        ++statuses[status];
        EXPECT_GE(status, 200) << request.line << " -> " << reply.substr(0, 200);
        EXPECT_LT(status, 500) << request.line << " -> " << reply.substr(0, 400);
      },
      kRequestTokens);
  // The seeds' own requests succeed: the inputs reach the handlers, not only the framing.
  size_t succeeded = 0;
  std::string spread;
  for (const auto& [status, n] : statuses) {
    if (status >= 200 && status < 300) succeeded += n;
    spread += " " + std::to_string(status) + ":" + std::to_string(n);
  }
  std::printf("[fuzz] server-request replies by status:%s\n", spread.c_str());
  EXPECT_GT(succeeded, 0u);
  // Whatever the inputs did to the store, the server still serves a new student.
  getJson("/api/auth/me", signIn()["token"]);
}

}  // namespace
}  // namespace devserver::testing
