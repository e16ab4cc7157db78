#include "dev_server.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "common/connection_threads.h"
#include "common/early_reply.h"
#include "common/http_json.h"
#include "common/in_process_server.h"
#include "common/tls.h"
#include "routes.h"

namespace devserver {
namespace {

std::string defaultMessage(int status) {
  switch (status) {
    case 400:
      return "Bad request.";
    case 401:
      return "Sign in to continue.";
    case 403:
      return "Not allowed.";
    case 404:
      return "Not found.";
    case 405:
      return "Method not allowed.";
    case 413:
      return "The request is too large.";
    case 414:
      return "The address is too long.";
    case 415:
      return "Compressed request bodies are not accepted.";
    case 429:
      return "Too many requests.";
    case 503:
      return "The server is busy. Try again shortly.";
    default:
      return status >= 500 ? "Something went wrong on the server." : "Request failed.";
  }
}

// Sends the start of a reply and then cuts the connection.
void dropMidReply(httplib::Response& res) {
  res.status = 200;
  res.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
    static const std::string kStart = "{\"data\":[{\"id\":\"partial\",";
    sink.write(kStart.data(), kStart.size());
    return false;
  });
}

// A restart may bind the port while the last run's connections linger, and a
// port another server listens on stays taken: cpp-httplib's own default
// (SO_REUSEPORT) would let a second server share it and take some of the
// first one's connections.
void reuseAddress(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::unique_ptr<httplib::Server> makeServer(const Config& config) {
  if (!config.tls) return std::make_unique<InProcessServer>();
  TlsFiles files = ensureCertificate(config.dataDir / "tls");
  auto server = std::make_unique<httplib::SSLServer>(files.cert.c_str(), files.key.c_str());
  if (!server->is_valid()) throw std::runtime_error("cannot load " + files.cert.string());
  return server;
}

// What an injected fault answers instead of the route.
void answerFault(const Fault& fault, httplib::Response& res) {
  if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
  if (fault.drop) {
    dropMidReply(res);
  } else if (fault.body) {
    // A reply that lies: whatever text the test wants the client to read.
    res.status = fault.status > 0 ? fault.status : 200;
    res.set_content(*fault.body, "application/json");
  } else {
    sendError(res, fault.status, defaultMessage(fault.status));
  }
}

}  // namespace

DevServer::DevServer(Config config)
    : ctx_(std::make_unique<Context>(std::move(config))),
      owned_(makeServer(ctx_->config)),
      server_(*owned_) {
  Context& ctx = *ctx_;
  if (!ctx.config.contentDir.empty()) ctx.bank.load(ctx.config.contentDir, warnings_);
  if (ctx.config.synthetic > 0) ctx.bank.addSynthetic(ctx.config.synthetic);

  server_.set_payload_max_length(kMaxBodyBytes);
  // A connection per thread, so clients slow to send their request hold only their own.
  server_.new_task_queue = [] { return new ConnectionThreads(kMaxConnections); };
  // And each request must arrive whole within a deadline, so a client trickling
  // its headers cannot hold its thread for ever (plain HTTP; --tls keeps
  // cpp-httplib's per-read time-out only).
  if (auto* plain = dynamic_cast<InProcessServer*>(owned_.get()))
    plain->setRequestReadLimit(std::chrono::milliseconds(ctx.config.requestReadMs));
  server_.set_read_timeout(10, 0);
  server_.set_write_timeout(10, 0);
  server_.set_keep_alive_max_count(1000);
  // Replies go out in several writes; without this each one waits out the peer's delayed ACK.
  server_.set_tcp_nodelay(true);

  // Replies decided here go through replyEarly so a request's unread body never
  // becomes the next request on a kept-alive connection.
  registerEarlyReplies(server_);
  server_.set_pre_routing_handler([&ctx](const httplib::Request& req, httplib::Response& res) {
    beginRequest();
    // Inflating a request body could outgrow every size limit; the app never compresses them.
    if (req.has_header("Content-Encoding")) {
      return replyEarly(req, res,
                        [](httplib::Response& r) { sendError(r, 415, defaultMessage(415)); });
    }
    if (!ctx.config.devControls || req.path.rfind("/_dev/", 0) == 0)
      return httplib::Server::HandlerResponse::Unhandled;
    auto fault = ctx.faults.take(req.path);
    if (!fault) return httplib::Server::HandlerResponse::Unhandled;
    if (!fault->drop && !fault->body && fault->status <= 0) {
      // A delay alone: the route answers, late.
      if (fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
      return httplib::Server::HandlerResponse::Unhandled;
    }
    return replyEarly(req, res, [fault = *fault](httplib::Response& r) { answerFault(fault, r); });
  });

  server_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, res.status, defaultMessage(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  server_.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          std::cerr << "[devserver] " << req.method << ' ' << req.path << " failed: " << e.what()
                    << '\n';
        } catch (...) {
          std::cerr << "[devserver] " << req.method << ' ' << req.path << " failed\n";
        }
        sendError(res, 500, defaultMessage(500));
      });

  registerSignInPages(server_, ctx);
  registerAccountRoutes(server_, ctx);
  registerSessionRoutes(server_, ctx);
  registerBankRoutes(server_, ctx);
  registerAppRoutes(server_, ctx);
  registerBattleRoutes(server_, ctx);
  registerStoryRoutes(server_, ctx);
  registerWordRoutes(server_, ctx);
  registerTutorRoutes(server_, ctx);
  registerProgressRoutes(server_, ctx);
  registerWebPages(server_, ctx);
  registerImageRoutes(server_, ctx);
  if (ctx.config.devControls) registerDevRoutes(server_, ctx);
}

DevServer::~DevServer() {
  stop();
}

int DevServer::bind() {
  Context& ctx = *ctx_;
  // cpp-httplib listens with a backlog of 5: a burst of connections overflows it
  // and the clients' connects stall for a second or more. Noted here, widened below.
  int listening = -1;
  server_.set_socket_options([&listening](socket_t sock) {
    reuseAddress(sock);
    listening = sock;
  });
  int port = ctx.config.port == 0
                 ? server_.bind_to_any_port(ctx.config.host)
                 : (server_.bind_to_port(ctx.config.host, ctx.config.port) ? ctx.config.port : -1);
  server_.set_socket_options(reuseAddress);
  if (port > 0 && listening >= 0) ::listen(listening, kListenBacklog);
  if (port > 0) {
    std::string host = ctx.config.host.find(':') != std::string::npos ? "[" + ctx.config.host + "]"
                                                                      : ctx.config.host;
    ctx.origin =
        std::string(ctx.config.tls ? "https://" : "http://") + host + ":" + std::to_string(port);
  }
  return port;
}

void DevServer::run() {
  server_.listen_after_bind();
}

void DevServer::start() {
  thread_ = std::thread([this] { run(); });
  // The socket already listens; wait until stop() can reach the accept loop.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string DevServer::dispatch(std::string_view request, std::string peer) {
  auto* plain = dynamic_cast<InProcessServer*>(&server_);
  if (!plain) throw std::logic_error("requests are handed in only to a plain HTTP server");
  return plain->dispatch(request, std::move(peer));
}

void DevServer::stop() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace devserver
