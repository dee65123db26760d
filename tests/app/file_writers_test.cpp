// Every writer of a user's file keeps the old file, and its mode, when a
// write fails; every reader of a named file refuses a pipe instead of
// waiting on it.

#include "app/file_thumbnail.h"
#include "app/kel.h"
#include "app/tips_dialog.h"
#include "colour/levels.h"
#include "config/veskrc.h"
#include "config/veskrc_writer.h"
#include "config/veskunit.h"
#include "config/vesk_dirs.h"
#include "dialogs/docindex.h"
#include "dialogs/paths_dialog.h"
#include "model/image_support.h"
#include "pixels/temp_buf.h"
#include "procedure_defs/procedural_db_cmds.h"
#include "procedures/procedural_db.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "resources/resource_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// Sets the mode after the contents, so the result depends neither on the umask nor on the mode an
// earlier file had. ASSERT_TRUE returns from this helper alone: when it fails the calling test
// goes on, already marked as failed.
void write_with_mode (const std::string &path, const std::string &bytes, mode_t mode)
{
  ASSERT_TRUE (g_file_set_contents (path.c_str (), bytes.data (), gssize (bytes.size ()), nullptr));
  chmod (path.c_str (), mode);
}

// Copies the path into a std::string, because the C string from vesk_personal_rc_file is the
// caller's to free.
std::string personal (const char *name)
{
  char *path = vesk_personal_rc_file (name);
  std::string result = path;
  g_free (path);
  return result;
}

// The database is set up after the image state and freed before it, and its procedures are
// registered once it exists. The dump writer below is reached by procedure name and needs them.
class FileWriters : public image_test::ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    procedural_db_init ();
    register_procedural_db_procedures ();
  }
  void TearDown () override
  {
    procedural_db_free ();
    ImageTest::TearDown ();
  }

  vesk_test::TempDir dir;
};

} // namespace

TEST_F (FileWriters, AWriteThatFailsKeepsTheOldFileAndItsMode)
{
  VeskImage *img = image (64, 64, RGB);
  add_layer (img, 64, 64, RGB_IMAGE, "L", { 10, 20, 30 });
  GSList *points = g_slist_append (nullptr, path_point_new (1, 1, 2));
  Path *path = path_new (img, 1, points, 0, 2, 0, 0, "p");
  TempBuf *preview = file_make_thumbnail_preview (img);   // the image's own
  const std::string image_file = dir.write ("image.png", std::string (200, 'i'));

  // Each family of writers, with the file it replaces.  The limit lets no
  // new file reach its full size.
  struct Case
  {
    const char *family;
    std::string file;
    // Brings each writer down to one question, whether it claims to have written. The lambdas hold
    // the test's locals by reference, so the table must not outlive them.
    std::function<bool ()> write;
  } cases[] = {
    { "path export", dir.file ("path.txt"),
      [&] { return paths_export_file (path, dir.file ("path.txt").c_str ()); } },
    { "levels file", dir.file ("levels"),
      [&] {
        LevelsDialog levels;
        return levels_save_file (&levels, dir.file ("levels").c_str ()) != FALSE;
      } },
    { "database dump", dir.file ("dump"),
      [&] {
        std::string name = dir.file ("dump");
        Argument arg = {};
        arg.arg_type = PDB_STRING;
        arg.value.pdb_pointer = name.data ();
        gint n = 0;
        Argument *values = procedural_db_execute ("vesk_procedural_db_dump", &arg, 1, &n);
        const bool ok = values && values[0].value.pdb_int == PDB_SUCCESS;
        // One more than n, since values[0] is the status and the n results follow it.
        procedural_db_destroy_args (values, n + 1);
        return ok;
      } },
    { "native file", dir.file ("image.kel"),
      [&] { return kel_save_file (img, dir.file ("image.kel").c_str (), COMPRESS_RLE) != FALSE; } },
    { "thumbnail", dir.file (".xvpics/image.png"),
      [&] { return file_save_thumbnail (img, image_file.c_str (), preview) != FALSE; } },
    { "resource", dir.file ("colours.gpl"),
      [&] {
        return resource_file_write (dir.file ("colours.gpl").c_str (), std::string (300, 'c'),
                                    RESOURCE_FILE_REPLACE);
      } },
    { "personal file", personal ("unitrc"), [] { return unitrc_save () != FALSE; } },
    { "personal veskrc", personal ("veskrc"),
      [] {
        save_veskrc_strings ("a-token", std::string (300, 'v').c_str ());
        return true;
      } },
  };
  // The thumbnail's folder must exist before the loop, as the loop first puts an old file in it.
  std::filesystem::create_directories (dir.file (".xvpics"));
  chmod (dir.file (".xvpics").c_str (), 0755);
  const std::string old (120, 'o');
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.family);
      // 0604 is a mode that the usual umasks do not produce (022 gives 0644, 077 gives 0600), so a
      // writer that made a new file without copying the mode would show.
      write_with_mode (c.file, old, 0604);
      // Counted after the old file is in place: a replaced file leaves the number as it was, while
      // a forgotten temporary file raises it by one.
      const size_t before = vesk_test::folder_entries (dir.path ());
      // The writer runs in a child so that the limit does not bind this process, which runs the
      // same writer again without it below. The log is caught and judged inside the child, because
      // only one answer comes back.
      auto end = vesk_test::run_in_child (
        [&] {
          vesk_test::LogCapture log;
          const bool written = c.write ();
          // The veskrc writer answers nothing: its message tells.
          return !written || log.contains ("Can't rename");
        },
        20, 32);
      EXPECT_EQ (end, vesk_test::ChildEnd::TRUE_ANSWER);
      EXPECT_EQ (vesk_test::read_file (c.file), old);
      EXPECT_EQ (vesk_test::file_mode (c.file), 0604u);
      EXPECT_EQ (vesk_test::folder_entries (dir.path ()), before) << "a temporary file was left";

      // Without the limit the same writer replaces the file, keeping its mode
      // (a thumbnail takes the mode of its image instead).
      EXPECT_TRUE (c.write ());
      // Guards the checks above: a writer that did nothing at all would also have kept the old
      // file.
      EXPECT_NE (vesk_test::read_file (c.file), old);
      if (c.file != dir.file (".xvpics/image.png"))
        {
          EXPECT_EQ (vesk_test::file_mode (c.file), 0604u);
        }
    }
  // The copy kept of the user's veskrc is as private as the file itself.
  EXPECT_EQ (vesk_test::file_mode (personal ("veskrc") + ".old"), 0604u);
  path_free (path);
}

TEST_F (FileWriters, AMessageSaysWhichStepFailedOnWhichFile)
{
  VeskImage *img = image (8, 8, RGB);
  add_layer (img, 8, 8, RGB_IMAGE, "L", { 1, 2, 3 });
  const std::string file = dir.write ("keep.kel", std::string (50, 'k'));
  auto end = vesk_test::run_in_child (
    [&] {
      vesk_test::LogCapture log;
      // The message must hold the step, the file's name and the system's own text for the error,
      // here the one for a file over the size limit.
      return !kel_save_file (img, file.c_str (), COMPRESS_RLE)
             && log.contains ("write failed on " + file + ": File too large");
    },
    20, 40);
  EXPECT_EQ (end, vesk_test::ChildEnd::TRUE_ANSWER);
}

TEST_F (FileWriters, NamedReadersRefuseAPipeInsteadOfWaiting)
{
  const std::string fifo = dir.file ("fifo");
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here. A reader that does not look at the kind of file first would hang.
  ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
  VeskImage *img = image (8, 8, RGB);
  struct Case
  {
    const char *reader;
    std::function<bool ()> read;   // true when it refused the pipe
  } cases[] = {
    { "tips", [&] {
        // Nothing is returned to check, so coming back at all is the proof.
        tips_read_file (fifo.c_str ());
        return true;
      } },
    { "resource file", [&] { return parse_veskrc_file (fifo.c_str ()) == FALSE; } },
    { "palette", [&] {
        // The list's length stands in for a result: a palette that was refused adds no entry.
        const size_t before = palette_list.size ();
        palette_load (fifo.c_str ());
        return palette_list.size () == before;
      } },
    { "gradient", [&] {
        const size_t before = gradient_list.size ();
        grad_load_gradient (fifo.c_str ());
        return gradient_list.size () == before;
      } },
    { "native file", [&] { return kel_load_file (fifo.c_str ()) == nullptr; } },
    { "levels", [&] {
        LevelsDialog levels;
        return levels_load_file (&levels, fifo.c_str ()) == FALSE;
      } },
    { "paths", [&] {
        vesk_test::LogCapture log;
        paths_import_file (img, fifo.c_str (), 0);
        // Without a return value to test, the refusal is read from the log.
        return log.contains ("Unable to open file");
      } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.reader);
      // Each reader gets its own child, so one that hangs gives a wrong end for its case instead
      // of blocking the whole test run.
      EXPECT_EQ (vesk_test::run_in_child (c.read, 5), vesk_test::ChildEnd::TRUE_ANSWER);
    }
}
