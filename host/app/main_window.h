// The one window: GTK window, web view with its own data folder, the asset
// scheme, and (in builds that allow it) WebKitWebDriver control.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "host/common/asset_table.h"

namespace kestrel::host {

struct WindowOptions {
  std::string webViewDataDir;  // the web view's cache, cookies and storage
  bool automation = false;     // answer WebKitWebDriver's sessions with this window
};

class MainWindow {
 public:
  // Throws std::runtime_error when the window or web view cannot be created.
  MainWindow(const AssetTable& assets, const WindowOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  WebKitWebView* view() const { return view_; }
  WebKitUserContentManager* content() const { return content_; }

  void show();
  void load(const std::string& uri);
  // Un-minimises and focuses the window; no-op once it is closed.
  void bringToFront();

  std::function<void()> onHidden;  // minimised or hidden
  std::function<void()> onClosed;  // the window is gone

 private:
  static gboolean onStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void onDestroyed(GtkWidget*, gpointer self);
  static void onViewClosed(WebKitWebView*, gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  void setIcon(const AssetTable& assets);

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace kestrel::host
