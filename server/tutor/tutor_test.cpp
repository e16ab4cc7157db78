#include "test_support.h"
#include "tutor/answers.h"

namespace devserver::testing {
namespace {

class TutorTest : public ServerFixture {
 protected:
  json open(const std::string& token, const std::string& question, int expect = 200) {
    return postJson("/api/ai/threads", token, {{"question_id", question}}, expect);
  }
  json ask(const std::string& token, const std::string& thread, const json& body,
           int expect = 200) {
    return postJson("/api/ai/threads/" + thread + "/messages", token, body, expect);
  }
};

bool has(const json& text, const std::string& part) {
  return text.get<std::string>().find(part) != std::string::npos;
}

TEST_F(TutorTest, AThreadPerStudentAndQuestionKeepsItsMessages) {
  std::string token = signIn()["token"];
  json first = open(token, "phy-0001")["thread"];
  ASSERT_TRUE(first["id"].is_string());
  EXPECT_EQ(first["question_id"], "phy-0001");
  EXPECT_EQ(first["messages"], json::array());

  json reply = ask(token, first["id"], {{"content", "  Explain this differently \n"}});
  const json& answer = reply["message"];
  EXPECT_EQ(answer["role"], "assistant");
  EXPECT_TRUE(answer["id"].is_string());
  // Fixture question phy-0001: right option index 1 ("B"), explanation "Because.".
  EXPECT_TRUE(has(answer["content"], "**B. B**")) << answer["content"];
  EXPECT_TRUE(has(answer["content"], "Because."));
  EXPECT_TRUE(has(answer["content"], "options and its written explanation"));
  EXPECT_EQ(reply["user_message"]["content"], "Explain this differently");

  // Asking about the same question again gets the same thread with its history.
  json again = open(token, "phy-0001")["thread"];
  EXPECT_EQ(again["id"], first["id"]);
  ASSERT_EQ(again["messages"].size(), 2u);
  EXPECT_EQ(again["messages"][0]["role"], "user");
  EXPECT_EQ(again["messages"][1], answer);
  EXPECT_EQ(getJson("/api/ai/threads/" + first["id"].get<std::string>() + "/messages", token),
            json({{"messages", again["messages"]}}));

  // The introduction is given once per thread.
  json second = ask(token, first["id"], {{"content", "Explain this differently"}})["message"];
  EXPECT_FALSE(has(second["content"], "options and its written explanation"));
  EXPECT_NE(open(token, "phy-0002")["thread"]["id"], first["id"]);
}

TEST_F(TutorTest, AnotherStudentsThreadDoesNotExistForYou) {
  std::string mine = signIn()["token"], theirs = signIn()["token"];
  std::string thread = open(mine, "phy-0003")["thread"]["id"];
  EXPECT_NE(open(theirs, "phy-0003")["thread"]["id"], thread);
  EXPECT_EQ(ask(theirs, thread, {{"content", "hi"}}, 404)["message"], "No such conversation.");
  getJson("/api/ai/threads/" + thread + "/messages", theirs, 404);
  EXPECT_EQ(open(mine, "phy-0003")["thread"]["messages"], json::array());
}

TEST_F(TutorTest, BadRequestsAreRefusedWithAMessage) {
  std::string token = signIn()["token"];
  std::string thread = open(token, "phy-0004")["thread"]["id"];
  EXPECT_EQ(open(token, "no-such-question", 404)["message"], "That question is not in the bank.");
  postJson("/api/ai/threads", token, {{"question_id", 12}}, 400);
  postJson("/api/ai/threads", token, json::object(), 400);
  for (const json& body : {json::object(), json{{"content", "   "}}, json{{"content", 5}},
                           json{{"content", std::string(2001, 'a')}}}) {
    json reply = ask(token, thread, body, 400);
    EXPECT_TRUE(reply["message"].is_string()) << body.dump();
  }
  auto raw = client().Post("/api/ai/threads/" + thread + "/messages", bearer(token), "[1,",
                           "application/json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 400);
  ask(token, "t_unknown", {{"content", "hi"}}, 404);
}

TEST_F(TutorTest, SignedOutStudentsGet401) {
  std::string token = signIn()["token"];
  std::string thread = open(token, "phy-0005")["thread"]["id"];
  std::string user = getJson("/api/auth/me", token)["account"]["user"]["id"];
  postJson("/_dev/revoke", "", {{"user_id", user}});
  for (const std::string& t : {std::string(), token}) {
    open(t, "phy-0005", 401);
    ask(t, thread, {{"content", "hi"}}, 401);
  }
}

TEST_F(TutorTest, AnUnavailableTutorSaysSoWithItsReason) {
  std::string token = signIn()["token"];
  std::string thread = open(token, "phy-0006")["thread"]["id"];
  postJson("/_dev/tutor", "", {{"available", false}});
  for (json reply : {open(token, "phy-0006", 503), ask(token, thread, {{"content", "hi"}}, 503)}) {
    EXPECT_EQ(reply["reason"], "unavailable");
    EXPECT_EQ(reply["message"], "The tutor is busy right now.");
  }
  postJson("/_dev/tutor", "", {{"available", true}});
  ask(token, thread, {{"content", "hi"}});
}

TEST(TutorAnswer, StaysWithinTheQuestionsOptionsAndExplanation) {
  BankItem q{"m-1",
             "mathematics",
             "algebra",
             std::nullopt,
             std::nullopt,
             1,
             json{{"b", "Solve 2x = 6."},
                  {"o", {"2", "3", "4", "6"}},
                  {"a", 1},
                  {"e", "Divide both sides by 2. So x = 3."}}};
  struct Case {
    const char* ask;
    std::vector<std::string> parts;
  };
  for (const Case& c : std::vector<Case>{
           {"Explain this differently", {"**B. 3**", "> Divide both sides by 2. So x = 3."}},
           {"Show the full working", {"- Divide both sides by 2.\n- So x = 3.\n", "**B. 3**"}},
           {"What are common mistakes here?", {"- A. 2\n- C. 4\n- D. 6\n"}},
           {"Give me a similar example", {"can't make up a new example", "**B. 3**"}},
       }) {
    std::string answer = tutorAnswer(q, c.ask, false);
    for (const auto& part : c.parts)
      EXPECT_NE(answer.find(part), std::string::npos) << c.ask << " -> " << answer;
  }
  q.c.erase("e");
  std::string bare = tutorAnswer(q, "why?", true);
  EXPECT_NE(bare.find("no written explanation"), std::string::npos) << bare;
  EXPECT_NE(bare.find("**B. 3**"), std::string::npos);
  q.c["a"] = 9;
  EXPECT_EQ(tutorAnswer(q, "why?", false).find("**"), std::string::npos);
}

}  // namespace
}  // namespace devserver::testing
