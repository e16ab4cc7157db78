// Baseline for the start-up benchmark: the least a WebKitGTK window needs to
// show the same built interface. It reads the built files from disk as they
// are asked for and prints the wall-clock time (microseconds since the epoch)
// once the page has loaded. The files are served under a scheme of its own
// rather than file: because the build refers to its assets by absolute path
// ("/assets/..."), which under file: would point at the file system's root.
//
//   kestrel-bench-minimal-window [--automation] [--user-script FILE] [interface folder]
//
// With --automation it accepts a WebKitWebDriver session, so both programs can
// be measured through the same driver. --user-script runs FILE before any page
// script, as the real host injects its bridge: a benchmark can put a stand-in
// bridge with fixed answers there.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kScheme = "bench";

std::string mediaType(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".css", "text/css"},
      {".png", "image/png"},  {".json", "application/json"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"}, {".svg", "image/svg+xml"},     {".wasm", "application/wasm"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (path.ends_with(ext)) return std::string(type);
  }
  return "application/octet-stream";
}

// Unknown paths get the entry page, as the real host does, so the router's
// addresses load; paths that climb out of the folder are refused.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* folder = static_cast<const std::string*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.find("..") != std::string::npos) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string file = *folder + path;
  if (path.empty() || path == "/" || !g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    path = "/index.html";
    file = *folder + path;
  }
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream =
      g_memory_input_stream_new_from_data(contents, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                   mediaType(path).c_str());
  g_object_unref(stream);
}

struct App {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("loaded %lld\n", static_cast<long long>(g_get_real_time()));
  std::fflush(stdout);
}

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "kestrel-bench-minimal-window");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  std::string folder = KESTREL_UI_DIST;
  const char* userScript = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else if (std::strcmp(argv[i], "--user-script") == 0 && i + 1 < argc) {
      userScript = argv[++i];
    } else {
      folder = argv[i];
    }
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "minimal window: no display\n");
    return 1;
  }

  App app;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, onSchemeRequest, &folder, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), &app);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (userScript) {
    gchar* source = nullptr;
    GError* error = nullptr;
    if (!g_file_get_contents(userScript, &source, nullptr, &error)) {
      std::fprintf(stderr, "minimal window: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
  }
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content,
                                          "is-controlled-by-automation", automation, nullptr));

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(app.window), "Minimal");
  gtk_window_set_default_size(GTK_WINDOW(app.window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(app.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  g_signal_connect_swapped(app.view, "close", G_CALLBACK(gtk_widget_destroy), app.window);

  if (!g_file_test((folder + "/index.html").c_str(), G_FILE_TEST_IS_REGULAR)) {
    std::fprintf(stderr, "minimal window: no index.html in %s\n", folder.c_str());
    return 1;
  }
  webkit_web_view_load_uri(app.view, "bench://app/");
  gtk_widget_show_all(app.window);
  gtk_main();
  return 0;
}
