/*
 * Carries values both ways between JSON and SQLite: bindAll fills a statement's placeholders from
 * a list, and columnValue turns a result column back into JSON.
 */
#include "core/store/sql_values.h"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

namespace kestrel::store {

using json = nlohmann::json;

// Texts are bound in place: every statement runs to its end while `values`
// lives, and a bank page binds some 200 question texts that need no copy.
void bindAll(SQLite::Statement& statement, const json& values) {
  if (values.is_null()) return;
  if (!values.is_array()) throw std::invalid_argument("bound values must be a list");
  // SQLite numbers its placeholders from 1, not 0.
  int index = 1;
  for (const auto& v : values) {
    switch (v.type()) {
      case json::value_t::null:
        statement.bind(index);
        break;
      case json::value_t::boolean:
        // SQLite has no boolean type, so true is stored as 1 and columnValue later reads it back
        // as a number.
        statement.bind(index, v.get<bool>() ? 1 : 0);
        break;
      case json::value_t::number_integer:
        statement.bind(index, v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned:
        statement.bind(index, static_cast<std::int64_t>(v.get<std::uint64_t>()));
        break;
      case json::value_t::number_float:
        statement.bind(index, v.get<double>());
        break;
      case json::value_t::string:
        // The reference points at the string inside `values`; a copy made here would be gone
        // before the statement runs.
        statement.bindNoCopy(index, v.get_ref<const std::string&>());
        break;
      default:
        throw std::invalid_argument("bound value " + std::to_string(index) +
                                    " must be a number, text, boolean or null");
    }
    ++index;
  }
}

json columnValue(const SQLite::Column& column) {
  // This is the type of the stored value, which in SQLite can differ from the column's declared
  // type.
  switch (column.getType()) {
    case SQLITE_INTEGER:
      return column.getInt64();
    case SQLITE_FLOAT:
      return column.getDouble();
    case SQLITE_NULL:
      return nullptr;
    default:
      // Blobs land here as well as text.
      return column.getString();
  }
}

}  // namespace kestrel::store
