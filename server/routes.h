#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "context.h"

namespace devserver {

// Route families; each registers its paths on the server.
void registerAuthRoutes(httplib::Server& server, Context& ctx);
void registerSignInPages(httplib::Server& server, Context& ctx);
void registerSyncRoutes(httplib::Server& server, Context& ctx);
void registerBankRoutes(httplib::Server& server, Context& ctx);
void registerAppRoutes(httplib::Server& server, Context& ctx);
void registerDevRoutes(httplib::Server& server, Context& ctx);
void registerBattleRoutes(httplib::Server& server, Context& ctx);
void registerStoryRoutes(httplib::Server& server, Context& ctx);
void registerWordRoutes(httplib::Server& server, Context& ctx);
void registerTutorRoutes(httplib::Server& server, Context& ctx);
void registerProgressRoutes(httplib::Server& server, Context& ctx);
void registerWebPages(httplib::Server& server, Context& ctx);
void registerImageRoutes(httplib::Server& server, Context& ctx);

// Every API path starts here; the web pages, the sign-in form, photos and
// images live outside it on the same origin.
constexpr char kApi[] = "/api";

// An API path or path pattern: `rest` after the prefix.
inline std::string apiPath(std::string_view rest) {
  return kApi + std::string(rest);
}

}  // namespace devserver
