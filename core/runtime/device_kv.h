// The device-wide key-value storage (the "kestrel.*" markers and settings),
// kept in device.db in the data folder. Its failures are logged and ignored:
// a marker that cannot be read counts as absent.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace kestrel::runtime {

class CommandTable;

class DeviceKv {
 public:
  explicit DeviceKv(std::string dataDir);
  ~DeviceKv();
  DeviceKv(const DeviceKv&) = delete;
  DeviceKv& operator=(const DeviceKv&) = delete;

  std::optional<std::string> read(const std::string& key);
  void write(const std::string& key, const std::string& value);
  void remove(const std::string& key);
  // Every key that starts with `prefix` (the prefix is text, never a pattern).
  void removePrefixed(const std::string& prefix);

  // Target "kv": read {key} -> text or null, write {key, value} -> null, remove {key} -> null.
  void registerOperations(CommandTable& table);

 private:
  // Opens the file on first use; a failed open is retried on the next call.
  SQLite::Database* database();

  std::string dataDir_;
  std::unique_ptr<SQLite::Database> db_;
};

}  // namespace kestrel::runtime
