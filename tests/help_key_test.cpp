// "?" opens the help wherever F1 does, for terminals that keep F1 for their own help: the same
// pop-up, closed and restored the same way, and silenced by quiet mode as F1 is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_model.h"
#include "shell/program.h"
#include "support/scenario.h"

namespace {

using namespace testing_support;

ScenarioResult RunReader(const char* argument, const std::string& keys) {
  return RunScenario(Keys(keys), [argument] {
    const char* argv[] = {"quillwire", argument};
    shell::RunMagazine(2, argv);
  });
}

struct Place {
  const char* name;
  std::string before;  // the keys that reach the place, the opening screens passed
  std::string after;   // the keys that leave the program from there
  const char* title;   // the help's title there
};

TEST(HelpKey, QuestionMarkIsF1WhereverF1Helps) {
  const Place places[] = {
      {"Page One", "..", "i", "Welcome To Quillwire Magazine"},
      {"section E's menu", "..e", "i", "Quillwire Help!"},
      {"section B's menu", "..b", "i", "Quillwire Help!"},
      {"section F's sub-menu", "..fa", "i", "Quillwire Help!"},
      {"an article's page prompt", "..ea", kEsc + "i", "Quillwire Help!"},
      {"section N's article", "..n", kEsc + "i", "Quillwire Help!"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const auto withF1 = RunReader("-", place.before + kF1 + "x" + place.after);
    const auto withQuestion = RunReader("-", place.before + "?" + "x" + place.after);
    const std::size_t open = place.before.size() + 1;  // the wait while the pop-up is shown
    ASSERT_EQ(withQuestion.waits.size(), withF1.waits.size());
    ASSERT_GT(withQuestion.waits.size(), open + 1);
    EXPECT_NE(RowText(withQuestion.waits[open].model, 5).find(place.title), std::string::npos)
        << ScreenText(withQuestion.waits[open].model);
    for (std::size_t i = 0; i < withF1.waits.size(); ++i) {
      EXPECT_EQ(withQuestion.waits[i].model.cells, withF1.waits[i].model.cells)
          << "at wait " << i << ":\n"
          << ScreenText(withQuestion.waits[i].model);
    }
    // Closed: the screen under it is back, and nothing was written again.
    EXPECT_EQ(withQuestion.waits[open + 1].model.cells, withQuestion.waits[open - 1].model.cells);
    EXPECT_EQ(withQuestion.output, withF1.output);
    EXPECT_TRUE(withQuestion.exited);
  }
}

TEST(HelpKey, QuietModeSilencesQuestionMarkAsItDoesF1) {
  for (const std::string& before : {std::string(), std::string("e"), std::string("ea")}) {
    SCOPED_TRACE("after \"" + before + "\"");
    const auto result = RunReader("/0", before + "?" + "?" + kF1 + "i" + kEsc + kEsc + "i");
    const std::size_t at = before.size();
    ASSERT_GT(result.waits.size(), at + 3);
    for (std::size_t i = at + 1; i <= at + 3; ++i) {
      EXPECT_EQ(result.waits[i].model.cells, result.waits[at].model.cells)
          << "wait " << i << ":\n"
          << ScreenText(result.waits[i].model);
      EXPECT_EQ(result.waits[i].outputSize, result.waits[at].outputSize);
    }
  }
}

}  // namespace
