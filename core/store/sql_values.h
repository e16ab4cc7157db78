// Values between JSON and SQLite statements, shared by the connection and
// the salvage of a damaged file: which JSON kinds bind to which SQLite types,
// and how a column reads back.
#pragma once

#include <nlohmann/json.hpp>

namespace SQLite {
class Column;
class Statement;
}  // namespace SQLite

namespace kestrel::store {

// Binds `values` (a list, or null for none) to the placeholders in order.
// Texts are bound in place: `values` must outlive the statement's run.
void bindAll(SQLite::Statement& statement, const nlohmann::json& values);

// Integers and reals as numbers, text as strings, NULL as null.
nlohmann::json columnValue(const SQLite::Column& column);

}  // namespace kestrel::store
