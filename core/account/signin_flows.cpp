/*
 * Runs the browser sign-in and the life of a session: restoring, signing out, deleting the
 * account. startSignIn opens the start page and waits on the exchange in `pending_`;
 * handleAuthCallback matches a link to it by `state`, trades the code for a reply and wakes the
 * waiter. startSignIn then moves the token into `held_`, which completeSignIn spends. These fields
 * have no lock, so the flows must share one thread, and since other operations can run during a
 * co_await, the order of state changes around it matters.
 */
#include "core/account/signin_flows.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/account/pkce.h"
#include "core/account/secret_vault.h"
#include "core/account/user_store.h"
#include "core/net/base_url.h"
#include "core/net/outbox.h"
#include "core/runtime/args.h"
#include "core/runtime/context.h"
#include "core/runtime/deferred.h"
#include "core/runtime/errors.h"
#include "core/runtime/host_call.h"
#include "core/runtime/log.h"
#include "core/store/database.h"

namespace kestrel::account {

namespace asio = boost::asio;

namespace {

constexpr const char* kFailedMessage = "Google sign-in failed. Please try again.";
constexpr const char* kCallbackScheme = "kestrelapp";
// What a sign-out removes from the device storage; onboarding, the Wi-Fi
// setting and a pending referral code stay.
constexpr const char* kStudentKeys[] = {
    "kestrel.push.sent", "user", "progress", "exam", "sync", "kestrel_token", "kestrel_user"};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Form decoding as the web's URLSearchParams does it ("+" is a space).
std::string queryDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign: "%41" gives 4 * 16 + 1 = 65, the
    // letter A. A broken or cut-off one such as "%zz" or "%4" stays as written.
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() + 0 && net::hexDigitValue(text[i + 1]) >= 0 &&
               net::hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(net::hexDigitValue(text[i + 1]) * 16 +
                                      net::hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct Link {
  std::string scheme;  // lower case
  std::string host;
  std::string path;
  std::map<std::string, std::string> query;  // the first value of each name
};

// Takes a link apart the way a URL parser would for a scheme it does not know;
// nullopt when it is not a URL at all.
std::optional<Link> parseLink(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  // Space and control characters anywhere reject the link. The cast matters where char is signed:
  // bytes from 0x80 up would be negative and be rejected too.
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  Link link;
  link.scheme = lower(text.substr(0, colon));
  std::string rest = text.substr(colon + 1);
  // The fragment is cut first, so a '?' after a '#' does not start a query.
  if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  std::string query;
  if (const auto q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.rfind("//", 0) == 0) {
    const auto slash = rest.find('/', 2);
    link.host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    link.path = slash == std::string::npos ? std::string() : rest.substr(slash);
  } else {
    link.path = rest;
  }
  std::size_t start = 0;
  // The last pair ends at query.size(), which puts `start` one past it and stops the loop. For
  // "a=1&" the second round begins at 4, the size, and skips an empty pair.
  while (start <= query.size() && !query.empty()) {
    const auto end = std::min(query.find('&', start), query.size());
    const std::string_view pair(query.data() + start, end - start);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      std::string name = queryDecode(pair.substr(0, eq));
      std::string value =
          eq == std::string_view::npos ? std::string() : queryDecode(pair.substr(eq + 1));
      // emplace does not overwrite, so for "state=a&state=b" the value stays a.
      link.query.emplace(std::move(name), std::move(value));
    }
    start = end + 1;
  }
  return link;
}

bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Collects the differences of all byte pairs instead of stopping at the first, so for equal
  // lengths the work does not depend on where the texts differ.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Callers take an empty result as "no user". The contains checks come first because operator[] on
// a const json object must not be given an absent key.
std::string accountUserId(const json& response) {
  if (!response.is_object() || !response.contains("account")) return {};
  const json& account = response["account"];
  if (!account.is_object() || !account.contains("user")) return {};
  return runtime::textOr(account["user"], "id");
}

}  // namespace

// The one browser sign-in that waits for its callback.
struct SignInFlows::Pending {
  // Owned jointly by `pending_` and the startSignIn coroutine, so a callback or a cancel can clear
  // `pending_` while the coroutine still waits on the exchange.
  explicit Pending(const asio::any_io_executor& executor) : exchange(executor) {}
  std::string state;
  std::string verifier;
  // The exchange's reply, or why the sign-in ended without one.
  runtime::Deferred<json> exchange;
};

// The credentials of the last exchange, kept here so the token never reaches the page.
struct SignInFlows::Held {
  std::string userId;
  std::string token;
  std::optional<std::string> expiresAt;
};

SignInFlows::SignInFlows(SignInDeps deps)
    : context_(deps.context),
      database_(deps.database),
      api_(deps.api),
      outbox_(deps.outbox),
      user_(deps.user),
      secrets_(deps.secrets),
      webOrigin_(net::webOriginFor(std::move(deps.webOrigin))) {}

SignInFlows::~SignInFlows() = default;

void SignInFlows::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget)
      .op("startSignIn", [this] { return startSignIn(); })
      .op("handleAuthCallback",
          [this](const json& args) { return handleAuthCallback(runtime::textOr(args, "url")); })
      .op("cancelBrowserSignIn", [this] { cancelBrowserSignIn(); })
      .op("completeSignIn",
          [this](const json& args) { return completeSignIn(runtime::fieldOr(args, "response")); })
      .op("restoreSession", [this] { return restoreSession(); })
      .op("signOut",
          [this](const json& args) {
            // Lenient on purpose: a sign-out must happen whatever the page sends.
            return signOut(runtime::flagOr(args, "remote", true),
                           runtime::textField(args, "reason"));
          })
      .op("deleteAccount", [this] { return deleteAccount(); });
}

void SignInFlows::stop() {
  pending_.reset();
}

bool SignInFlows::waiting() const {
  return pending_ != nullptr;
}

void SignInFlows::finish(const std::shared_ptr<Pending>& pending, json response,
                         std::exception_ptr error) {
  if (error) {
    pending->exchange.reject(std::move(error));
  } else {
    pending->exchange.resolve(std::move(response));
  }
}

bool isReferralCode(std::string_view code) {
  if (code.size() < 4 || code.size() > 20) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

asio::awaitable<json> SignInFlows::startSignIn() {
  std::string failure;
  try {
    auto pending = std::make_shared<Pending>(context_.io.get_executor());
    // The verifier stays in the core and only its challenge goes into the URL. The exchange sends
    // the verifier later, which ties the code to this sign-in.
    pending->verifier = makeVerifier();
    pending->state = makeState();
    std::string url = webOrigin_ +
                      "/auth/desktop/start?state=" + net::percentEncode(pending->state) +
                      "&challenge=" + net::percentEncode(challengeFor(pending->verifier));
    // Only a code the sign-in page accepts goes along: it refuses any other,
    // and a stored bad code would spoil every later sign-in.
    if (auto ref = context_.kv.read(kReferralKey); ref && isReferralCode(*ref))
      url += "&ref=" + net::percentEncode(*ref);
    else if (ref)
      context_.kv.remove(kReferralKey);

    // Only one sign-in waits at a time; the one it replaces ends as cancelled.
    if (pending_)
      finish(pending_, nullptr, std::make_exception_ptr(std::runtime_error(kCancelledMessage)));
    // Set before the browser opens, because the callback may arrive while callHost is still
    // waiting for its reply.
    pending_ = pending;

    json openArgs{{"path", url}};
    runtime::Reply opened = co_await runtime::callHost(context_.io, context_.host,
                                                       "plugin:shell|open", std::move(openArgs));
    if (!opened.ok) {
      // Another startSignIn may have put its own Pending here during the await; only this run's
      // may be cleared.
      if (pending_ == pending) pending_.reset();
      throw std::runtime_error(opened.error);
    }
    json response = co_await pending->exchange.wait();
    // The credentials are copied out before the reply is stripped below, and they replace those of
    // an earlier exchange.
    auto held = std::make_unique<Held>();
    held->userId = accountUserId(response);
    held->token = runtime::textOr(response, "token");
    if (response.is_object() && response.contains("token_expires_at") &&
        response["token_expires_at"].is_string())
      held->expiresAt = response["token_expires_at"].get<std::string>();
    held_ = std::move(held);
    if (response.is_object()) {
      response.erase("token");
      response.erase("token_expires_at");
    }
    co_return response;
  } catch (const runtime::ApiError&) {
    // A refusal by the server keeps its type and status; the handlers below would reduce it to
    // text.
    throw;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
  }
  // "User CANCELLED it" contains "cancel" once lowered and becomes the standard message. An
  // exception without text, or one not derived from std::exception, leaves `failure` empty and
  // gets the general one.
  if (lower(failure).find("cancel") != std::string::npos) failure = kCancelledMessage;
  if (failure.empty()) failure = kFailedMessage;
  throw std::runtime_error(failure);
}

// False means the link is not this sign-in's callback, and then nothing has changed: `pending_` is
// touched only after scheme, place and state all match. True means the link was consumed, even if
// the sign-in failed.
asio::awaitable<bool> SignInFlows::handleAuthCallback(std::string url) {
  const auto link = parseLink(url);
  if (!link || link->scheme != kCallbackScheme) co_return false;
  if (link->host != "auth" && link->path.find("auth") == std::string::npos) co_return false;
  if (!pending_) co_return false;

  const auto state = link->query.find("state");
  if (state == link->query.end() || !sameSecret(state->second, pending_->state)) co_return false;

  // Taken out before the exchange is awaited, so the same link arriving twice is refused the
  // second time, and a cancel during the exchange finds nothing to end.
  auto pending = std::move(pending_);
  pending_.reset();
  const auto code = link->query.find("code");
  const auto error = link->query.find("error");
  // An `error` parameter wins over a code. With an empty error, or with neither parameter, the
  // sign-in ends as cancelled.
  if (error != link->query.end() || code == link->query.end()) {
    const std::string text =
        error != link->query.end() && !error->second.empty() ? error->second : kCancelledMessage;
    finish(pending, nullptr, std::make_exception_ptr(std::runtime_error(text)));
    co_return true;
  }

  json reply;
  std::exception_ptr failure;
  try {
    net::RequestOptions options;
    options.auth = false;
    json body{{"code", code->second}, {"verifier", pending->verifier}};
    reply = co_await api_.apiPost("/auth/desktop/exchange", std::move(body), options);
  } catch (...) {
    // Kept for the waiting startSignIn, which rethrows it; this operation itself still answers
    // true.
    failure = std::current_exception();
  }
  finish(pending, std::move(reply), failure);
  co_return true;
}

void SignInFlows::cancelBrowserSignIn() {
  if (!pending_) return;
  auto pending = std::move(pending_);
  pending_.reset();
  finish(pending, nullptr, std::make_exception_ptr(std::runtime_error(kCancelledMessage)));
}

asio::awaitable<json> SignInFlows::completeSignIn(json response) {
  // Only the token of the core's own exchange signs in: one the page hands in
  // (it never holds the real one) would let a script plant a credential.
  const std::string userId = accountUserId(response);
  Session session{userId, std::string(), std::nullopt};
  // A response that names another user leaves the token empty and fails just below, with `held_`
  // kept.
  if (held_ && !userId.empty() && held_->userId == userId) {
    session.token = held_->token;
    session.tokenExpiresAt = held_->expiresAt;
  }
  if (userId.empty() || session.token.empty()) throw std::runtime_error(kIncompleteMessage);

  // The step that waits on the host comes first: if it throws, `held_` is still there and neither
  // the API token nor the database has changed, so completing can be tried again.
  co_await secrets_.writeSession(session);
  held_.reset();
  api_.setAuthToken(session.token);
  // Opened before setAccount, which saves the account in this database, where restoreSession later
  // reads it.
  database_.open(userId);
  const json& account = response["account"];
  user_.setAccount(account);
  user_.setStatus(UserStatus::Ready);
  context_.kv.remove(kReferralKey);
  const bool isNew = response.contains("is_new") && response["is_new"].is_boolean() &&
                     response["is_new"].get<bool>();
  co_return json{{"isNew", isNew}, {"account", account}};
}

asio::awaitable<bool> SignInFlows::restoreSession() {
  const std::optional<Session> session = co_await secrets_.readSession();
  if (!session || session->userId.empty() || session->token.empty()) {
    user_.reset();
    co_return false;
  }
  // Carries the text out of the handler, since co_await is not allowed inside a catch block.
  std::string failure;
  try {
    api_.setAuthToken(session->token);
    database_.open(session->userId);
    const json cached = database_.getMeta("account");
    if (!cached.is_object()) throw std::runtime_error("No cached account");
    user_.setAccount(cached, /*persist=*/false);
    user_.setStatus(UserStatus::Ready);
    co_return true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  runtime::logLine("session", "could not restore, signing out: " + failure);
  // Undoes the token and database set above. With the token in place this run counts as having a
  // session, so the page gets the signed-out event with a null reason.
  co_await signOut(/*remote=*/false);
  co_return false;
}

asio::awaitable<void> SignInFlows::signOut(bool remote, std::optional<std::string> reason) {
  if (remote) {
    // Last chance for queued work to reach the server under this session.
    try {
      net::Outbox::DrainOptions options;
      // Sends items that are not due yet as well. The drain has to run while the token is still
      // set.
      options.force = true;
      co_await outbox_.drain(std::move(options));
    } catch (const std::exception& e) {
      runtime::logLine("auth", std::string("final outbox delivery failed: ") + e.what());
    }
    try {
      net::RequestOptions options;
      options.timeout = std::chrono::milliseconds(5000);
      co_await api_.apiPost("/auth/logout", json::object(), options);
    } catch (const std::exception&) {
      // The server forgets the token on its own; the local sign-out goes on.
    }
  }

  // Only the run that finds a session to clear moves the page; an overlapping
  // run (several 401 replies at once) repeats the steps harmlessly.
  const bool hadSession = !api_.getAuthToken().empty() || database_.isOpen();
  // No co_await stands between the check above and these two calls, so an overlapping run sees an
  // empty token and a closed database and sends no event.
  api_.setAuthToken(std::string());
  database_.close();
  try {
    co_await secrets_.remove(SecretVault::kSessionName);
  } catch (const std::exception& e) {
    if (hadSession)
      runtime::logLine("auth", std::string("could not delete the credential record: ") + e.what());
  }
  user_.reset();
  resetLocalStores();
  if (hadSession)
    context_.host.emit(kSignedOutEvent, json{{"reason", reason ? json(*reason) : json(nullptr)}});
}

void SignInFlows::resetLocalStores() {
  for (const char* key : kStudentKeys) context_.kv.remove(key);
  context_.lifecycle.onSignOut();
}

asio::awaitable<void> SignInFlows::deleteAccount() {
  // Read first, because signOut removes the record that names the user.
  const std::optional<Session> session = co_await secrets_.readSession();
  // If the server refuses, this throws before any local data is touched. The database file is
  // destroyed last, after signOut has closed it.
  co_await api_.apiDelete("/auth/account");
  co_await signOut(/*remote=*/false);
  if (session && !session->userId.empty()) database_.destroy(session->userId);
}

// Both functions capture `this`, so the result must not be used after this object is gone.
net::CredentialAccess SignInFlows::credentials() {
  net::CredentialAccess access;
  access.read = [this]() -> asio::awaitable<json> {
    const std::optional<Session> session = co_await secrets_.readSession();
    if (!session) co_return nullptr;
    co_return json::parse(sessionToText(*session));
  };
  access.write = [this](json record) -> asio::awaitable<void> {
    const std::optional<Session> session = sessionFromText(record.dump());
    if (!session) throw std::runtime_error("The renewed credential record is incomplete");
    // Rewrites the stored record only if one still exists (not signed out meanwhile).
    co_await secrets_.updateSessionToken(session->token, session->tokenExpiresAt);
  };
  return access;
}

}  // namespace kestrel::account
