// The writer of the personal resource file: markers, ".old", value texts,
// and rewrites that fail without losing the file.

#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "config/veskrc_tokens.h"
#include "config/veskrc_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// Rewrites real resource files and compares the result with the exact text expected. A typical
// test writes a user's file, changes a setting's global variable, queues its keyword in the
// updated list and calls saved(), which runs save_veskrc and reads the file back with the time
// stamps masked. save_veskrc_strings goes by token name and value instead and needs no lists.
// Settings are process-wide, so changed values have to be put back for later tests. The last two
// tests check value texts and keyword recognition without touching files.
std::string personal_file ()
{
  char *path = vesk_personal_rc_file ("veskrc");
  std::string p = path;
  g_free (path);
  return p;
}

// Replaces just the date and time, so "added", "modified" and "commented out" in the marker lines
// are still compared.
std::string masked_stamps (const std::string &text)
{
  static const std::regex stamp ("by VESK on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace (text, stamp, "<stamp>");
}

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
// runs on.
void write (const std::string &path, const std::string &text)
{
  ASSERT_TRUE (g_file_set_contents (path.c_str (), text.c_str (), -1, nullptr));
}

struct VeskrcWriter : testing::Test
{
  // Both lists are handed to save_veskrc by address because it changes them: after a successful
  // save, updated is null and its keywords are at the end of conflicting.
  GList *updated = nullptr;
  GList *conflicting = nullptr;
  int saved_show_tips = show_tips;
  int saved_preview = preview_size;

  void SetUp () override
  {
    // remove_all also takes away the directories some tests put in place of these files, and the
    // error code keeps a failed removal from throwing.
    std::error_code ec;
    for (const std::string &p : { personal_file (), personal_file () + ".old",
                                  std::string (vesk_system_rc_file ()) })
      fs::remove_all (p, ec);
  }
  void TearDown () override
  {
    // Frees the nodes alone, since their data points at string literals.
    g_list_free (updated);
    g_list_free (conflicting);
    show_tips = saved_show_tips;
    preview_size = saved_preview;
  }
  void update (std::initializer_list<const char *> keywords)
  {
    for (const char *k : keywords)
      updated = g_list_append (updated, const_cast<char *> (k));
  }
  // The lists must be filled before this call, and they are changed when it returns.
  std::string saved ()
  {
    save_veskrc (&updated, &conflicting);
    return masked_stamps (vesk_test::read_file (personal_file ()));
  }
};

} // namespace

TEST_F (VeskrcWriter, AUserLineIsCommentedOutThenModified)
{
  const std::string user = "# my settings\n(show-tips no)\n(undo-levels 5)\n";
  write (personal_file (), user);
  show_tips = 1;
  update ({ "show-tips" });
  // An opposite keyword in the conflicting list lets the writer find lines that set the same
  // option under the other name; here it mainly shows that the list is kept and added to.
  conflicting = g_list_append (conflicting, const_cast<char *> ("dont-show-tips"));
  EXPECT_EQ (saved (), "# my settings\n"
                       "#- Next line commented out <stamp>\n"
                       "# (show-tips no)\n\n"
                       "#- Next line added <stamp>\n"
                       "(show-tips yes)\n"
                       "(undo-levels 5)\n");
  // The backup holds the previous file byte for byte, without markers.
  EXPECT_EQ (vesk_test::read_file (personal_file () + ".old"), user);
  // The keyword moved to the end of the conflicting list.
  EXPECT_EQ (updated, nullptr);
  ASSERT_EQ (g_list_length (conflicting), 2u);
  EXPECT_STREQ (static_cast<char *> (g_list_last (conflicting)->data), "show-tips");

  // Rewriting replaces the writer's own line and keeps the user's comment.
  g_list_free (conflicting);
  // The pointer has to be null again because save_veskrc takes the list by address and would
  // otherwise append to freed nodes.
  conflicting = nullptr;
  show_tips = 0;
  update ({ "show-tips" });
  // The "Next line added" marker identifies the following line as the writer's own, so it is
  // replaced in place and its marker becomes "modified". It isn't commented out a second time,
  // which keeps the file from growing with each save.
  EXPECT_EQ (saved (), "# my settings\n"
                       "#- Next line commented out <stamp>\n"
                       "# (show-tips no)\n\n"
                       "#- Next line modified <stamp>\n"
                       "(show-tips no)\n"
                       "(undo-levels 5)\n");
}

TEST_F (VeskrcWriter, AStatementWithoutValueIsFoundByItsKeyword)
{
  // The last line is a marker with no line after it to mark, and it doesn't appear in the result.
  write (personal_file (), "(dont-show-rulers)\n(preview-size large)\n#- a marker at the end\n");
  const int saved_rulers = show_rulers;
  show_rulers = 1;
  preview_size = 48;
  // The three keywords take different routes: preview-size is replaced where it stands,
  // show-rulers has no line of its own and is appended, and plug-in has no value text and is
  // dropped. The old rulers line is commented out through its conflicting keyword.
  update ({ "show-rulers", "preview-size", "plug-in" });
  conflicting = g_list_append (conflicting, const_cast<char *> ("dont-show-rulers"));
  // The statements without a value text are neither written nor appended.
  EXPECT_EQ (saved (), "#- Next line commented out <stamp>\n"
                       "# (dont-show-rulers)\n\n"
                       "#- Next line commented out <stamp>\n"
                       "# (preview-size large)\n\n"
                       "#- Next line added <stamp>\n"
                       "(preview-size small)\n"
                       "#- Next line added <stamp>\n"
                       "(show-rulers yes)\n\n");
  // Restored by hand, as the fixture saves only show_tips and preview_size.
  show_rulers = saved_rulers;
}

TEST_F (VeskrcWriter, WithoutAPersonalFileTheSystemFileIsTheTemplate)
{
  write (vesk_system_rc_file (), "(undo-levels 2)\n");
  levels_of_undo = 9;
  update ({ "undo-levels" });
  std::string text = saved ();
  EXPECT_NE (text.find ("(undo-levels 9)\n"), std::string::npos);
  // A backup is made of a personal file only, never of the system file used as the template.
  EXPECT_FALSE (fs::exists (personal_file () + ".old"));
  // The value text test further down expects undo-levels to read "2".
  levels_of_undo = 2;
}

TEST_F (VeskrcWriter, AFailedRewriteChangesNothing)
{
  const std::string user = "(show-tips no)\n";
  write (personal_file (), user);
  fs::create_directories (personal_file () + ".old");   // cannot be replaced by a file
  show_tips = 1;
  // The second round shows that a failed save leaves nothing behind that changes the next one. The
  // lists are emptied after each round so that both start alike.
  for (int attempt = 0; attempt < 2; attempt++)
    {
      update ({ "show-tips" });
      vesk_test::LogCapture log;
      save_veskrc (&updated, &conflicting);
      EXPECT_TRUE (log.contains ("Can't rename " + personal_file ()));
      EXPECT_EQ (vesk_test::read_file (personal_file ()), user);
      g_list_free (updated);
      g_list_free (conflicting);
      updated = conflicting = nullptr;
    }
  // Looks for leftovers beside the personal file: a name starting with "veskrc." is accepted only
  // if it is "veskrc.old". The plain "veskrc" lacks the dot and passes.
  for (const auto &entry : fs::directory_iterator (fs::path (personal_file ()).parent_path ()))
    {
      std::string name = entry.path ().filename ().string ();
      EXPECT_TRUE (name == "veskrc.old" || name.rfind ("veskrc.", 0) != 0)
        << "a temporary file is left: " << name;
    }
  fs::remove_all (personal_file () + ".old");
}

TEST_F (VeskrcWriter, StringTokensAreReplacedAndKnownAtOnce)
{
  write (personal_file (), "(Font \"a\")\n(other 1)\n(font \"b\")\n");
  // Names match regardless of case, so "Font" is replaced too. The new statement goes live at the
  // first match only; at the second it is written behind "#- ", which leaves one active
  // definition.
  save_veskrc_strings ("font", "say \"hi\"");
  EXPECT_EQ (masked_stamps (vesk_test::read_file (personal_file ())),
             "#- Next line commented out <stamp>\n# (Font \"a\")\n\n"
             "#- Next line added <stamp>\n(font \"say \\\"hi\\\"\")\n"
             "(other 1)\n"
             "#- Next line commented out <stamp>\n# (font \"b\")\n\n"
             "#- (font \"say \\\"hi\\\"\")\n");
  // The token list holds the plain value, while the quotes are escaped only in the file.
  EXPECT_STREQ (veskrc_unknown_token_get ("font"), "say \"hi\"");

  save_veskrc_strings ("brand-new", "x");
  std::string text = masked_stamps (vesk_test::read_file (personal_file ()));
  const std::string appended = "\n#- Next line added <stamp>\n(brand-new \"x\")\n\n";
  // Without this guard the unsigned subtraction below would wrap for a short file and substr would
  // throw.
  ASSERT_GT (text.size (), appended.size ());
  EXPECT_EQ (text.substr (text.size () - appended.size ()), appended);
}

// A plug-in's token is recorded however the files stand: without a file to
// copy the new personal file holds it alone, and one that cannot be
// rewritten still leaves the value known.
TEST_F (VeskrcWriter, ATokenIsAlwaysRecorded)
{
  // SetUp removed both the personal and the system file, so there is no template.
  save_veskrc_strings ("fresh-token", "v");
  EXPECT_EQ (masked_stamps (vesk_test::read_file (personal_file ())),
             "#- Next line added <stamp>\n(fresh-token \"v\")\n\n");
  EXPECT_STREQ (veskrc_unknown_token_get ("fresh-token"), "v");
  EXPECT_FALSE (fs::exists (personal_file () + ".old"));

  // The file from the first half has to go first, since create_directories can't make a directory
  // where a file stands.
  fs::remove (personal_file ());
  fs::create_directories (personal_file ());   // cannot be read as a file
  {
    vesk_test::LogCapture log;
    save_veskrc_strings ("fresh-token", "w");
    EXPECT_TRUE (log.contains (personal_file ()));   // the refusal names the file
  }
  EXPECT_STREQ (veskrc_unknown_token_get ("fresh-token"), "w");
  fs::remove_all (personal_file ());
}

TEST (VeskrcValueTexts, OneConverterPerType)
{
  struct Case
  {
    const char *keyword;
    const char *text;
  } cases[] = {
    { "gamma-correction", "1.000000" },   { "tile-cache-size", "4M" },
    { "undo-levels", "2" },               { "show-tips", "yes" },
    { "dont-show-tips", "no" },           { "default-image-size", "256 256" },
    { "default-image-type", "rgb" },      { "interpolation-type", "linear" },
    { "color-cube", "6 7 4  24" },        { "nav-preview-size", "large" },
    { "default-units", "inches" },        { "image-title-format", "\"%f-%p.%i (%t)\"" },
  };
  // The setting is a heap string that gets freed with g_free, so the new value is a copy and not a
  // literal. Its value text includes the surrounding quotes.
  g_free (image_title_format);
  image_title_format = g_strdup ("%f-%p.%i (%t)");
  for (const Case &c : cases)
    {
      char *text = veskrc_value_to_string (c.keyword);
      EXPECT_STREQ (text, c.text) << c.keyword;
      g_free (text);
    }
  // Keywords known to the parser but without a single value to print, and an unknown one, are all
  // answered with null.
  for (const char *none : { "plug-in", "device", "parasite", "session-info", "no-such" })
    EXPECT_EQ (veskrc_query (none), nullptr) << none;

  int saved = tile_cache_size;
  // The largest unit that divides the size evenly is used: 3072 is 3 * 1024 and gives "3K", 1000
  // is no multiple of 1024 and stays in bytes, and 0 divides by anything and gives "0M".
  struct { int bytes; const char *text; } sizes[] = {
    { 0, "0M" }, { 3072, "3K" }, { 1000, "1000B" }, { 1048576 * 3, "3M" } };
  for (auto s : sizes)
    {
      tile_cache_size = s.bytes;
      char *text = veskrc_value_to_string ("tile-cache-size");
      EXPECT_STREQ (text, s.text);
      g_free (text);
    }
  tile_cache_size = saved;
}

// Blanks before the "(" are skipped, but other text before it or a blank right after it means no
// keyword. A line end doesn't close a keyword, so "(open" followed by a line feed gives none.
TEST (VeskrcLineKeyword, EndsAtABlankOrTheClosingParenthesis)
{
  struct Case
  {
    const char *line;
    const char *keyword;
  } cases[] = {
    { "(show-tips yes)\n", "show-tips" }, { "  (a\tb)", "a" },   { "(show-tips)\n", "show-tips" },
    { "# (show-tips yes)\n", "" },        { "x # (a b)", "" },    { "no statement\n", "" },
    { "( a)", "" },                       { "()", "" },           { "(open\n", "" },
  };
  // Room for the 50 characters passed as the limit, plus the terminating NUL.
  char keyword[51];
  for (const Case &c : cases)
    {
      int length = line_first_keyword (c.line, keyword, 50);
      EXPECT_STREQ (keyword, c.keyword) << c.line;
      EXPECT_EQ (length, int (std::strlen (c.keyword)));
    }
  // One character over the limit gives length 0: a long keyword is rejected, not cut short, so it
  // can't be mistaken for another that shares its first 50 characters.
  std::string long_keyword = "(" + std::string (51, 'k') + " x)";
  EXPECT_EQ (line_first_keyword (long_keyword.c_str (), keyword, 50), 0);
}
