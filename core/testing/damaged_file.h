// Test helper (header only): damages a real database file by hand the way a
// failing disk or a cut write does, leaving its header sound: every byte of
// the first page of one table's b-tree is overwritten. The file must be
// closed (its WAL checkpointed) before it is damaged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

namespace kestrel::testing {

// The page number of `table`'s root page.
inline std::int64_t rootPageOf(const std::filesystem::path& file, const std::string& table) {
  SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
  SQLite::Statement query(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
  query.bind(1, table);
  if (!query.executeStep()) throw std::runtime_error("no table " + table);
  return query.getColumn(0).getInt64();
}

inline void damageTable(const std::filesystem::path& file, const std::string& table) {
  std::int64_t pageSize = 0;
  {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    pageSize = db.execAndGet("PRAGMA page_size").getInt64();
  }
  const std::int64_t page = rootPageOf(file, table);
  if (page <= 1) throw std::runtime_error("the first page holds the header");
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp((page - 1) * pageSize);
  out << std::string(static_cast<std::size_t>(pageSize), '\xA5');
  if (!out) throw std::runtime_error("could not damage " + file.string());
}

}  // namespace kestrel::testing
