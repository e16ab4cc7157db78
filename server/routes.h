#pragma once

#include <httplib.h>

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

constexpr const char* kApi = "/api";

}  // namespace devserver
