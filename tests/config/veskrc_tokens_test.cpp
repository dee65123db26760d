// Unknown tokens, the predefined tokens and path expansion.

#include "config/veskrc_keywords.h"
#include "config/veskrc_tokens.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using rc_test::parse_text;

namespace {

// Drives token definition and path expansion through two routes: statements given to parse_text,
// and direct calls to veskrc_unknown_token_define and transform_path. Both work on one
// process-wide token list, so the fixture empties it around each test, and the tests then read it
// back by name, by count or in order. Expansion also writes to that list, as environment values
// and nested tokens are remembered in expanded form. The order of calls within a test therefore
// matters.
class VeskrcTokens : public ::testing::Test
{
protected:
  void SetUp () override { veskrc_unknown_tokens_clear (); }
  void TearDown () override { veskrc_unknown_tokens_clear (); }

  static std::string home () { return g_get_home_dir (); }

  // Only for paths that expand: transform_path returns null for an undefined or cyclic reference,
  // and a std::string can't be built from null. With TRUE the copy passes to transform_path, so
  // the result is the one string freed here.
  static std::string expand (const char *path)
  {
    char *copy = g_strdup (path);
    char *result = transform_path (copy, TRUE);
    std::string text = result;
    g_free (result);
    return text;
  }

  // Keeps the list's own order, which the redefinition test depends on.
  static std::vector<std::pair<std::string, std::string>> pairs ()
  {
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < veskrc_unknown_token_count (); i++)
      list.emplace_back (veskrc_unknown_token_nth (i)->name, veskrc_unknown_token_nth (i)->value);
    return list;
  }
};

} // namespace

TEST_F (VeskrcTokens, UnknownStatementsDefineExpandedTokens)
{
  ASSERT_TRUE (parse_text ("(brushdir \"~/b\") (mid \"a~b\")").ok);
  EXPECT_EQ (std::string (veskrc_unknown_token_get ("brushdir")), home () + "/b");
  EXPECT_STREQ (veskrc_unknown_token_get ("mid"), "a~b");

  // Values are expanded when defined: redefining a later leaves b alone.
  ASSERT_TRUE (parse_text ("(a \"1\") (b \"${a}2\") (a \"3\")").ok);
  // b took "1" from a and added "2", and it stays "12" although a is "3" by the end.
  EXPECT_STREQ (veskrc_unknown_token_get ("b"), "12");
  EXPECT_STREQ (veskrc_unknown_token_get ("a"), "3");
}

TEST_F (VeskrcTokens, RedefinitionMovesTheNameToTheEnd)
{
  ASSERT_TRUE (parse_text ("(a \"x\") (b \"y\") (a \"z\")").ok);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ (pairs (), (std::vector<P>{ P{ "b", "y" }, P{ "a", "z" } }));
}

TEST_F (VeskrcTokens, UnknownStatementTakesExactlyOneString)
{
  // In turn: a number, no value, a second string where ")" belongs, and a symbol. The count of 0
  // shows that even the third defines nothing, so a definition waits for the closing parenthesis.
  for (const char *text : { "(a 5)", "(a)", "(a \"x\" \"y\")", "(a sym)" })
    {
      auto r = parse_text (text);
      EXPECT_FALSE (r.ok) << text;
      EXPECT_EQ (veskrc_unknown_token_count (), 0) << text;
    }
}

TEST_F (VeskrcTokens, EnvironmentValuesAreExpandedAndRemembered)
{
  setenv ("VESK_TEST_PLACE", "~/p", 1);
  EXPECT_EQ (expand ("${VESK_TEST_PLACE}/x"), home () + "/p/x");
  ASSERT_NE (veskrc_unknown_token_get ("VESK_TEST_PLACE"), nullptr);
  EXPECT_EQ (std::string (veskrc_unknown_token_get ("VESK_TEST_PLACE")), home () + "/p");
  // The list wins from now on.
  setenv ("VESK_TEST_PLACE", "/elsewhere", 1);
  EXPECT_EQ (expand ("${VESK_TEST_PLACE}"), home () + "/p");
  // The fixture clears the token list but not the environment.
  unsetenv ("VESK_TEST_PLACE");
}

TEST_F (VeskrcTokens, MalformedReferencesLeaveThePathAlone)
{
  // One bad "$" stops expansion of the whole path: the last case also holds a well-formed ${a},
  // yet a being undefined is not reported as an error.
  for (const char *path : { "$HOME/x", "${HOME", "~/a/$", "$b${a}" })
    {
      char *copy = g_strdup (path);
      char *result = transform_path (copy, TRUE);
      EXPECT_EQ (result, copy) << path;   // the same string, "~" included
      EXPECT_STREQ (result, path);
      g_free (result);
    }
  // A stack array must not be freed, hence FALSE.
  char plain[] = "/no/expansion";
  EXPECT_EQ (transform_path (plain, FALSE), plain);
}

TEST_F (VeskrcTokens, TokenValuesAreExpandedWhenUsed)
{
  veskrc_unknown_token_define ("inner", "~/in");
  veskrc_unknown_token_define ("outer", "${inner}/out");
  // outer gives "${inner}/out" and inner gives "~/in". The "~" becomes the home although "<"
  // precedes the reference, because each value is expanded as a path of its own before it is
  // inserted.
  EXPECT_EQ (expand ("<${outer}>"), "<" + home () + "/in/out>");
  // Both are remembered expanded.
  EXPECT_EQ (std::string (veskrc_unknown_token_get ("outer")), home () + "/in/out");
  EXPECT_EQ (std::string (veskrc_unknown_token_get ("inner")), home () + "/in");
}

TEST_F (VeskrcTokens, PredefinedTokensAreAddedOnce)
{
  veskrc_add_dir_tokens ("/personal");
  veskrc_add_dir_tokens ("/other");
  // Null adds nothing and doesn't block the next call: "/x11" is still accepted, while "/later"
  // comes too late.
  veskrc_add_x11root_token (nullptr);
  veskrc_add_x11root_token ("/x11");
  veskrc_add_x11root_token ("/later");
  EXPECT_STREQ (veskrc_unknown_token_get ("vesk_dir"), "/personal");
  EXPECT_NE (veskrc_unknown_token_get ("vesk_install_dir"), nullptr);
  EXPECT_STREQ (veskrc_unknown_token_get ("x11root"), "/x11");
  EXPECT_EQ (veskrc_unknown_token_count (), 3);
  EXPECT_EQ (expand ("${vesk_dir}/brushes"), "/personal/brushes");
}

TEST_F (VeskrcTokens, TildeIsTheHomeOnlyWhereAPathBegins)
{
  // A ";" starts a new path, so a "~" right after it counts as leading; in "b~" or "PROGRA~1" it
  // is an ordinary character.
  EXPECT_EQ (expand ("~/a;~/b"), home () + "/a;" + home () + "/b");
  EXPECT_EQ (expand ("C:/PROGRA~1/x"), "C:/PROGRA~1/x");
  EXPECT_EQ (expand ("/a;b~;~"), "/a;b~;" + home ());
}

// A reference to nothing fails its statement with the usual report, and
// what the statement would have replaced stays.
TEST_F (VeskrcTokens, UndefinedAndCyclicReferencesFailTheStatement)
{
  ASSERT_TRUE (parse_text ("(a \"old\")").ok);
  auto r = parse_text ("(a \"${vesk_test_nowhere}/x\")\n(b \"later\")");
  EXPECT_FALSE (r.ok);
  // The statement has 28 characters up to its ")". Columns start at 1, the last character is still
  // pending, and the blank ending the symbol a counts twice: 1 + 28 - 1 + 1 = 29. The value is
  // thus expanded only after the ")" has been read.
  EXPECT_EQ (rc_test::mask_path (r.output.substr (r.output.find ("error parsing"))),
             rc_test::error_report (1, 29, "${vesk_test_nowhere}/x"));
  EXPECT_EQ (r.output.rfind ("transform_path(): veskrc token referenced but not defined: "
                             "vesk_test_nowhere\n", 0), 0u);
  EXPECT_STREQ (veskrc_unknown_token_get ("a"), "old");
  // Parsing stops at the failed statement, so the valid one on the next line is never reached.
  EXPECT_EQ (veskrc_unknown_token_get ("b"), nullptr);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ (pairs (), (std::vector<P>{ P{ "a", "old" } }));

  veskrc_unknown_token_define ("p", "${q}");
  veskrc_unknown_token_define ("q", "${p}");
  rc_test::PrintCapture capture;
  char path[] = "${p}";
  EXPECT_EQ (transform_path (path, FALSE), nullptr);
  EXPECT_NE (capture.text ().find ("veskrc token refers to itself: p"), std::string::npos);

  char *setting = g_strdup ("/kept");
  // The stream begins after the keyword, where parse_path takes over. The size 7 covers the quoted
  // string and the ")" but leaves out the terminating NUL.
  FILE *fp = fmemopen (const_cast<char *> ("\"${q}\")"), 7, "r");
  veskrc_reset_parse_state (fp);
  EXPECT_EQ (parse_path (&setting, nullptr), PARSE_ERROR);
  EXPECT_STREQ (setting, "/kept");
  std::fclose (fp);
  // parse_info outlives this test and would otherwise keep pointing at the closed stream.
  parse_info.fp = nullptr;
  g_free (setting);
}
