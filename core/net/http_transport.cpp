#include "core/net/http_transport.h"

#include <openssl/ssl.h>

#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "core/net/gzip.h"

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

// The sockets of one exchange and the watchdog that closes them when a limit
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
      self->expired = reason;
      self->resolver.cancel();
      boost::system::error_code ignored;
      self->lowest().close(ignored);
    });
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
};

bool isGzip(const http::response_parser<http::string_body>::value_type& reply) {
  const auto encoding = reply[http::field::content_encoding];
  return beast::iequals(encoding, "gzip") || beast::iequals(encoding, "x-gzip");
}

}  // namespace

struct HttpTransport::Impl {
  Impl(asio::any_io_executor ex, BaseUrl base, TransportOptions opts)
      : executor(std::move(ex)), url(std::move(base)), options(std::move(opts)) {
    if (!url.tls) return;
    tls.emplace(ssl::context::tls_client);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls->set_default_verify_paths();
    if (!options.extraCaFile.empty()) tls->load_verify_file(options.extraCaFile);
    tls->set_verify_mode(ssl::verify_peer);
  }

  template <class Stream>
  asio::awaitable<HttpReply> exchange(Stream& stream, Exchange& ex, const HttpRequest& request) {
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
    message.keep_alive(false);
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
      co_await http::async_write(stream, message, asio::use_awaitable);
    }

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(options.bodyLimit);
    if (replyAfterCut) {
      boost::system::error_code unread;
      co_await http::async_read_header(stream, buffer, parser,
                                       asio::redirect_error(asio::use_awaitable, unread));
      if (unread) throw TransportError("the upload was cut off");
    } else {
      co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
    }
    // The status is in: from here only a stalled body ends the wait, never a slow one.
    ex.arm(options.bodyStallLimit, "the reply stalled");
    while (!parser.is_done()) {
      co_await http::async_read_some(stream, buffer, parser, asio::use_awaitable);
      ex.arm(options.bodyStallLimit, "the reply stalled");
    }
    ex.disarm();

    auto& reply = parser.get();
    HttpReply out{static_cast<int>(reply.result_int()), std::move(reply.body())};
    if (isGzip(reply) && !out.body.empty()) {
      auto decoded = gunzip(out.body, options.bodyLimit);
      if (!decoded) throw TransportError("the reply's gzip body is damaged or too large");
      out.body = std::move(*decoded);
    }
    co_return out;
  }

  asio::awaitable<HttpReply> send(const HttpRequest& request) {
    auto ex = std::make_shared<Exchange>(executor, tls ? &*tls : nullptr);
    ex->arm(request.timeout, kTimedOut);
    try {
      auto found = co_await ex->resolver.async_resolve(url.host, url.port, asio::use_awaitable);
      std::vector<tcp::endpoint> endpoints;
      for (const auto& entry : found) {
        // Plain http stays on this machine whatever the name resolves to.
        if (url.tls || entry.endpoint().address().is_loopback())
          endpoints.push_back(entry.endpoint());
      }
      if (endpoints.empty()) throw TransportError("no usable address for the API server");
      co_await asio::async_connect(ex->lowest(), endpoints, asio::use_awaitable);

      HttpReply reply;
      if (ex->secure) {
        auto& stream = *ex->secure;
        boost::system::error_code ipError;
        asio::ip::make_address(url.host, ipError);
        // Server name indication is for names only, never for literal addresses.
        if (ipError && !SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str()))
          throw TransportError("cannot set the TLS server name");
        stream.set_verify_callback(ssl::host_name_verification(url.host));
        co_await stream.async_handshake(ssl::stream_base::client, asio::use_awaitable);
        reply = co_await exchange(stream, *ex, request);
      } else {
        reply = co_await exchange(ex->plain, *ex, request);
      }
      ex->disarm();
      boost::system::error_code ignored;
      ex->lowest().close(ignored);
      co_return reply;
    } catch (const TransportError&) {
      ex->disarm();
      throw;
    } catch (const std::exception& e) {
      ex->disarm();
      if (ex->expired) throw TransportError(ex->expired, ex->expired == kTimedOut);
      throw TransportError(e.what());
    }
  }

  asio::any_io_executor executor;
  BaseUrl url;
  TransportOptions options;
  std::optional<ssl::context> tls;
};

HttpTransport::HttpTransport(asio::any_io_executor executor, BaseUrl url, TransportOptions options)
    : impl_(std::make_unique<Impl>(std::move(executor), std::move(url), std::move(options))) {}

HttpTransport::~HttpTransport() = default;

asio::awaitable<HttpReply> HttpTransport::send(HttpRequest request) {
  co_return co_await impl_->send(request);
}

}  // namespace kestrel::net
