// The three programs, run with an exact environment; their whole output is
// compared.

#include "config/version.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

using vesk_test::built_program;
using vesk_test::run_program;
using vesk_test::TempDir;
using Env = std::map<std::string, std::string>;

namespace {

// With no variable set, this one path serves as both the personal and the data directory. X11ROOT
// is put in front of it as plain text, so "/x11" gives "/x11/XFree86/lib/X11/.vesk-1.1/data".
const std::string default_dir = "/XFree86/lib/X11/.vesk-1.1/data";

// Rebuilds the programs' left-aligned 50-column field. Longer text is kept whole and pushes the "
// = " to the right: the 61-character path of the "long values" case is printed uncut.
std::string pad50 (const std::string &text)
{
  // The length is tested first because 50 - size () is unsigned: for 61 characters it would wrap
  // to a huge count and the string constructor would throw.
  return text.size () >= 50 ? text : text + std::string (50 - text.size (), ' ');
}

// The home directory GLib answers when HOME is not set.
std::string passwd_home ()
{
  // Looks up the real user id, so the expected value follows whichever account runs the tests.
  const passwd *entry = getpwuid (getuid ());
  // An account without an entry, or an entry without a directory, counts as "/".
  return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string version_line ()
{
  return std::string ("VESK version ") + VESK_VERSION + "\n";
}

// The values one zandrelb run should print. The first three are the raw inputs, with "(null)"
// standing for an unset variable; personal and data are the directories worked out from them.
struct Dirs
{
  // The case table fills these by position, so a change of order here silently shifts the values
  // of every case.
  std::string home, vesk_directory, vesk_datadir, personal, data;
};

// Builds zandrelb's whole output for a run that succeeds: the version line and 15 padded lines.
// The system veskrc lies under the data directory, while gtkrc and the files of the loop lie under
// the personal one.
std::string directory_report (const Dirs &d)
{
  std::string out = version_line ();
  out += pad50 (d.home) + " = g_get_home_dir();\n";
  out += pad50 (d.vesk_directory) + " = g_getenv(\"VESK_DIRECTORY\");\n";
  out += pad50 (d.vesk_datadir) + " = g_getenv(\"VESK_DATADIR\");\n";
  out += pad50 (d.personal) + " = vesk_directory();\n";
  out += pad50 (d.data) + " = vesk_data_directory();\n";
  out += pad50 (d.personal + "/gtkrc") + " = vesk_gtkrc();\n";
  out += pad50 (d.data + "/veskrc") + " = vesk_system_rc_file();\n";
  // The names stand in printing order, since the report is compared as one string.
  for (const char *name : { "devicerc", "ideas", "parasiterc", "veskrc", "unitrc", "menurc",
                            "pluginrc", "sessionrc" })
    out += pad50 (d.personal + "/" + name) + " = vesk_personal_rc_file(\"" + name + "\");\n";
  return out;
}

// Stream addresses differ from run to run, so they are replaced before comparing. A null stream
// printed as "(nil)" does not match the pattern and stays visible.
std::string mask_pointers (const std::string &text)
{
  static const std::regex pointer ("fp=0x[0-9a-f]+");
  return std::regex_replace (text, pointer, "fp=<p>");
}

std::string dump (int line, int column, int position, const std::string &buffer,
                  const std::string &tokenbuf)
{
  return "*** ParseInfo ***\nfp=<p> linenum=" + std::to_string (line) + " charnum="
         + std::to_string (column) + " position=" + std::to_string (position)
         + "\nbuffer_size=2048 tokenbuf_size=2048\nbuffer=>" + buffer + "<\ntokenbuf=>"
         + tokenbuf + "<\n";
}

// zandrel's lines up to its first dump.
std::string trace_head (const std::string &path, const std::string &name, const std::string &used)
{
  // The path appears three times as it was built, then once as the file really opened. The two
  // differ when the path is relative, because the parser puts the home directory in front; for an
  // absolute path callers pass the same string twice.
  return pad50 (path) + " = vesk_personal_rc_file(\"" + name + "\");\n"
         + "call parse_veskrc_file filename=" + path + "\n"
         + " SET GLOBAL variables !!!\n"
         + "parse_veskrc_file2 " + path + "\n"
         + "parse_veskrc_file2 " + used + "\n"
         + "fp=<p>\nset parse_info\nset parse_info done\n" + dump (1, 1, -1, "", "");
}

// Gives each test its own directory tree, so resource files written by one test cannot reach
// another.
class Programs : public ::testing::Test
{
protected:
  // Must stay the first member: the three paths below are initialised from it, and members are
  // initialised in declaration order.
  TempDir root;
  std::string home = root.file ("home");
  std::string personal = root.file ("personal");
  std::string data = root.file ("data");

  // The directories have to exist before a test writes a resource file, as g_file_set_contents
  // does not create parent folders.
  void SetUp () override
  {
    std::filesystem::create_directories (home);
    std::filesystem::create_directories (personal);
    std::filesystem::create_directories (data);
  }

  // The plain setup with all three directories absolute. Tests of relative, missing or redirected
  // directories spell out their own environment instead.
  Env env () const
  {
    return { { "HOME", home }, { "VESK_DIRECTORY", personal }, { "VESK_DATADIR", data } };
  }
};

} // namespace

// zandrelb

TEST_F (Programs, DirectoryReportForEachEnvironment)
{
  const std::string rel = "rel";
  struct Case
  {
    const char *what;
    Env env;
    Dirs dirs;
  };
  const std::string long_dir = "/" + std::string (60, 'l');
  // A relative personal directory is joined to the home directory or, when HOME is empty, to the
  // data directory. X11ROOT goes in front of both defaults and of a given VESK_DATADIR, but not of
  // an absolute VESK_DIRECTORY; an empty X11ROOT acts like an unset one. An empty HOME is taken as
  // it is, whereas an unset HOME falls back to the password entry.
  const Case cases[] = {
    { "nothing set", { { "HOME", home } },
      { home, "(null)", "(null)", default_dir, default_dir } },
    { "HOME unset", {}, { passwd_home (), "(null)", "(null)", default_dir, default_dir } },
    { "both absolute", env (), { home, personal, data, personal, data } },
    { "personal relative to home", { { "HOME", home }, { "VESK_DIRECTORY", "mine" } },
      { home, "mine", "(null)", home + "/mine", default_dir } },
    { "personal relative, no home",
      { { "HOME", "" }, { "VESK_DIRECTORY", "mine" }, { "VESK_DATADIR", data } },
      { "", "mine", data, data + "/mine", data } },
    { "root redirection", { { "HOME", home }, { "X11ROOT", "/x11" } },
      { home, "(null)", "(null)", "/x11" + default_dir, "/x11" + default_dir } },
    { "redirection of the data directory only",
      { { "HOME", home }, { "X11ROOT", "/x11" }, { "VESK_DIRECTORY", personal },
        { "VESK_DATADIR", data } },
      { home, personal, data, personal, "/x11" + data } },
    { "empty root", { { "HOME", home }, { "X11ROOT", "" } },
      { home, "(null)", "(null)", default_dir, default_dir } },
    { "relative root", { { "HOME", home }, { "X11ROOT", rel } },
      { home, "(null)", "(null)", rel + default_dir, rel + default_dir } },
    { "long values", { { "HOME", home }, { "VESK_DIRECTORY", long_dir } },
      { home, long_dir, "(null)", long_dir, default_dir } },
  };
  for (const Case &c : cases)
    {
      // The extra argument shows that the report does not depend on the command line.
      auto r = run_program (built_program ("zandrelb"), { "ignored" }, c.env);
      EXPECT_EQ (r.status, 0) << c.what;
      EXPECT_EQ (r.out, directory_report (c.dirs)) << c.what;
      EXPECT_EQ (r.err, "") << c.what;
    }
}

TEST_F (Programs, DirectoryReportEndsAtARelativeDataDirectory)
{
  auto r = run_program (built_program ("zandrelb"), {}, { { "HOME", home }, { "VESK_DATADIR", "data" } });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, version_line () + pad50 (home) + " = g_get_home_dir();\n"
                    + pad50 ("(null)") + " = g_getenv(\"VESK_DIRECTORY\");\n"
                    + pad50 ("data") + " = g_getenv(\"VESK_DATADIR\");\n"
                    + pad50 (default_dir) + " = vesk_directory();\n");
  EXPECT_NE (r.err.find ("VESK_DATADIR environment variable should be an absolute path."),
             std::string::npos);

  // A relative personal directory without a home needs the data directory
  // already for line 4.
  r = run_program (built_program ("zandrelb"), {},
                   { { "HOME", "" }, { "VESK_DIRECTORY", "mine" }, { "VESK_DATADIR", "data" } });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out.find ("vesk_directory();"), std::string::npos);
  EXPECT_NE (r.out.find ("= g_getenv(\"VESK_DATADIR\");\n"), std::string::npos);
}

// zandrelc

TEST_F (Programs, PluginListUsage)
{
  auto r = run_program (built_program ("zandrelc"), {}, env ());
  EXPECT_EQ (r.status, 0);
  // The example names the plug-ins folder of the personal directory, and the line ends in a space
  // before the newline.
  EXPECT_EQ (r.out, "ex: " + built_program ("zandrelc") + " " + personal + "/plug-ins \n");

  r = run_program (built_program ("zandrelc"), {}, { { "HOME", home }, { "X11ROOT", "/r" } });
  EXPECT_EQ (r.out, "ex: " + built_program ("zandrelc") + " /r" + default_dir + "/plug-ins \n");
}

TEST_F (Programs, PluginListShowsOwnerExecutableFiles)
{
  // An ASSERT that fails in here leaves just the lambda, not the test, and it compiles because the
  // lambda returns void.
  auto make = [] (const std::string &path, mode_t mode) {
    std::filesystem::create_directories (std::filesystem::path (path).parent_path ());
    ASSERT_TRUE (g_file_set_contents (path.c_str (), "#!/bin/sh\n", -1, nullptr));
    // The mode is set after writing, so the umask and the mode given by g_file_set_contents have
    // no influence.
    chmod (path.c_str (), mode);
  };
  // Of the files in this folder just "run" qualifies: 0644 has no execute bit at all, and 0610
  // grants execution to the group but not to the owner.
  make (root.file ("a/run"), 0700);
  make (root.file ("a/data"), 0644);
  make (root.file ("a/group-only"), 0610);
  make (root.file ("b/other"), 0755);
  // A directory normally carries the owner's execute bit too, so this checks that the mode alone
  // is not enough to be listed.
  std::filesystem::create_directories (root.file ("a/folder"));
  std::filesystem::create_directories (root.file ("empty"));
  make (home + "/plug-ins/mine", 0755);

  // Covers the forms a list entry may take: a plain folder, a missing one, one with a trailing
  // slash, an empty one and one starting with "~".
  std::string list = root.file ("a") + ";" + root.file ("missing") + ";" + root.file ("b") + "/;"
                     + root.file ("empty") + ";~/plug-ins";
  auto r = run_program (built_program ("zandrelc"), { list, "ignored" }, env ());
  EXPECT_EQ (r.status, 0);
  // Results follow the order of the list. Each folder holds at most one file that qualifies, so
  // the comparison does not depend on the order in which a directory is read. The slash after "b"
  // is not doubled, "~" comes out expanded, and the missing folder leaves no trace in either
  // stream.
  EXPECT_EQ (r.out, version_line () + root.file ("a/run") + "\n" + root.file ("b/other") + "\n"
                    + home + "/plug-ins/mine\n");
  EXPECT_EQ (r.err, "");

  r = run_program (built_program ("zandrelc"), { root.file ("empty") }, env ());
  EXPECT_EQ (r.out, version_line ());
}

TEST_F (Programs, PluginListReportsUnreadableFolders)
{
  // Root can open a folder of mode 0, so the error under test would not occur.
  if (geteuid () == 0)
    GTEST_SKIP () << "permissions do not bind root";
  std::filesystem::create_directories (root.file ("locked"));
  chmod (root.file ("locked").c_str (), 0);
  auto r = run_program (built_program ("zandrelc"), { root.file ("locked") }, env ());
  // Restored straight after the run and ahead of the checks, so the folder does not stay locked
  // whatever they find.
  chmod (root.file ("locked").c_str (), 0700);
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, version_line ());
  // An unreadable folder is reported on the error stream with a slash added to its name, yet the
  // exit status remains 0.
  EXPECT_EQ (r.err, built_program ("zandrelc") + ": error reading datafiles directory \""
                    + root.file ("locked") + "/\"\n");
}

// zandrel

TEST_F (Programs, RcCheckUsage)
{
  auto r = run_program (built_program ("zandrel"), {}, env ());
  EXPECT_EQ (r.status, 0);
  std::string p = built_program ("zandrel");
  // The list of examples is not the full set of accepted names: parasiterc is missing from it but
  // is parsed in a later test.
  EXPECT_EQ (r.out, p + " <rc file>\nex: " + p + " veskrc\nex: " + p + " unitrc\nex: " + p
                    + " menurc\nex: " + p + " pluginrc\nex: " + p + " sessionrc\nex: " + p
                    + " devicerc\nex: " + p + " ideas\n");
}

TEST_F (Programs, RcCheckTracesAValidFile)
{
  const std::string text = "(undo-levels 5)\n(show-tips no)\n";
  ASSERT_TRUE (g_file_set_contents ((personal + "/veskrc").c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "veskrc", "ignored" }, env ());
  EXPECT_EQ (r.status, 0);
  std::string path = personal + "/veskrc";
  EXPECT_EQ (mask_pointers (r.out), trace_head (path, "veskrc", path) + "status= 2\nstatus= 2\n"
                                        + dump (3, 1, int (text.size ()), text, "no"));
  EXPECT_EQ (r.err, "");
}

TEST_F (Programs, RcCheckReportsTheFirstError)
{
  // A document list is no resource file: its lines begin with a number.
  const std::string text = "3 /pictures/a.kel\n1 /pictures/b.kel\n";
  ASSERT_TRUE (g_file_set_contents ((personal + "/ideas").c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "ideas" }, env ());
  EXPECT_EQ (r.status, 1);
  std::string path = personal + "/ideas";
  // The error comes after a single character: reading "3" moves to column 2 and position 1,
  // although the buffer already holds the whole file. No statement was completed, so no status
  // line appears.
  EXPECT_EQ (mask_pointers (r.out), trace_head (path, "ideas", path) + dump (1, 2, 1, text, "3")
                                        + "error parsing: \"" + path + "\"\n"
                                        + "  at line 1 column 2\n  unexpected token: 3\n");
}

TEST_F (Programs, RcCheckOfAMissingFile)
{
  auto r = run_program (built_program ("zandrel"), { "nothing" }, env ());
  EXPECT_EQ (r.status, 1);
  std::string path = personal + "/nothing";
  // The output is compared unmasked, because a failed open prints "(nil)" instead of an address.
  // The trace ends there, without the parse_info lines or a dump.
  EXPECT_EQ (r.out, pad50 (path) + " = vesk_personal_rc_file(\"nothing\");\n"
                    + "call parse_veskrc_file filename=" + path + "\n"
                    + " SET GLOBAL variables !!!\n"
                    + "parse_veskrc_file2 " + path + "\nparse_veskrc_file2 " + path + "\n"
                    + "fp=(nil)\nerror opening: \"" + path + "\"\n");
}

// zandrel never makes the application's parasite list: each parasite
// statement is read whole, and its attach only logs the missing list.
TEST_F (Programs, RcCheckOfParasiterc)
{
  const std::string text =
    "# VESK parasiterc\n"
    "# This file will be entirely rewritten every time you quit the vesk.\n\n"
    "(parasite \"comment\" 1 \"a\\0b\\\"c\\\\d\\ze\n\xe9\")\n\n"
    "(parasite \"q\\\"name\\\"\" 3 \"last\")\n\n";
  std::string path = personal + "/parasiterc";
  ASSERT_TRUE (g_file_set_contents (path.c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "parasiterc" }, env ());
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (mask_pointers (r.out), trace_head (path, "parasiterc", path)
                                        + "status= 2\nstatus= 2\n"
                                        + dump (9, 1, int (text.size ()), text, "last"));
  // Expected once for each parasite statement, so the count shows that both reached the attach
  // step.
  const std::string assertion = "(parasite_list_add): assertion `list != NULL' failed.";
  int logged = 0;
  for (size_t at = 0; (at = r.err.find (assertion, at)) != std::string::npos; at++)
    logged++;
  EXPECT_EQ (logged, 2) << r.err;

  // The parasite is attached before its ")" is found missing.
  const std::string broken = "(parasite \"a\" 1 \"x\" 2)\n";
  ASSERT_TRUE (g_file_set_contents (path.c_str (), broken.c_str (), -1, nullptr));
  r = run_program (built_program ("zandrel"), { "parasiterc" }, env ());
  EXPECT_EQ (r.status, 1);
  // The reported column counts one extra for each quoted string: 21 characters up to and including
  // the "2" lead to column 22, and the two strings before it make 24.
  std::string tail = "error parsing: \"" + path + "\"\n  at line 1 column 24\n"
                     "  unexpected token: 2\n";
  // Without this check a short output would make the unsigned subtraction wrap, and substr would
  // throw instead of failing the test.
  ASSERT_GE (r.out.size (), tail.size ());
  EXPECT_EQ (r.out.substr (r.out.size () - tail.size ()), tail);
  EXPECT_NE (r.err.find (assertion), std::string::npos);
}

TEST_F (Programs, RcCheckJoinsEvenAnAbsoluteName)
{
  auto r = run_program (built_program ("zandrel"), { "/etc/passwd" }, env ());
  EXPECT_EQ (r.status, 1);
  // The name is appended after a slash even when it begins with one, hence the double slash. The
  // comparison takes the 50-column field and the space after it, so the joined path has to fit in
  // 50 characters.
  EXPECT_EQ (r.out.substr (0, 51), pad50 (personal + "//etc/passwd") + " ");
}

TEST_F (Programs, RcCheckOfARelativePersonalDirectory)
{
  // A relative root makes the default personal directory relative: the
  // traced parse takes it against the home directory.
  std::string relative = "rel" + default_dir;
  std::filesystem::create_directories (home + "/" + relative);
  ASSERT_TRUE (g_file_set_contents ((home + "/" + relative + "/veskrc").c_str (), "(a \"b\")\n",
                                    -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "veskrc" },
                        { { "HOME", home }, { "X11ROOT", "rel" } });
  EXPECT_EQ (r.status, 0);
  // The reported path stays relative while the opened one starts with the home directory. The
  // single statement is 8 characters including its newline, and its string is stored without the
  // quotes.
  EXPECT_EQ (mask_pointers (r.out),
             trace_head (relative + "/veskrc", "veskrc", home + "/" + relative + "/veskrc")
               + "status= 2\n" + dump (2, 1, 8, "(a \"b\")\n", "b"));
}

TEST_F (Programs, RcCheckReportsAnUndefinedTokenAsAParseError)
{
  // The first statement uses a token that is defined and succeeds, which shows that the failure
  // comes from the unknown name in the second and not from substitution as such.
  ASSERT_TRUE (g_file_set_contents ((personal + "/veskrc").c_str (),
                                    "(brush-path \"${vesk_dir}/brushes\")\n"
                                    "(pattern-path \"${nowhere}/patterns\")\n", -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "veskrc" }, env ());
  EXPECT_EQ (r.status, 1);
  std::string out = mask_pointers (r.out);
  // The order matters here: the message follows the status of the first statement and comes before
  // the dump of the failed one.
  EXPECT_NE (out.find ("status= 2\ntransform_path(): veskrc token referenced but not defined: "
                       "nowhere\n*** ParseInfo ***\n"),
             std::string::npos)
    << out;
  // The string is reported as written, with its token unreplaced. Its closing quote is the 35th
  // character of the line, which gives column 36, and the quoted string adds one more for 37.
  std::string tail = "error parsing: \"" + personal + "/veskrc\"\n  at line 2 column 37\n"
                     "  unexpected token: ${nowhere}/patterns\n";
  ASSERT_GE (out.size (), tail.size ());
  EXPECT_EQ (out.substr (out.size () - tail.size ()), tail);
}

TEST_F (Programs, RcCheckEndsAtARelativeDataDirectory)
{
  ASSERT_TRUE (g_file_set_contents ((personal + "/veskrc").c_str (), "", -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "veskrc" },
                        { { "HOME", home }, { "VESK_DIRECTORY", personal }, { "VESK_DATADIR", "d" } });
  EXPECT_EQ (r.status, 1);
  std::string path = personal + "/veskrc";
  // The absolute personal directory lets the path be built, so the first lines appear. The run
  // ends while the global variables are set, before the file is opened, which is why an empty file
  // is enough.
  EXPECT_EQ (r.out, pad50 (path) + " = vesk_personal_rc_file(\"veskrc\");\n"
                    + "call parse_veskrc_file filename=" + path + "\n SET GLOBAL variables !!!\n");
  EXPECT_NE (r.err.find ("VESK_DATADIR environment variable should be an absolute path."),
             std::string::npos);
}

TEST_F (Programs, RcCheckOfTheShippedResourceFile)
{
  std::string shipped = std::string (VESK_SOURCE_DIR) + "/data/veskrc";
  std::string text = vesk_test::read_file (shipped);
  // With an empty text both counts below could be 0 and agree without testing anything.
  ASSERT_FALSE (text.empty ());
  int statements = 0;
  // Counts parentheses that open a line; indented and commented ones are left out. A statement at
  // the very start of the file would be missed, as no newline precedes it.
  for (size_t at = 0; (at = text.find ("\n(", at)) != std::string::npos; at++)
    statements++;

  // The statements are counted in the source tree but the program reads the copy in the build
  // tree, so the copy must be up to date for the counts to agree.
  std::string folder = std::string (VESK_BINARY_DIR) + "/share/vesk";
  auto r = run_program (built_program ("zandrel"), { "veskrc" },
                        { { "HOME", home }, { "VESK_DIRECTORY", folder }, { "VESK_DATADIR", folder } });
  EXPECT_EQ (r.status, 0) << r.out;
  int reported = 0;
  for (size_t at = 0; (at = r.out.find ("status= 2\n", at)) != std::string::npos; at++)
    reported++;
  EXPECT_EQ (reported, statements);
  EXPECT_EQ (r.out.find ("error"), std::string::npos);
}

// zandrel on the plug-in and device files

namespace {

// Counts occurrences that do not overlap. The searched text must not be empty, since the position
// would then not advance and the loop would not end.
int count_of (const std::string &text, const std::string &what)
{
  int n = 0;
  for (size_t at = 0; (at = text.find (what, at)) != std::string::npos; at += what.size ())
    n++;
  return n;
}

} // namespace

TEST_F (Programs, RcCheckOfAPluginrc)
{
  // Four top-level statements. The "3 0" of the first procedure announces the three proc-arg
  // entries that follow it, and the second procedure announces none.
  const std::string text =
    "(plug-in-def \"/plug-ins/blur\" 1700000000\n"
    "             (proc-def \"plug_in_blur\" 1\n"
    "                       \"Blurs\" \"\" \"me\" \"me\" \"2024\" \"<Image>/Filters/Blur\"\n"
    "                       \"\" \"\" \"\" \"RGB*, GRAY*\"\n"
    "                       3 0\n"
    "                       (proc-arg 0 \"run_mode\" \"\")\n"
    "                       (proc-arg 13 \"image\" \"\")\n"
    "                       (proc-arg 16 \"drawable\" \"\")))\n"
    "\n"
    "(plug-in-def \"/plug-ins/a \\\"quoted\\\" name\" 1 (proc-def \"x\" 2 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" 0 0))\n"
    "(plug-in \"blur\" \"<Image>/Mine/Blur\")\n"
    "(menu-path \"<Image>/File/New\" \"<control>n\")\n";
  ASSERT_TRUE (g_file_set_contents ((personal + "/pluginrc").c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "pluginrc" }, env ());
  EXPECT_EQ (r.status, 0) << r.out;
  // No program of the file was scanned, so every record is reported.
  EXPECT_NE (r.out.find ("\"/plug-ins/blur\" executable not found\n"), std::string::npos);
  // The name is printed with its escapes resolved, so bare quotes appear inside the quoted path.
  EXPECT_NE (r.out.find ("\"/plug-ins/a \"quoted\" name\" executable not found\n"), std::string::npos);
  EXPECT_EQ (count_of (r.out, "status= 2\n"), 4);
  EXPECT_EQ (r.err, "");
}

TEST_F (Programs, RcCheckOfABrokenPluginrc)
{
  // The procedure announces two arguments but lists one, so the parser meets a closing parenthesis
  // where the second should begin.
  const std::string text = "(plug-in-def \"/plug-ins/blur\" 1\n"
                           "   (proc-def \"plug_in_blur\" 1 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" 2 0\n"
                           "      (proc-arg 0 \"run_mode\" \"\")))\n"
                           "(plug-in-def \"/plug-ins/never-read\" 1)\n";
  ASSERT_TRUE (g_file_set_contents ((personal + "/pluginrc").c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "pluginrc" }, env ());
  EXPECT_EQ (r.status, 1);
  EXPECT_NE (r.err.find ("error parsing pluginrc"), std::string::npos) << r.err;
  EXPECT_NE (r.out.find ("error parsing: \"" + personal + "/pluginrc\"\n"), std::string::npos)
    << r.out;
  // Parsing stops at the first bad statement, so the valid record after it is not taken in and not
  // reported.
  EXPECT_EQ (r.out.find ("never-read\" executable not found"), std::string::npos);
}

TEST_F (Programs, RcCheckOfADevicerc)
{
  const std::string text = "(device \"Core Pointer\"\n"
                           "        (mode screen)\n"
                           "        (axes 2 x y)\n"
                           "        (keys 2 \"<control>z\" \"\")\n"
                           "        (brush \"Circle (11)\")\n"
                           "        (tool \"Ellipse Select\")\n"
                           "        (foreground 255 128 0))\n"
                           "(device \"stylus\")\n"
                           "(device \"eraser\" (tool \"Levels\"))\n";
  ASSERT_TRUE (g_file_set_contents ((personal + "/devicerc").c_str (), text.c_str (), -1, nullptr));
  auto r = run_program (built_program ("zandrel"), { "devicerc" }, env ());
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (count_of (r.out, "status= 2\n"), 2);
  // "Levels" is no tool of the toolbox.
  EXPECT_NE (r.out.find ("  at line 9 column"), std::string::npos) << r.out;
  EXPECT_NE (r.out.find ("  unexpected token: Levels\n"), std::string::npos) << r.out;
}
