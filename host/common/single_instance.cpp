/*
 * Uses ownership of a bus name to decide whether this process is the first instance, and passes a
 * later launch's arguments to the owner. claim() connects, registers the object, then asks for the
 * name; when another connection holds it, forward() calls the owner's method. On the owner's side
 * onMethodCall checks the sender's user, unpacks the arguments, answers, and runs the callback.
 * The connection and registration id are kept for the destructor to release.
 */
#include "host/common/single_instance.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "host/common/app_config.h"

namespace kestrel::host {

namespace {

// RequestName flag and answers of the bus daemon.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// Applies to each blocking bus call separately: 10000 ms is ten seconds.
constexpr int kCallTimeoutMs = 10000;

// GDBus compares incoming arguments with this signature before onMethodCall runs, so the types
// here, in argvVariant and in the unpacking of onMethodCall must change together.
std::string introspectionXml() {
  return "<node><interface name='" + std::string(config::kBusInterface) + "'><method name='" +
         std::string(config::kBusMethod) +
         "'><arg type='as' name='argv' direction='in'/>"
         "<arg type='s' name='cwd' direction='in'/></method></interface></node>";
}

std::string text(std::string_view v) {
  return std::string(v);
}

// Takes over the error and frees it; the caller's pointer must not be used afterwards. A null
// error is logged as "unknown".
void logError(const char* what, GError* error) {
  std::cerr << "[single-instance] " << what << ": " << (error ? error->message : "unknown") << "\n";
  g_clear_error(&error);
}

// The result is a floating reference, which the bus call that receives it consumes; the caller
// does not unref it.
GVariant* argvVariant(const std::vector<std::string>& argv, const std::string& cwd) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& a : argv) g_variant_builder_add(&builder, "s", a.c_str());
  return g_variant_new("(ass)", &builder, cwd.c_str());
}

}  // namespace

SingleInstance::SingleInstance(Callback onLaunch) : onLaunch_(std::move(onLaunch)) {}

SingleInstance::~SingleInstance() {
  // The object was registered with `this` as its user data, so it must be unregistered before this
  // instance is gone. The id is 0 after a second launch, which has already done so.
  if (connection_ && registration_) g_dbus_connection_unregister_object(connection_, registration_);
  if (connection_) g_object_unref(connection_);
}

SingleInstance::Outcome SingleInstance::claim(const std::vector<std::string>& argv,
                                              const std::string& cwd, GDBusConnection* connection) {
  GError* error = nullptr;
  if (connection) {
    // Takes a reference of its own, so the destructor's unref is right for a passed connection as
    // well as for the session bus.
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  } else {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) {
      logError("no session bus, running without the single-instance guard", error);
      return Outcome::NoBus;
    }
    // Losing the bus later must not end the app.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  }

  // Serve the method before owning the name, so no call can arrive unanswered.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspectionXml().c_str(), nullptr);
  static const GDBusInterfaceVTable vtable{&SingleInstance::onMethodCall, nullptr, nullptr, {}};
  // GDBus delivers calls in the main context that is thread-default at registration, so that
  // context has to be running for later launches to be answered.
  registration_ =
      g_dbus_connection_register_object(connection_, text(config::kBusObjectPath).c_str(),
                                        node->interfaces[0], &vtable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (!registration_) {
    logError("cannot serve the single-instance object", error);
    return Outcome::NoBus;
  }

  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", text(config::kBusName).c_str(), kDoNotQueue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    logError("cannot claim the single-instance name", error);
    // The registration stays in place on this path until the destructor removes it.
    return Outcome::NoBus;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // With the do-not-queue flag the bus answers at once instead of putting us in line. Answers 1
  // and 4 both mean this connection holds the name; any other leads to the forwarding below.
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) return Outcome::Primary;

  g_dbus_connection_unregister_object(connection_, registration_);
  registration_ = 0;
  forward(argv, cwd);
  return Outcome::SecondLaunch;
}

bool SingleInstance::forward(const std::vector<std::string>& argv, const std::string& cwd) const {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, text(config::kBusName).c_str(), text(config::kBusObjectPath).c_str(),
      text(config::kBusInterface).c_str(), text(config::kBusMethod).c_str(), argvVariant(argv, cwd),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    logError("cannot reach the running instance", error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// The session bus is normally private to the user, but a bus with a looser
// policy must still not let another account push links into this window.
bool SingleInstance::senderIsOurUser(const gchar* sender) const {
  if (!sender) return false;  // peer-to-peer connections carry no sender
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    logError("cannot check the caller", error);
    return false;
  }
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  g_variant_unref(reply);
  return uid == getuid();
}

void SingleInstance::onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar* methodName, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (std::string_view(methodName) != config::kBusMethod) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no such method");
    return;
  }
  if (!instance->senderIsOurUser(sender)) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                          "only the same user may hand over a launch");
    return;
  }
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  // "&s" borrows the string from `parameters` instead of copying it; only the iterator has to be
  // freed.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> argv;
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) argv.emplace_back(arg);
  g_variant_iter_free(iter);
  // Copied before the answer, because returning a value gives up the invocation, which holds the
  // parameters that cwd points into.
  const std::string dir = cwd;
  // Answer first: the other process only waits to exit.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // An empty callback is allowed: the launch is then answered and dropped.
  if (instance->onLaunch_) instance->onLaunch_(argv, dir);
}

}  // namespace kestrel::host
