#include "core/app/core.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/app/composition_root.h"
#include "core/net/network_store.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/context.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/private_files.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"

namespace kestrel::app {

using namespace kestrel::runtime;

namespace asio = boost::asio;

namespace {

// Guarantees `done` runs exactly once: a command dropped unrun at shutdown
// still gets an answer, so no caller waits forever.
class OnceReply {
 public:
  explicit OnceReply(ReplyFn done) : done_(std::move(done)) {}
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;
  ~OnceReply() {
    if (done_)
      call(Reply{false, nullptr,
                 encodeError(std::make_exception_ptr(std::runtime_error("The core has stopped")))});
  }

  void operator()(Reply reply) {
    if (done_) call(std::move(reply));
  }

 private:
  void call(Reply reply) {
    auto done = std::move(done_);
    done_ = nullptr;
    try {
      done(std::move(reply));
    } catch (const std::exception& e) {
      logLine("core", std::string("reply handler failed: ") + e.what());
    } catch (...) {
      logLine("core", "reply handler failed");
    }
  }

  ReplyFn done_;
};

}  // namespace

struct Core::Impl {
  Impl(CoreOptions opts, HostServices& hostServices)
      : options(std::move(opts)),
        host(hostServices),
        io(std::make_unique<asio::io_context>(1)),
        work(asio::make_work_guard(*io)),
        notifier(
            io->get_executor(), commands,
            [this](const std::string& event, const json& payload) { host.emit(event, payload); }),
        kv(options.dataDir),
        context{*io, clock, timers, commands, notifier, kv, lifecycle, host, options.dataDir},
        modules(context) {
    if (options.addOperations) options.addOperations(modules, commands);
  }

  ~Impl() {
    shutdown();
    work.reset();
    // Coroutines still suspended in the loop are destroyed here, while the
    // stores they point into are still alive.
    io.reset();
  }

  void run() {
    for (;;) {
      try {
        io->run();
        return;
      } catch (const std::exception& e) {
        logLine("core", std::string("uncaught error in the core loop: ") + e.what());
      } catch (...) {
        logLine("core", "uncaught error in the core loop");
      }
    }
  }

  void shutdown() {
    std::lock_guard lock(threadMutex);
    stopped = true;
    if (!thread.joinable()) return;
    asio::post(*io, [this] {
      lifecycle.onStop();
      io->stop();
    });
    work.reset();
    thread.join();
  }

  CoreOptions options;
  HostServices& host;
  std::unique_ptr<asio::io_context> io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  SystemClock clock;
  SteadyTimers timers;
  CommandTable commands;
  StateNotifier notifier;
  DeviceKv kv;
  Lifecycle lifecycle;
  Context context;
  CompositionRoot modules;

  std::mutex threadMutex;
  std::thread thread;
  std::atomic<bool> stopped{false};
};

Core::Core(CoreOptions options, HostServices& host)
    : impl_(std::make_unique<Impl>(std::move(options), host)) {}

Core::~Core() = default;

void Core::start() {
  std::lock_guard lock(impl_->threadMutex);
  if (impl_->thread.joinable() || impl_->stopped) return;
  // Earlier builds left the folders and files as the umask made them.
  const std::filesystem::path data = impl_->options.dataDir;
  tightenPrivateDir(data);
  tightenPrivateDir(data / kDatabaseFolder);
  logLine("boot", "core started");
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

void Core::stop() {
  impl_->shutdown();
}

void Core::invoke(const std::string& cmd, const json& args, ReplyFn done) {
  auto reply = std::make_shared<OnceReply>(std::move(done));
  if (impl_->stopped) return;  // `reply` answers "The core has stopped" as it goes
  asio::post(*impl_->io, [impl = impl_.get(), cmd, args, reply]() mutable {
    asio::co_spawn(*impl->io, impl->commands.run(std::move(cmd), std::move(args)),
                   [reply](std::exception_ptr error, json value) {
                     if (error) {
                       (*reply)(Reply{false, nullptr, encodeError(error)});
                     } else {
                       (*reply)(Reply{true, std::move(value), {}});
                     }
                   });
  });
}

void Core::windowHidden() {
  if (impl_->stopped) return;
  asio::post(*impl_->io, [impl = impl_.get()] { impl->lifecycle.onWindowHidden(); });
}

void Core::setNetworkOnline(bool online) {
  if (impl_->stopped) return;
  asio::post(*impl_->io,
             [impl = impl_.get(), online] { impl->modules.network().platformChanged(online); });
}

}  // namespace kestrel::app
