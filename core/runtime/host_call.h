// Awaiting a host command from core code: the host runs it on its main thread
// and the awaiting coroutine resumes on the core thread with the reply.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "core/runtime/host_services.h"

namespace kestrel::runtime {

// Never throws for a failed command: the failure comes back as a Reply.
boost::asio::awaitable<Reply> callHost(boost::asio::io_context& io, HostServices& host,
                                       std::string cmd, json args);

}  // namespace kestrel::runtime
