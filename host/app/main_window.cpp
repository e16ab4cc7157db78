#include "host/app/main_window.h"

#include <iostream>
#include <stdexcept>

#include "host/app/scheme_handler.h"
#include "host/common/app_config.h"
#include "host/common/asset_server.h"

namespace kestrel::host {

namespace {

constexpr std::string_view kIconAsset = "/icons/icon-192.png";

// Keyboard and wheel zoom are not part of this app: any zoom change snaps back.
void keepZoomFixed(GObject* view, GParamSpec*, gpointer) {
  auto* web = WEBKIT_WEB_VIEW(view);
  if (webkit_web_view_get_zoom_level(web) != 1.0) webkit_web_view_set_zoom_level(web, 1.0);
}

WebKitWebView* answerDriver(WebKitAutomationSession*, gpointer self) {
  return static_cast<MainWindow*>(self)->view();
}

}  // namespace

MainWindow::MainWindow(const AssetTable& assets, const WindowOptions& options) {
  const std::string data = options.webViewDataDir;
  const std::string cache = data + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (!context_) throw std::runtime_error("cannot create the web view's context");
  registerAssetScheme(context_, assets);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&MainWindow::onAutomationStarted),
                     this);
  }

  content_ = webkit_user_content_manager_new();
  auto* view =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                   "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr);
  if (!view) throw std::runtime_error("cannot create the web view");
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
  g_signal_connect(view_, "notify::zoom-level", G_CALLBACK(&keepZoomFixed), nullptr);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) throw std::runtime_error("cannot create the window");
  g_object_ref_sink(window_);
  auto* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  GdkGeometry limits{};
  limits.min_width = config::kWindowMinWidth;
  limits.min_height = config::kWindowMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_role(window, std::string(config::kWindowLabel).c_str());
  setIcon(assets);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "window-state-event", G_CALLBACK(&MainWindow::onStateChanged), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::onDestroyed), this);
  // A page (or the driver) closing the view closes the window, as the user would.
  g_signal_connect(view_, "close", G_CALLBACK(&MainWindow::onViewClosed), this);
}

void MainWindow::onViewClosed(WebKitWebView*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->window_) gtk_widget_destroy(window->window_);
}

MainWindow::~MainWindow() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  if (context_) g_signal_handlers_disconnect_by_data(context_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void MainWindow::setIcon(const AssetTable& assets) {
  const AssetEntry* entry = findAsset(assets, kIconAsset);
  if (!entry) return;
  try {
    const std::string png = decompressAsset(*entry);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader))
        gtk_window_set_icon(GTK_WINDOW(window_), icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  } catch (const std::exception& e) {
    std::cerr << "[window] no icon: " << e.what() << "\n";
  }
}

void MainWindow::show() {
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::load(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
}

void MainWindow::bringToFront() {
  if (!window_ || !gtk_widget_get_realized(window_)) return;
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

gboolean MainWindow::onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  constexpr auto hidden =
      static_cast<GdkWindowState>(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN);
  auto* window = static_cast<MainWindow*>(self);
  if ((event->changed_mask & hidden) && (event->new_window_state & hidden) && window->onHidden) {
    window->onHidden();
  }
  return FALSE;
}

void MainWindow::onDestroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  g_clear_object(&window->window_);
  if (window->onClosed) window->onClosed();
}

void MainWindow::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::kProductName).c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&answerDriver), self);
}

}  // namespace kestrel::host
