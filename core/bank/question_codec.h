// Stored question rows -> question records, the one in-memory form of a
// question that the exam store and every screen use.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::bank {

// A row {id, subject, topic, year, difficulty, c} -> {id, subject, topic, year,
// difficulty, body, passage, options, correctIndex, explanation, imagePath}.
// Content that is not JSON throws the parser's error (nlohmann::json::parse_error);
// content nested deeper than any real question throws std::runtime_error.
nlohmann::json decodeQuestion(const nlohmann::json& row);

// All rows or none: the first row that cannot be decoded fails the whole list.
nlohmann::json decodeQuestions(const nlohmann::json& rows);

// Inline SVG as an image address: "data:image/svg+xml;charset=utf-8," then every
// UTF-8 byte other than ASCII letters, digits and - _ . ! ~ * ' ( ) as %XX.
std::string svgDataAddress(std::string_view svg);

}  // namespace kestrel::bank
