#include "core/net/http_transport.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/net/gzip.h"
#include "core/runtime/timers.h"

namespace kestrel::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Replies carry small JSON documents; anything near this is not our server.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// Piece size of a body written with progress: fine enough for a smooth bar.
constexpr std::size_t kUploadPiece = 32 * 1024;
constexpr const char* kTimedOut = "timed out";
constexpr const char* kPastDeadline = "the reply took longer than its deadline";
// Idle connections kept for the next request: the sync run asks one thing at a
// time and the bank download two, so more would only hold a server's workers.
constexpr std::size_t kIdleKept = 2;
// Kept below the common 5 s server keep-alive, so the server rarely closes one
// under a request; when it does, the request goes again on a new connection.
constexpr auto kIdleLimit = std::chrono::seconds(4);

// One connection to the server and the watchdog that closes it when a limit
// passes. Shared with the watchdog's handler, so a late firing never touches
// a finished exchange.
struct Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(asio::any_io_executor executor, ssl::context* tls)
      : resolver(executor), plain(executor), timer(executor) {
    if (tls) secure.emplace(executor, *tls);
  }

  tcp::socket& lowest() { return secure ? secure->next_layer() : plain; }

  void arm(std::chrono::milliseconds limit, const char* reason) {
    const auto generation = ++armed;
    timer.expires_after(limit);
    timer.async_wait([self = shared_from_this(), generation, reason](boost::system::error_code ec) {
      if (ec || generation != self->armed) return;
      self->expire(reason);
    });
  }

  // Ends whatever the exchange waits on; its coroutine then reports `reason`.
  void expire(const char* reason) {
    if (!expired) expired = reason;
    resolver.cancel();
    boost::system::error_code ignored;
    lowest().close(ignored);
  }

  void disarm() {
    ++armed;
    timer.cancel();
  }

  tcp::resolver resolver;
  tcp::socket plain;
  std::optional<ssl::stream<tcp::socket>> secure;
  asio::steady_timer timer;
  std::uint64_t armed = 0;
  const char* expired = nullptr;
  // Set when the last reply allows another request on this connection.
  bool keepAlive = false;
  std::chrono::steady_clock::time_point idleSince;
};

// The server hung up before a single byte of the reply: on a connection that
// sat idle this means it closed it meanwhile, and the request never ran.
bool hungUpBeforeReply(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::connection_aborted || ec == ssl::error::stream_truncated;
}

bool idempotent(http::verb method) {
  return method == http::verb::get || method == http::verb::head || method == http::verb::delete_ ||
         method == http::verb::put;
}

// A request that went out on an idle connection the server had already closed.
struct StaleConnection {};

// The watch over one request's deadline: it ends the exchange in progress when
// the deadline passes, and is stopped as soon as the request is over.
struct Deadline {
  asio::cancellation_signal stop;
  std::shared_ptr<Exchange> current;
  bool passed = false;
  bool over = false;
};

asio::awaitable<void> watchDeadline(std::shared_ptr<Deadline> deadline, runtime::Timers& timers,
                                    std::chrono::milliseconds limit) {
  if (deadline->over) co_return;
  try {
    co_await timers.sleep(limit);
  } catch (const std::exception&) {
    co_return;  // stopped: the request ended in time
  }
  deadline->passed = true;
  if (deadline->current) deadline->current->expire(kPastDeadline);
}

// An idle connection is usable while nothing is waiting to be read on it: a
// closed one reads as the end of the stream, and a server sends nothing unasked.
bool quietAndOpen(Exchange& ex) {
  auto& socket = ex.lowest();
  if (!socket.is_open()) return false;
  char byte;
  const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool isGzip(const http::response_parser<http::string_body>::value_type& reply) {
  const auto encoding = reply[http::field::content_encoding];
  return beast::iequals(encoding, "gzip") || beast::iequals(encoding, "x-gzip");
}

}  // namespace

struct HttpTransport::Impl {
  Impl(asio::any_io_executor ex, BaseUrl base, TransportOptions opts)
      : executor(std::move(ex)), url(std::move(base)), options(std::move(opts)) {
    timers = options.timers ? options.timers : &steadyTimers;
    if (!url.tls) return;
    tls.emplace(ssl::context::tls_client);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls->set_default_verify_paths();
    if (!options.extraCaFile.empty()) tls->load_verify_file(options.extraCaFile);
    tls->set_verify_mode(ssl::verify_peer);
  }

  template <class Stream>
  asio::awaitable<HttpReply> exchange(Stream& stream, Exchange& ex, const HttpRequest& request,
                                      bool reused) {
    http::request<http::string_body> message{http::string_to_verb(request.method), request.target,
                                             11};
    message.set(http::field::host, url.hostHeader);
    message.set(http::field::user_agent, "Kestrel/1.0");
    for (const auto& [name, value] : request.headers) message.set(name, value);
    if (request.body) {
      message.body() = *request.body;
      message.prepare_payload();
    } else if (message.method() != http::verb::get) {
      // Without a length a server would wait for a body until the connection closes.
      message.content_length(0);
    }
    bool replyAfterCut = false;
    if (request.onBodySent && request.body) {
      http::request_serializer<http::string_body> serializer{message};
      serializer.limit(kUploadPiece);
      co_await http::async_write_header(stream, serializer, asio::use_awaitable);
      const std::size_t total = request.body->size();
      std::size_t sent = 0;
      boost::system::error_code cut;
      while (!serializer.is_done() && !cut) {
        sent += co_await http::async_write_some(stream, serializer,
                                                asio::redirect_error(asio::use_awaitable, cut));
        if (!cut) request.onBodySent(std::min(sent, total), total);
      }
      // A server refusing a body too large answers and closes before taking
      // all of it: its reply may still be there to read, and says why.
      if (cut) replyAfterCut = true;
    } else {
      boost::system::error_code unsent;
      co_await http::async_write(stream, message,
                                 asio::redirect_error(asio::use_awaitable, unsent));
      if (unsent) {
        // Refused while the request went out: the server never read it.
        if (reused && !ex.expired && hungUpBeforeReply(unsent)) throw StaleConnection{};
        throw boost::system::system_error(unsent);
      }
    }

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    const std::size_t bodyLimit =
        request.bodyLimit > 0 ? std::min(request.bodyLimit, options.bodyLimit) : options.bodyLimit;
    parser.body_limit(bodyLimit);
    if (replyAfterCut) {
      boost::system::error_code unread;
      co_await http::async_read_header(stream, buffer, parser,
                                       asio::redirect_error(asio::use_awaitable, unread));
      if (unread) throw TransportError("the upload was cut off");
    } else {
      boost::system::error_code unheard;
      co_await http::async_read_header(stream, buffer, parser,
                                       asio::redirect_error(asio::use_awaitable, unheard));
      if (unheard) {
        // The server may have read the request before it hung up: only one that
        // changes nothing when it runs twice goes again.
        if (reused && !ex.expired && hungUpBeforeReply(unheard) && idempotent(message.method()))
          throw StaleConnection{};
        throw boost::system::system_error(unheard);
      }
    }
    // The status is in: from here only a stalled body ends the wait, never a slow one.
    ex.arm(options.bodyStallLimit, "the reply stalled");
    while (!parser.is_done()) {
      co_await http::async_read_some(stream, buffer, parser, asio::use_awaitable);
      ex.arm(options.bodyStallLimit, "the reply stalled");
    }
    ex.disarm();

    auto& reply = parser.get();
    ex.keepAlive = parser.keep_alive() && !replyAfterCut;
    HttpReply out{static_cast<int>(reply.result_int()), std::move(reply.body())};
    if (isGzip(reply) && !out.body.empty()) {
      auto decoded = gunzip(out.body, bodyLimit);
      if (!decoded) throw TransportError("the reply's gzip body is damaged or too large");
      out.body = std::move(*decoded);
    }
    co_return out;
  }

  asio::awaitable<HttpReply> send(const HttpRequest& request) {
    if (!request.deadline) co_return co_await sendOnce(request, nullptr);
    auto deadline = std::make_shared<Deadline>();
    asio::co_spawn(executor, watchDeadline(deadline, *timers, *request.deadline),
                   asio::bind_cancellation_slot(deadline->stop.slot(), asio::detached));
    // Stops the watch however the request ends, so no timer outlives it.
    struct StopWatch {
      Deadline& deadline;
      ~StopWatch() {
        deadline.over = true;
        deadline.current.reset();
        deadline.stop.emit(asio::cancellation_type::terminal);
      }
    } stopWatch{*deadline};
    co_return co_await sendOnce(request, deadline.get());
  }

  asio::awaitable<HttpReply> sendOnce(const HttpRequest& request, Deadline* deadline) {
    // An upload reports its progress from its first byte, so it never risks
    // starting on a connection that turns out closed.
    if (!request.onBodySent) {
      if (auto idle = takeIdle()) {
        std::optional<HttpReply> reply = co_await attempt(idle, request, true, deadline);
        if (reply) co_return std::move(*reply);
        // The server closed one idle connection; the others are as old.
        idleConnections.clear();
      }
    }
    auto fresh = std::make_shared<Exchange>(executor, tls ? &*tls : nullptr);
    std::optional<HttpReply> reply = co_await attempt(fresh, request, false, deadline);
    co_return std::move(*reply);
  }

  // One request on `ex`, connecting first unless it is `reused`. Nothing back
  // only when a reused connection proved closed before the request ran.
  asio::awaitable<std::optional<HttpReply>> attempt(std::shared_ptr<Exchange> ex,
                                                    const HttpRequest& request, bool reused,
                                                    Deadline* deadline) {
    if (deadline) {
      if (deadline->passed) {
        close(*ex);
        throw TransportError(kPastDeadline, true);
      }
      deadline->current = ex;
    }
    ex->arm(request.timeout, kTimedOut);
    try {
      if (!reused) co_await connect(*ex);
      HttpReply reply;
      if (ex->secure)
        reply = co_await exchange(*ex->secure, *ex, request, reused);
      else
        reply = co_await exchange(ex->plain, *ex, request, reused);
      release(std::move(ex));
      co_return reply;
    } catch (const StaleConnection&) {
      close(*ex);
      co_return std::nullopt;
    } catch (const TransportError&) {
      close(*ex);
      if (ex->expired == kPastDeadline) throw TransportError(kPastDeadline, true);
      throw;
    } catch (const std::exception& e) {
      close(*ex);
      if (ex->expired)
        throw TransportError(ex->expired, ex->expired == kTimedOut || ex->expired == kPastDeadline);
      throw TransportError(e.what());
    }
  }

  asio::awaitable<void> connect(Exchange& ex) {
    auto found = co_await ex.resolver.async_resolve(url.host, url.port, asio::use_awaitable);
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : found) {
      // Plain http stays on this machine whatever the name resolves to.
      if (url.tls || entry.endpoint().address().is_loopback())
        endpoints.push_back(entry.endpoint());
    }
    if (endpoints.empty()) throw TransportError("no usable address for the API server");
    co_await asio::async_connect(ex.lowest(), endpoints, asio::use_awaitable);
    // A request goes out in more than one write (head and body, TLS records):
    // without this the later ones wait for the server's delayed acknowledgement.
    ex.lowest().set_option(tcp::no_delay(true));
    if (!ex.secure) co_return;
    auto& stream = *ex.secure;
    boost::system::error_code ipError;
    asio::ip::make_address(url.host, ipError);
    // Server name indication is for names only, never for literal addresses.
    if (ipError && !SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str()))
      throw TransportError("cannot set the TLS server name");
    stream.set_verify_callback(ssl::host_name_verification(url.host));
    co_await stream.async_handshake(ssl::stream_base::client, asio::use_awaitable);
  }

  // The newest idle connection still fit for a request; older ones are closed.
  std::shared_ptr<Exchange> takeIdle() {
    const auto now = std::chrono::steady_clock::now();
    while (!idleConnections.empty()) {
      auto ex = std::move(idleConnections.back());
      idleConnections.pop_back();
      if (now - ex->idleSince < kIdleLimit && quietAndOpen(*ex)) return ex;
      close(*ex);
    }
    return nullptr;
  }

  void release(std::shared_ptr<Exchange> ex) {
    ex->disarm();
    if (!ex->keepAlive || ex->expired) return close(*ex);
    ex->idleSince = std::chrono::steady_clock::now();
    idleConnections.push_back(std::move(ex));
    if (idleConnections.size() > kIdleKept) {
      close(*idleConnections.front());
      idleConnections.erase(idleConnections.begin());
    }
  }

  static void close(Exchange& ex) {
    ex.disarm();
    boost::system::error_code ignored;
    ex.lowest().close(ignored);
  }

  asio::any_io_executor executor;
  BaseUrl url;
  TransportOptions options;
  runtime::SteadyTimers steadyTimers;
  runtime::Timers* timers = nullptr;
  std::optional<ssl::context> tls;
  // Oldest first; only the core's thread touches them.
  std::vector<std::shared_ptr<Exchange>> idleConnections;
};

HttpTransport::HttpTransport(asio::any_io_executor executor, BaseUrl url, TransportOptions options)
    : impl_(std::make_unique<Impl>(std::move(executor), std::move(url), std::move(options))) {}

HttpTransport::~HttpTransport() = default;

asio::awaitable<HttpReply> HttpTransport::send(HttpRequest request) {
  co_return co_await impl_->send(request);
}

}  // namespace kestrel::net
