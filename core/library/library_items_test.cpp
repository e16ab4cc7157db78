// Downloaded guide and note content read field by field: what a damaged field
// or entry turns into, and which texts are refused before they reach the parser.
#include "core/library/library_items.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kestrel::library {
namespace {

TEST(LibraryContent, RefusesTextThatIsNotAnObject) {
  struct Case {
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {"", "content is not JSON"},
      {"{\"title\": ", "content is not JSON"},
      {"[{\"title\": \"A\"}]", "content is not an object"},
      {"\"a guide\"", "content is not an object"},
      {"null", "content is not an object"},
      {std::string(100000, '[') + std::string(100000, ']'), "content nests too deeply"},
      {"{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}", "content nests too deeply"},
  };
  for (const auto& c : cases) {
    try {
      parseContent(c.text);
      ADD_FAILURE() << "accepted " << c.text.substr(0, 40);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.why) << c.text.substr(0, 40);
    }
  }
  EXPECT_EQ(parseContent(R"({"body": "[not a list]"})")["body"], "[not a list]");
}

TEST(LibraryContent, NovelGuideKeepsEveryFieldTheCoverAndCardsShow) {
  const json guide = novelGuide(parseContent(R"({
    "title": "The Lekki Headmaster", "author": "Kabir Alabi Garba", "genre": "Novel",
    "year": "2021", "synopsis": "A headmaster retires.",
    "examTips": ["Know the plot.", "Know the setting."],
    "themes": [{"title": "Integrity", "body": "Doing right."}],
    "characters": [{"name": "Mr Bepo Ajayi", "role": "Headmaster", "description": "Retiring."}],
    "chapters": [{"number": 1, "title": "The Letter", "summary": "It arrives."}],
    "literaryDevices": [{"device": "Flashback", "example": "His early years."}]
  })"));
  EXPECT_EQ(guide, json::parse(R"({
    "title": "The Lekki Headmaster", "author": "Kabir Alabi Garba", "genre": "Novel",
    "year": "2021", "synopsis": "A headmaster retires.",
    "examTips": ["Know the plot.", "Know the setting."],
    "themes": [{"title": "Integrity", "body": "Doing right."}],
    "characters": [{"name": "Mr Bepo Ajayi", "role": "Headmaster", "description": "Retiring."}],
    "chapters": [{"number": "1", "title": "The Letter", "summary": "It arrives."}],
    "literaryDevices": [{"device": "Flashback", "example": "His early years."}]
  })"));
}

TEST(LibraryContent, DamagedNovelFieldsReadAsEmptyAndBadEntriesAreLeftOut) {
  const json guide = novelGuide(parseContent(R"({
    "title": 7, "author": null, "year": 1789.0, "synopsis": ["not", "text"],
    "examTips": ["One.", 2, "", null, "Two."],
    "themes": [{"title": "Kept"}, {"body": "no title"}, "Loose text", [1], {"title": ""}],
    "characters": {"name": "not a list"},
    "chapters": [{"number": 3}, {"title": "Untitled number"}, {"summary": "neither"},
                 {"number": 1.5, "title": ""}],
    "literaryDevices": [{"device": "Irony", "example": {"deep": true}}]
  })"));
  EXPECT_EQ(guide["title"], "");
  EXPECT_EQ(guide["author"], "");
  EXPECT_EQ(guide["genre"], "");
  EXPECT_EQ(guide["year"], "1789");
  EXPECT_EQ(guide["synopsis"], "");
  EXPECT_EQ(guide["examTips"], json({"One.", "Two."}));
  EXPECT_EQ(guide["themes"], json::parse(R"([{"title": "Kept", "body": ""}])"));
  EXPECT_EQ(guide["characters"], json::array());
  EXPECT_EQ(guide["chapters"], json::parse(R"([{"number": "3", "title": "", "summary": ""},
      {"number": "", "title": "Untitled number", "summary": ""}])"));
  EXPECT_EQ(guide["literaryDevices"], json::parse(R"([{"device": "Irony", "example": ""}])"));
}

TEST(LibraryContent, ClassNoteTakesItsOwnTitleOrTheRowsAndOptionalFieldsAsNull) {
  const json full = classNote("n1", "Row title", parseContent(R"({
    "title": "Own title", "body": "One.\n\nTwo.", "keyPoints": ["A", 3],
    "examTip": "Read twice.", "topic": "comprehension"})"));
  EXPECT_EQ(full, json::parse(R"({"id": "n1", "title": "Own title", "body": "One.\n\nTwo.",
    "keyPoints": ["A"], "examTip": "Read twice.", "topic": "comprehension"})"));

  const json bare = classNote("n2", "Row title", parseContent(R"({"title": "", "topic": 4,
    "keyPoints": "not a list", "examTip": ""})"));
  EXPECT_EQ(bare, json::parse(R"({"id": "n2", "title": "Row title", "body": "",
    "keyPoints": [], "examTip": null, "topic": null})"));
}

}  // namespace
}  // namespace kestrel::library
