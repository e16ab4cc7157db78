#include "core/runtime/host_call.h"

#include <memory>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kestrel::runtime {

namespace asio = boost::asio;

namespace {

// Hands the reply back to the core thread. If the host drops the request
// without answering, the coroutine still resumes there, with a failure,
// instead of being torn down on the host's thread.
template <typename Handler>
class Resume {
 public:
  Resume(asio::io_context& io, Handler handler)
      : io_(io), handler_(std::make_unique<Handler>(std::move(handler))) {}
  Resume(const Resume&) = delete;
  Resume& operator=(const Resume&) = delete;
  ~Resume() {
    if (handler_) (*this)(Reply{false, nullptr, "The host did not answer"});
  }

  void operator()(Reply reply) {
    if (!handler_) return;
    asio::post(io_, [handler = std::move(handler_), reply = std::move(reply)]() mutable {
      (*handler)(std::move(reply));
    });
  }

 private:
  asio::io_context& io_;
  std::unique_ptr<Handler> handler_;
};

}  // namespace

asio::awaitable<Reply> callHost(asio::io_context& io, HostServices& host, std::string cmd,
                                json args) {
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Reply)>(
      [&io, &host](auto handler, std::string command, json arguments) {
        using Handler = decltype(handler);
        auto resume = std::make_shared<Resume<Handler>>(io, std::move(handler));
        host.runHostCommand(command, arguments,
                            [resume](Reply reply) { (*resume)(std::move(reply)); });
      },
      asio::use_awaitable, std::move(cmd), std::move(args));
}

}  // namespace kestrel::runtime
