// The one way the core talks to the API server: requests with JSON bodies,
// the process-wide bearer token, the rejected-session hook and the token
// renewal rule. Failures are runtime::ApiError (status 0 when no reply came).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class Clock;
class Timers;
}  // namespace kestrel::runtime

namespace kestrel::net {

class NetworkStore;
class HttpTransport;
struct HttpRequest;

using json = nlohmann::json;

inline constexpr const char* kUnreachableMessage =
    "Could not reach Kestrel. Check your connection.";
inline constexpr const char* kOfflineMessage = "You are offline.";
inline constexpr const char* kUploadTimeoutMessage =
    "The upload took too long. Try again on a better connection.";

struct FormPart;

// The uploaded share of an upload's body, in whole per cent.
using UploadProgress = std::function<void(int percent)>;

struct RequestOptions {
  // The wait for the reply's status and headers.
  std::chrono::milliseconds timeout{20000};
  // False for calls made before a session exists: no token is sent and a 401
  // does not sign anyone out.
  bool auth = true;
  // The whole call, body included. Unset: `timeout` plus the time the
  // endpoint's body may take (reply_limits.h).
  std::optional<std::chrono::milliseconds> deadline{};
  // When set, receives the text of a successful reply, for what its reading
  // as JSON loses (the order of an object's keys).
  std::string* replyText = nullptr;
};

// The API base URL compiled into this build.
std::string configuredBaseUrl();

struct ApiClientOptions {
  std::string baseUrl = configuredBaseUrl();
  // A cap over every endpoint's own reply limit (reply_limits.h).
  std::size_t bodyLimit = 64u * 1024 * 1024;
  std::string extraCaFile{};  // tests: trust this authority too
  // What measures the calls' deadlines; the steady clock when null.
  runtime::Timers* timers = nullptr;
};

// Where the credential record lives (the secret vault); read answers null when there is none.
struct CredentialAccess {
  std::function<boost::asio::awaitable<json>()> read;
  std::function<boost::asio::awaitable<void>(json record)> write;
};

class ApiClient {
 public:
  using UnauthorizedHandler = std::function<boost::asio::awaitable<void>()>;

  // An unusable base URL does not stop the core: every request then fails with its reason.
  ApiClient(boost::asio::any_io_executor executor, const NetworkStore& network,
            const runtime::Clock& clock, ApiClientOptions options = {});
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // `body` null sends no body. The result is the reply's JSON, null for an
  // empty reply, or {message: first 200 characters} for a non-JSON reply.
  boost::asio::awaitable<json> apiRequest(std::string method, std::string path, json body,
                                          RequestOptions options = {});
  boost::asio::awaitable<json> apiGet(std::string path, RequestOptions options = {});
  boost::asio::awaitable<json> apiPost(std::string path, json body = json::object(),
                                       RequestOptions options = {});
  boost::asio::awaitable<json> apiDelete(std::string path, RequestOptions options = {});
  // POST of a multipart form, reporting progress while the body goes out.
  // Failures: no reply "Could not reach Kestrel…" or, past the time limit,
  // kUploadTimeoutMessage (both status 0); another status its reply's message,
  // else "Upload failed ({status})".
  boost::asio::awaitable<json> apiUpload(std::string path, std::vector<FormPart> parts,
                                         UploadProgress progress, RequestOptions options = {});

  // An empty token clears it.
  void setAuthToken(std::string token) { token_ = std::move(token); }
  const std::string& getAuthToken() const { return token_; }
  // Replaces the earlier handler. It runs on its own after the failing call has
  // reported its error; 401s arriving while a run is pending or under way join it.
  void setUnauthorizedHandler(UnauthorizedHandler handler) { onUnauthorized_ = std::move(handler); }

  // Renews the token when it expires within 15 whole days; swallows every failure.
  boost::asio::awaitable<void> refreshTokenIfDue(const CredentialAccess& credentials);

  // Whole days from now until `expiresAt` in local calendar terms (truncated).
  // nullopt when the text is not a timestamp.
  std::optional<long long> wholeDaysUntil(const std::string& expiresAt) const;

 private:
  HttpRequest head(const std::string& method, const std::string& path,
                   const RequestOptions& options) const;
  // The reply's JSON for a 2xx status, else the ApiError it stands for.
  json readReply(int status, const std::string& body, const RequestOptions& options, bool upload);
  void scheduleUnauthorized();
  [[noreturn]] void failOffline(const std::string& reason) const;

  boost::asio::any_io_executor executor_;
  const NetworkStore& network_;
  const runtime::Clock& clock_;
  std::unique_ptr<HttpTransport> transport_;
  std::string basePath_;
  std::string setupError_;  // why the base URL cannot be used, empty when it can
  std::string token_;
  UnauthorizedHandler onUnauthorized_;
  bool unauthorizedRunning_ = false;
};

}  // namespace kestrel::net
