#include "core/runtime/device_kv.h"

#include <filesystem>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/runtime/args.h"
#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/private_files.h"

namespace kestrel::runtime {

DeviceKv::DeviceKv(std::string dataDir) : dataDir_(std::move(dataDir)) {}

DeviceKv::~DeviceKv() = default;

SQLite::Database* DeviceKv::database() {
  if (db_) return db_.get();
  try {
    const std::filesystem::path file = std::filesystem::path(dataDir_) / "device.db";
    makePrivateDir(dataDir_);
    makePrivateFile(file);
    auto db = std::make_unique<SQLite::Database>(file.string(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->setBusyTimeout(2000);
    db->exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    db_ = std::move(db);
  } catch (const std::exception& e) {
    logLine("kv", std::string("cannot open device.db: ") + e.what());
  }
  return db_.get();
}

std::optional<std::string> DeviceKv::read(const std::string& key) {
  try {
    if (auto* db = database()) {
      SQLite::Statement query(*db, "SELECT value FROM kv WHERE key = ?");
      query.bind(1, key);
      if (query.executeStep()) return query.getColumn(0).getString();
    }
  } catch (const std::exception& e) {
    logLine("kv", std::string("read failed: ") + e.what());
  }
  return std::nullopt;
}

void DeviceKv::write(const std::string& key, const std::string& value) {
  try {
    if (auto* db = database()) {
      SQLite::Statement query(*db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)");
      query.bind(1, key);
      query.bind(2, value);
      query.exec();
    }
  } catch (const std::exception& e) {
    logLine("kv", std::string("write failed: ") + e.what());
  }
}

void DeviceKv::remove(const std::string& key) {
  try {
    if (auto* db = database()) {
      SQLite::Statement query(*db, "DELETE FROM kv WHERE key = ?");
      query.bind(1, key);
      query.exec();
    }
  } catch (const std::exception& e) {
    logLine("kv", std::string("remove failed: ") + e.what());
  }
}

void DeviceKv::removePrefixed(const std::string& prefix) {
  try {
    if (auto* db = database()) {
      SQLite::Statement query(*db, "DELETE FROM kv WHERE substr(key, 1, length(?1)) = ?1");
      query.bind(1, prefix);
      query.exec();
    }
  } catch (const std::exception& e) {
    logLine("kv", std::string("remove failed: ") + e.what());
  }
}

void DeviceKv::registerOperations(CommandTable& table) {
  table.target("kv")
      .op("read",
          [this](const json& args) {
            auto value = read(requireString(args, "key"));
            return value ? json(*value) : json(nullptr);
          })
      .op("write",
          [this](const json& args) {
            write(requireString(args, "key"), requireString(args, "value"));
          })
      .op("remove", [this](const json& args) { remove(requireString(args, "key")); });
}

}  // namespace kestrel::runtime
