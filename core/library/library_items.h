// The study notes as the screens draw them. Each row of the `library` table
// holds downloaded content, so it is outside input: parsed with a depth limit,
// and every field taken only in the shape it is drawn in. A wrong field reads
// as empty and a wrong list entry is left out, so one damaged field costs one
// line of a guide, never the guide or the screen.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::library {

using json = nlohmann::json;

// The content of a row as a JSON object. Throws std::runtime_error saying why
// when the text is not JSON, nests too deeply or is not an object.
json parseContent(std::string_view text);

// A novel guide: {title, author, genre, year, synopsis, examTips: [text],
// themes: [{title, body}], characters: [{name, role, description}],
// chapters: [{number, title, summary}], literaryDevices: [{device, example}]}.
// Texts are always present (empty when missing); a number given for `year` or a
// chapter's `number` reads as its text.
json novelGuide(const json& content);

// A class note: {id, title, body, keyPoints: [text], examTip, topic}. The
// content's own title wins over the row's; `examTip` and `topic` are null when
// the content has none.
json classNote(const std::string& id, const std::string& rowTitle, const json& content);

}  // namespace kestrel::library
