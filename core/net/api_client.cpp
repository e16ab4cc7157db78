#include "core/net/api_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include "build_settings.h"
#include "core/net/base_url.h"
#include "core/net/http_transport.h"
#include "core/net/iso_time.h"
#include "core/net/multipart.h"
#include "core/net/network_store.h"
#include "core/net/reply_limits.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/outside_json.h"

namespace kestrel::net {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kMessageCharacters = 200;
constexpr long long kRenewWithinDays = 15;

// The first `count` characters of a text that may not be valid UTF-8; broken
// bytes become U+FFFD so the result is always safe to put into JSON.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (valid && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not characters either.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if ((length == 2 && lead < 0xC2) || (length == 3 && lead == 0xE0 && second < 0xA0) ||
          (length == 3 && lead == 0xED && second >= 0xA0) ||
          (length == 4 && lead == 0xF0 && second < 0x90) ||
          (length == 4 && (lead > 0xF4 || (lead == 0xF4 && second >= 0x90))))
        valid = false;
    }
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

constexpr const char* kTooDeepMessage = "The server's reply nests too deeply to be read";

json parseBody(const std::string& text) {
  if (text.empty()) return nullptr;
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return {{"message", firstCharacters(text, kMessageCharacters)}};
  return parsed;
}

std::string failureMessage(const json& body, int status, const char* fallback) {
  if (body.is_object()) {
    for (const char* field : {"message", "error"}) {
      auto it = body.find(field);
      if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        return it->get<std::string>();
    }
  }
  return std::string(fallback) + " (" + std::to_string(status) + ")";
}

// A caller's path goes on the request line as it is: it must not be able to
// add a header or another request.
void checkPath(const std::string& path) {
  if (path.empty() || path.front() != '/')
    throw std::invalid_argument("API paths must begin with \"/\"");
  for (const char c : path) {
    if (c <= 0x20 || c >= 0x7F)
      throw std::invalid_argument("API paths must be encoded (no spaces or control characters)");
  }
}

// For logs: the path without its query, which may carry the student's data.
std::string logPath(const std::string& path) {
  return path.substr(0, path.find('?'));
}

}  // namespace

std::string configuredBaseUrl() {
  return KESTREL_API_BASE_URL;
}

ApiClient::ApiClient(asio::any_io_executor executor, const NetworkStore& network,
                     const runtime::Clock& clock, ApiClientOptions options)
    : executor_(std::move(executor)), network_(network), clock_(clock) {
  try {
    BaseUrl base = parseBaseUrl(options.baseUrl);
    basePath_ = base.path;
    transport_ =
        std::make_unique<HttpTransport>(executor_, std::move(base),
                                        TransportOptions{.bodyLimit = options.bodyLimit,
                                                         .extraCaFile = options.extraCaFile,
                                                         .timers = options.timers});
  } catch (const std::exception& e) {
    setupError_ = e.what();
    runtime::logLine("net", "the server link is unusable: " + setupError_);
  }
}

ApiClient::~ApiClient() = default;

asio::awaitable<json> ApiClient::apiGet(std::string path, RequestOptions options) {
  co_return co_await apiRequest("GET", std::move(path), nullptr, options);
}

asio::awaitable<json> ApiClient::apiPost(std::string path, json body, RequestOptions options) {
  co_return co_await apiRequest("POST", std::move(path), std::move(body), options);
}

asio::awaitable<json> ApiClient::apiDelete(std::string path, RequestOptions options) {
  co_return co_await apiRequest("DELETE", std::move(path), nullptr, options);
}

HttpRequest ApiClient::head(const std::string& method, const std::string& path,
                            const RequestOptions& options) const {
  checkPath(path);
  if (!transport_) throw std::runtime_error(setupError_);
  HttpRequest request;
  request.method = method;
  request.target = basePath_ + path;
  request.timeout = options.timeout;
  const ReplyLimits limits = replyLimitsFor(path);
  request.bodyLimit = limits.bytes;
  request.deadline = options.deadline.value_or(options.timeout + limits.bodyTime);
  request.headers.emplace_back("Accept", "application/json");
  request.headers.emplace_back("Accept-Encoding", "gzip");
  if (options.auth && !token_.empty())
    request.headers.emplace_back("Authorization", "Bearer " + token_);
  return request;
}

asio::awaitable<json> ApiClient::apiRequest(std::string method, std::string path, json body,
                                            RequestOptions options) {
  if (method != "GET" && method != "POST" && method != "DELETE")
    throw std::invalid_argument("Unsupported request method: " + method.substr(0, 16));
  HttpRequest request = head(method, path, options);
  if (!body.is_null()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  }

  HttpReply reply;
  try {
    reply = co_await transport_->send(std::move(request));
  } catch (const TransportError& e) {
    runtime::logLine("net", method + " " + logPath(path) + " got no reply: " + e.what());
    reply.status = 0;
  }
  if (reply.status == 0) {
    // Read at the moment of failure, so a connection lost mid-call reads as offline.
    throw runtime::ApiError(0, network_.isOnline() ? kUnreachableMessage : kOfflineMessage);
  }
  co_return readReply(reply.status, reply.body, options, /*upload=*/false);
}

asio::awaitable<json> ApiClient::apiUpload(std::string path, std::vector<FormPart> parts,
                                           UploadProgress progress, RequestOptions options) {
  HttpRequest request = head("POST", path, options);
  MultipartBody form = encodeMultipart(parts);
  parts.clear();  // the photo's bytes are in the body now; no second copy while it uploads
  request.headers.emplace_back("Content-Type", form.contentType);
  request.body = std::move(form.body);
  int reported = -1;
  request.onBodySent = [&progress, &reported](std::size_t sent, std::size_t total) {
    const int percent = total == 0 ? 100 : static_cast<int>(sent * 100 / total);
    if (percent == reported || !progress) return;
    reported = percent;
    progress(percent);
  };

  HttpReply reply;
  try {
    reply = co_await transport_->send(std::move(request));
  } catch (const TransportError& e) {
    runtime::logLine("net", "upload to " + logPath(path) + " got no reply: " + e.what());
    throw runtime::ApiError(0, e.timedOut() ? kUploadTimeoutMessage : kUnreachableMessage);
  }
  co_return readReply(reply.status, reply.body, options, /*upload=*/true);
}

json ApiClient::readReply(int status, const std::string& body, const RequestOptions& options,
                          bool upload) {
  // Parsed only when its nesting is sane: copying a value nested thousands deep
  // overflows the stack, and no caller could make sense of one.
  const bool readable = runtime::jsonNestingWithin(body);
  const bool ok = status >= 200 && status < 300;
  if (!readable && ok) throw std::runtime_error(kTooDeepMessage);
  if (ok && !options.parse && options.replyText) {
    *options.replyText = body;
    return nullptr;
  }
  json parsed = readable ? parseBody(body) : json{{"message", kTooDeepMessage}};
  if (ok) {
    if (options.replyText) *options.replyText = body;
    return parsed;
  }

  if (status == 401 && options.auth && !token_.empty() && onUnauthorized_) scheduleUnauthorized();
  std::string message = failureMessage(parsed, status, upload ? "Upload failed" : "Request failed");
  throw runtime::ApiError(status, message, std::move(parsed));
}

void ApiClient::scheduleUnauthorized() {
  if (unauthorizedRunning_) return;
  unauthorizedRunning_ = true;
  // Posted, so it starts only after the failing call has reported its error.
  asio::post(executor_, [this, handler = onUnauthorized_] {
    asio::co_spawn(executor_, handler(), [this](std::exception_ptr error) {
      unauthorizedRunning_ = false;
      if (!error) return;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        runtime::logLine("net",
                         std::string("signing out after a rejected session failed: ") + e.what());
      } catch (...) {
        runtime::logLine("net", "signing out after a rejected session failed");
      }
    });
  });
}

std::optional<long long> ApiClient::wholeDaysUntil(const std::string& expiresAt) const {
  using namespace std::chrono;
  const auto expiry = parseIsoTimestamp(expiresAt);
  if (!expiry) return std::nullopt;
  const auto now = clock_.now();
  // Local calendar distance: a daylight-saving change in between does not eat a day.
  const auto localGap =
      duration_cast<milliseconds>(*expiry - now) +
      duration_cast<milliseconds>(clock_.utcOffset(*expiry) - clock_.utcOffset(now));
  return localGap.count() / 86'400'000;  // integer division truncates toward zero
}

asio::awaitable<void> ApiClient::refreshTokenIfDue(const CredentialAccess& credentials) {
  try {
    const json record = co_await credentials.read();
    if (!record.is_object()) co_return;
    auto expires = record.find("tokenExpiresAt");
    if (expires == record.end() || !expires->is_string() ||
        expires->get_ref<const std::string&>().empty())
      co_return;
    // An expiry that cannot be read is treated as due: renewing early is harmless.
    const auto days = wholeDaysUntil(expires->get<std::string>());
    if (days && *days > kRenewWithinDays) co_return;

    const json reply = co_await apiPost("/auth/token/refresh", json::object());
    if (!reply.is_object() || !reply.contains("token") || !reply["token"].is_string() ||
        reply["token"].get_ref<const std::string&>().empty() ||
        !reply.contains("token_expires_at") || !reply["token_expires_at"].is_string()) {
      runtime::logLine("sync", "token renewal: the reply has no token");
      co_return;
    }
    json current = co_await credentials.read();
    if (!current.is_object()) co_return;  // signed out meanwhile
    current["token"] = reply["token"];
    current["tokenExpiresAt"] = reply["token_expires_at"];
    co_await credentials.write(current);
    setAuthToken(reply["token"].get<std::string>());
  } catch (const std::exception& e) {
    runtime::logLine("sync", std::string("token renewal failed: ") + e.what());
  }
}

}  // namespace kestrel::net
