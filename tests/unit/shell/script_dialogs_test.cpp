#include "shell/script_dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/texts.h"

namespace orvanto::shell {
namespace {

const std::string STUDIO = "https://studio.example/my-studio/";

struct OriginCase {
  std::string_view page;
  bool shown;
};
constexpr OriginCase ORIGIN_CASES[] = {
    {.page = "https://studio.example/my-studio/room/7", .shown = true},  // any studio page
    {.page = "https://studio.example:443/other", .shown = true},         // the default port written out
    {.page = "http://studio.example/my-studio/", .shown = false},        // another scheme
    {.page = "https://studio.example:8443/", .shown = false},            // another port
    {.page = "https://evil.example/my-studio/", .shown = false},         // another host
    {.page = "orvanto://localhost/index.html", .shown = false},          // the boot page
    {.page = "about:blank", .shown = false},                             // nothing
    {.page = "", .shown = false},                                        // no document yet
};

TEST(ScriptDialogs, OnlyTheStudioOriginMayAsk) {
  for (const auto& c : ORIGIN_CASES) {
    SCOPED_TRACE(c.page);
    for (auto kind :
         {ScriptDialogKind::Alert, ScriptDialogKind::Confirm, ScriptDialogKind::Prompt, ScriptDialogKind::LeavePage}) {
      EXPECT_EQ(decide_script_dialog(kind, "hi", c.page, STUDIO, Leaving::Page).has_value(), c.shown);
    }
  }
}

TEST(ScriptDialogs, TheLeavePageQuestionNamesWhatIsLeftAndStaysByDefault) {
  auto page = decide_script_dialog(ScriptDialogKind::LeavePage, "", STUDIO, STUDIO, Leaving::Page);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->question, texts::LEAVE_PAGE);
  EXPECT_EQ(page->accept, texts::BUTTON_LEAVE);
  EXPECT_EQ(page->cancel, texts::BUTTON_STAY);
  EXPECT_FALSE(page->accept_by_default);

  auto program = decide_script_dialog(ScriptDialogKind::LeavePage, "", STUDIO, STUDIO, Leaving::Program);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->question, texts::LEAVE_PROGRAM);
  EXPECT_EQ(program->accept, texts::BUTTON_CLOSE);
  EXPECT_EQ(program->cancel, texts::BUTTON_STAY);
  EXPECT_FALSE(program->accept_by_default);

  // The page's other dialogs accept with Enter, as a browser's do; only a prompt has a text field, and an alert
  // has nothing to cancel.
  auto alert = decide_script_dialog(ScriptDialogKind::Alert, "a", STUDIO, STUDIO, Leaving::Page);
  auto prompt = decide_script_dialog(ScriptDialogKind::Prompt, "a", STUDIO, STUDIO, Leaving::Page);
  ASSERT_TRUE(alert && prompt);
  EXPECT_TRUE(alert->accept_by_default && prompt->accept_by_default);
  EXPECT_TRUE(alert->cancel.empty());
  EXPECT_TRUE(prompt->entry);
  EXPECT_FALSE(alert->entry);
}

TEST(ScriptDialogs, ALongMessageIsCutBetweenCharacters) {
  // "ж" takes two bytes: the limit falls inside one of them when the text starts one byte off.
  std::string message = "a";
  while (message.size() < MESSAGE_LIMIT * 2)
    message += "ж";
  auto look = decide_script_dialog(ScriptDialogKind::Alert, message, STUDIO, STUDIO, Leaving::Page);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->question, message.substr(0, MESSAGE_LIMIT - 1) + "…");

  std::string exact(MESSAGE_LIMIT, 'x');
  EXPECT_EQ(decide_script_dialog(ScriptDialogKind::Confirm, exact, STUDIO, STUDIO, Leaving::Page)->question, exact);
}

}  // namespace
}  // namespace orvanto::shell
