// One instance per desktop login: the first launch owns a name on the session
// bus; a later launch hands its command line to the owner and exits.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrel::host {

class SingleInstance {
 public:
  // Runs on the thread that called claim() (the main thread), once per later launch.
  using Callback =
      std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

  enum class Outcome {
    Primary,       // this process owns the name and serves later launches
    SecondLaunch,  // another instance owns it and got our command line: exit 0
    NoBus,         // no session bus: run on as a lone process
  };

  explicit SingleInstance(Callback onLaunch);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // `connection` is the bus to use; nullptr means the session bus.
  Outcome claim(const std::vector<std::string>& argv, const std::string& cwd,
                GDBusConnection* connection = nullptr);

 private:
  static void onMethodCall(GDBusConnection* connection, const gchar* sender,
                           const gchar* objectPath, const gchar* interfaceName,
                           const gchar* methodName, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  bool senderIsOurUser(const gchar* sender) const;
  bool forward(const std::vector<std::string>& argv, const std::string& cwd) const;

  Callback onLaunch_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

}  // namespace kestrel::host
