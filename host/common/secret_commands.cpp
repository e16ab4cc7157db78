#include "host/common/secret_commands.h"

// For secret_service_get_session_dbus_path, stable in practice since 0.16.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

namespace kestrel::host {
namespace {

constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxValueBytes = 8192;
constexpr std::string_view kNamePrefix = "kestrel.";

// The searched attributes and their values bind: later builds must find the
// items earlier builds stored.
constexpr const char* kService = "ng.kestrelapp.app";
constexpr const char* kTarget = "default";
// Marks the items this program wrote; never searched on.
constexpr const char* kApplication = "ng.kestrelapp.desktop.libsecret";
constexpr const char* kContentType = "text/plain";
constexpr std::string_view kEncryptedAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

constexpr std::string_view kLocked = "Secret Service: object locked";
constexpr std::string_view kDismissed = "Secret Service: unlock prompt was dismissed";
constexpr std::string_view kNoResult = "Secret Service: no result found";
constexpr std::string_view kNoProvider = "No DBus session or Secret Service provider found";

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;
using Attributes = std::unique_ptr<GHashTable, TableUnref>;

[[noreturn]] void accessFailure(std::string_view detail) {
  throw SecretError("Couldn't access platform secure storage: " + std::string(detail));
}

[[noreturn]] void platformFailure(std::string_view detail) {
  throw SecretError("Platform secure storage failure: " + std::string(detail));
}

bool isMissingProvider(const GError* error, bool connecting) {
  // While connecting, an I/O error means there is no session bus to reach.
  if (connecting && error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      return true;
    default:
      return false;
  }
}

// Turns a libsecret or bus error into the command's failure text.
[[noreturn]] void fail(GError* raw, bool connecting = false) {
  if (raw == nullptr) platformFailure("unknown error");
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (g_error_matches(raw, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) accessFailure(kLocked);
  if (g_error_matches(raw, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
      g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
    accessFailure(kNoResult);
  }
  if (isMissingProvider(raw, connecting)) platformFailure(kNoProvider);
  // Remote errors lead with the bus error name; the message alone reads better.
  g_dbus_error_strip_remote_error(raw);
  platformFailure(raw->message);
}

// Whether `text` holds a control character: C0 (NUL among them), DEL, or C1
// (U+0080 to U+009F, "\xc2\x80" to "\xc2\x9f" in UTF-8).
bool hasControl(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xa0)
      return true;
  }
  return false;
}

// libsecret takes the name as a C string and the bus carries it as UTF-8 text,
// so a name with a NUL would reach the keyring cut short and name another item.
void checkName(const std::string& name) {
  if (name.size() > kMaxNameBytes || !name.starts_with(kNamePrefix) || hasControl(name) ||
      !g_utf8_validate_len(name.data(), name.size(), nullptr)) {
    throw SecretError("invalid secret name");
  }
}

bool isUtf8(std::string_view bytes) {
  // g_utf8_validate_len refuses NUL bytes, which are valid UTF-8: check between them.
  for (;;) {
    const auto nul = bytes.find('\0');
    const auto piece = bytes.substr(0, nul);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    bytes.remove_prefix(nul + 1);
  }
}

Attributes attributes(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  // Keys and values stay owned by the caller for the table's short life.
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [key, value] : pairs) {
    g_hash_table_insert(table.get(), const_cast<char*>(key), const_cast<char*>(value));
  }
  return table;
}

// A service session for one call. Closing it when the call ends keeps the
// service from holding one session per call for as long as the app runs.
class Session {
 public:
  explicit Session(SecretService* service) : service_(service) {}
  ~Session() {
    const gchar* path = secret_service_get_session_dbus_path(service_.get());
    if (path == nullptr) return;
    auto* proxy = G_DBUS_PROXY(service_.get());
    const gchar* owner = g_dbus_proxy_get_name(proxy);
    GVariant* closed = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), owner ? owner : "org.freedesktop.secrets", path,
        "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCloseTimeoutMs, nullptr, nullptr);
    if (closed != nullptr) g_variant_unref(closed);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SecretService* get() const { return service_.get(); }

 private:
  static constexpr int kCloseTimeoutMs = 5000;
  Owned<SecretService> service_;
};

// A new service session for this call only, encrypted: secrets must never
// cross the bus in plain text, so a plain session is refused before anything
// is read or written.
std::unique_ptr<Session> openService() {
  GError* error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) fail(error, /*connecting=*/true);
  auto session = std::make_unique<Session>(service);
  const gchar* algorithm = secret_service_get_session_algorithms(service);
  if (algorithm == nullptr || std::string_view(algorithm) != kEncryptedAlgorithm) {
    platformFailure("the Secret Service offers no encrypted session");
  }
  return session;
}

ObjectList search(SecretService* service, GHashTable* query) {
  GError* error = nullptr;
  // Locked and unlocked items alike; nothing is unlocked or loaded here.
  GList* found =
      secret_service_search_sync(service, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
  if (error != nullptr) fail(error);
  return ObjectList(found);
}

// The one item stored under `name`, or null. Items of earlier editions carry no
// `target`, so a miss is searched again without it.
Owned<SecretItem> findItem(SecretService* service, const std::string& name) {
  auto query = attributes({{"service", kService}, {"username", name.c_str()}, {"target", kTarget}});
  ObjectList found = search(service, query.get());
  if (!found) {
    auto legacy = attributes({{"service", kService}, {"username", name.c_str()}});
    found = search(service, legacy.get());
  }
  const guint count = g_list_length(found.get());
  if (count == 0) return nullptr;
  if (count > 1) {
    std::string items;
    for (GList* at = found.get(); at != nullptr; at = at->next) {
      if (!items.empty()) items += ", ";
      items += g_dbus_proxy_get_object_path(G_DBUS_PROXY(at->data));
    }
    throw SecretError("Entry is matched by " + std::to_string(count) + " credentials: " + items);
  }
  return Owned<SecretItem>(SECRET_ITEM(g_object_ref(found->data)));
}

// Unlocks an item or collection; the service may show the desktop's prompt,
// and this waits for the user's answer.
void unlock(SecretService* service, gpointer object) {
  GList objects{object, nullptr, nullptr};
  GList* unlocked = nullptr;
  GError* error = nullptr;
  const gint count = secret_service_unlock_sync(service, &objects, nullptr, &unlocked, &error);
  ObjectList owned(unlocked);
  if (error != nullptr) fail(error);
  if (count == 0) accessFailure(kDismissed);
}

void unlockIfLocked(SecretService* service, SecretItem* item) {
  if (secret_item_get_locked(item)) unlock(service, item);
}

std::string label(const std::string& name) {
  return name + "@" + kService + ":" + kTarget + " (kestrel libsecret " +
         std::to_string(SECRET_MAJOR_VERSION) + "." + std::to_string(SECRET_MINOR_VERSION) + "." +
         std::to_string(SECRET_MICRO_VERSION) + ")";
}

void create(SecretService* service, const std::string& name, SecretValue* secret) {
  GError* error = nullptr;
  Owned<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  if (error != nullptr) fail(error);
  if (!collection) accessFailure(kNoResult);
  if (secret_collection_get_locked(collection.get())) unlock(service, collection.get());

  auto itemAttributes = attributes({{"service", kService},
                                    {"username", name.c_str()},
                                    {"target", kTarget},
                                    {"application", kApplication}});
  Owned<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, itemAttributes.get(),
                                                 label(name).c_str(), secret,
                                                 SECRET_ITEM_CREATE_NONE, nullptr, &error));
  if (!item) fail(error);
}

}  // namespace

std::optional<std::string> secretGet(const std::string& name) {
  checkName(name);
  auto session = openService();
  SecretService* service = session->get();
  auto item = findItem(service, name);
  if (!item) return std::nullopt;
  unlockIfLocked(service, item.get());

  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item.get(), nullptr, &error)) fail(error);
  std::unique_ptr<SecretValue, ValueUnref> secret(secret_item_get_secret(item.get()));
  if (!secret) accessFailure(kNoResult);
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret.get(), &length);
  std::string value(bytes, length);
  if (!isUtf8(value)) throw SecretError("Data is not UTF-8 encoded");
  return value;
}

void secretSet(const std::string& name, const std::string& value) {
  if (value.size() > kMaxValueBytes) throw SecretError("secret too large");
  checkName(name);
  auto session = openService();
  SecretService* service = session->get();
  std::unique_ptr<SecretValue, ValueUnref> secret(
      secret_value_new(value.data(), static_cast<gssize>(value.size()), kContentType));

  auto item = findItem(service, name);
  if (!item) {
    create(service, name, secret.get());
    return;
  }
  unlockIfLocked(service, item.get());
  GError* error = nullptr;
  if (!secret_item_set_secret_sync(item.get(), secret.get(), nullptr, &error)) fail(error);
}

void secretDelete(const std::string& name) {
  checkName(name);
  auto session = openService();
  SecretService* service = session->get();
  auto item = findItem(service, name);
  if (!item) return;
  unlockIfLocked(service, item.get());
  GError* error = nullptr;
  if (!secret_item_delete_sync(item.get(), nullptr, &error)) fail(error);
}

}  // namespace kestrel::host
