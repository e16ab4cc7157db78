#include "host/app/scheme_handler.h"

#include <libsoup/soup.h>

#include <iostream>
#include <string>

#include "host/common/app_config.h"
#include "host/common/asset_server.h"

namespace kestrel::host {

namespace {

constexpr std::string_view kAppHost = "app";

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  // Parse the address ourselves so the path reaches the serving rule still
  // percent-encoded, exactly once decoded there.
  GUri* uri =
      g_uri_parse(webkit_uri_scheme_request_get_uri(request),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                         G_URI_FLAGS_ENCODED_FRAGMENT),
                  nullptr);
  if (uri) {
    const char* host = g_uri_get_host(uri);
    if (!host || std::string_view(host) != kAppHost) {
      g_uri_unref(uri);
      return fail(request, G_IO_ERROR_NOT_FOUND, "unknown host");
    }
  }
  const std::string path = uri ? g_uri_get_path(uri) : "/";
  if (uri) g_uri_unref(uri);

  try {
    auto served = serveAsset(assets, path);
    if (!served) return fail(request, G_IO_ERROR_NOT_FOUND, "not found");
    const auto size = static_cast<gint64>(served->body.size());
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->mediaType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->mediaType.c_str());
    if (!served->contentSecurityPolicy.empty()) {
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  served->contentSecurityPolicy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  } catch (const std::exception& e) {
    std::cerr << "[assets] " << e.what() << "\n";
    fail(request, G_IO_ERROR_FAILED, "cannot serve this file");
  }
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(config::kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve,
                                         const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kestrel::host
