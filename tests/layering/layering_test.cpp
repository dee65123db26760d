// The check that every include points down the order of folders.

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Runs the layering script as a child process and judges it by exit status and printed lines: 0
// and no output for a tree in order, 1 and a line per upward include, 2 when the tree gives no
// order. Apart from the run over the project's own sources, the tests build a small temporary
// tree, change a file or two and check that.
const std::string script = VESK_SOURCE_DIR "/scripts/check-layering";

// A tree of two core folders, "low" below "high", the programs above both
// and a test folder outside the order.
struct FixtureTree
{
  vesk_test::TempDir dir;

  FixtureTree ()
  {
    for (const char *sub : { "low", "high", "programs", "tests", "scripts" })
      ::mkdir (dir.file (sub).c_str (), 0700);
    // The first folder listed is the lowest. The list runs over a line break, so the script has to
    // read past one line.
    dir.write ("CMakeLists.txt", "set(VESK_CORE_DIRS low\n    high)\n");
    dir.write ("low/a.h", "#pragma once\n");
    dir.write ("high/b.h", "#pragma once\n#include \"low/a.h\"\n");
    dir.write ("high/b.cpp", "#include \"high/b.h\"\n#include \"low/a.h\"\n#include <glib.h>\n");
    dir.write ("programs/main.cpp", "#include \"high/b.h\"\n");
    dir.write ("tests/t.cpp", "#include \"high/b.h\"\n#include \"programs/x.h\"\n");
  }

  vesk_test::RunResult check () const { return check_tree (dir.path ()); }

  static vesk_test::RunResult check_tree (const std::string &root)
  {
    // getenv gives null when PATH is unset, and no string can be built from that, hence the
    // fallback.
    return vesk_test::run_program ("/usr/bin/env", { "python3", script, root },
                                   { { "PATH", std::getenv ("PATH") ? std::getenv ("PATH") : "/usr/bin" } });
  }
};

// The project's own sources: every include points down.
TEST (Layering, TheSourceTreeHasNoUpwardInclude)
{
  vesk_test::RunResult run = FixtureTree::check_tree (VESK_SOURCE_DIR);
  EXPECT_EQ (run.status, 0) << run.out << run.err;
  EXPECT_EQ (run.out, "");
}

TEST (Layering, DownwardAndSideIncludesPass)
{
  FixtureTree tree;
  vesk_test::RunResult run = tree.check ();
  EXPECT_EQ (run.status, 0) << run.out << run.err;
  EXPECT_EQ (run.out, "");
}

TEST (Layering, EachUpwardIncludeIsReportedWithItsLine)
{
  FixtureTree tree;
  tree.dir.write ("low/a.cpp", "#include \"low/a.h\"\n\n  #  include \"high/b.h\"\n#include \"programs/p.h\"\n");
  vesk_test::RunResult run = tree.check ();
  EXPECT_EQ (run.status, 1);
  EXPECT_EQ (run.out, "low/a.cpp:3: includes \"high/b.h\" from a folder above\n"
                      "low/a.cpp:4: includes \"programs/p.h\" from a folder above\n");
}

TEST (Layering, OnlyTheListedIncludeIsAllowed)
{
  FixtureTree tree;
  tree.dir.write ("low/a.cpp", "#include \"high/b.h\"\n#include \"programs/p.h\"\n");
  // The entry excuses one file and header pair; the second include still makes the status 1.
  tree.dir.write ("scripts/layering-allowed", "# why\nlow/a.cpp -> high/b.h\n");
  vesk_test::RunResult run = tree.check ();
  EXPECT_EQ (run.status, 1);
  EXPECT_EQ (run.out, "low/a.cpp:2: includes \"programs/p.h\" from a folder above\n");
}

TEST (Layering, ATreeWithoutAnOrderIsRefused)
{
  FixtureTree tree;
  tree.dir.write ("CMakeLists.txt", "project(x)\n");
  EXPECT_EQ (tree.check ().status, 2);
}

} // namespace
