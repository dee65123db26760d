// Opening, saving and reverting images through the load and save handlers:
// round trips through the native file, the handler that runs, what a
// failure leaves behind, the File/Save and File/Revert commands.  The file
// dialogs are tested in file_dialogs_test.cpp.

#include "file_open_save_support.h"

#include "app/kel.h"

#include <glib/gstdio.h>

namespace {

using file_test::FileOpenSave;
using image_test::D;

// Drives file_open, file_save and the two menu commands with files in a temporary folder, then
// checks the image, the display, the disk and the recorded calls. Native files show that pixels
// survive the trip; the recording handlers show which handler ran and with what arguments. The
// fixture starts each test with empty call lists and no chosen handler, so a count of recorded
// calls refers to that test alone. Within a test the steps build on each other: files written
// early are opened later, and the counts run on.
TEST_F (FileOpenSave, NativeRoundTripByExtensionByMagicAndByChosenHandler)
{
  VeskImage *img = image_with_layer (6, 5);
  const std::vector<guchar> pixels = image_test::pixels_of (D (img->layers->data));
  // Without this, the zero expected after saving would prove nothing.
  ASSERT_NE (img->dirty, 0);

  // Saved by the extension of the raw name.
  const std::string path = dir_.file ("pic.kel");
  ASSERT_TRUE (file_save (img, path.c_str (), "pic.kel", RUN_INTERACTIVE));
  EXPECT_EQ (img->dirty, 0);
  EXPECT_STREQ (img->filename, path.c_str ());
  EXPECT_EQ (vesk_image_get_save_proc (img), nullptr) << "saving does not choose a handler";
  EXPECT_EQ (vesk_test::read_file (path).substr (0, 9), "vesk kel ");

  // Opened by its first bytes, whatever its name says.
  const std::string data = dir_.file ("pic.data");
  // No registered handler takes the extension "data", so only the first bytes can pick the native
  // one.
  ASSERT_EQ (g_rename (path.c_str (), data.c_str ()), 0);
  VeskImage *back = open_new (data, "pic.data");
  ASSERT_TRUE (back);
  EXPECT_EQ (back->dirty, 0);
  EXPECT_TRUE (back->undo_on);
  EXPECT_EQ (back->undo_stack, nullptr);
  EXPECT_EQ (image_test::pixels_of (D (back->layers->data)), pixels);

  // A name without extension saves only with a handler of the image's own.
  img->dirty = 1;
  const std::string plain = dir_.file ("plain");
  EXPECT_FALSE (file_save (img, plain.c_str (), "plain", RUN_INTERACTIVE));
  // The image's own handler stands in for the missing extension; the same save was refused just
  // before.
  vesk_image_set_save_proc (img, kel_save_);
  ASSERT_TRUE (file_save (img, plain.c_str (), "plain", RUN_INTERACTIVE));
  EXPECT_EQ (vesk_test::read_file (plain).substr (0, 9), "vesk kel ");

  // The handler chosen in the open dialog wins over the file's first bytes.
  load_file_proc = &record_load_;
  // The file begins with the native magic, so the recorded call proves that the choice came first.
  EXPECT_TRUE (open_new (data, "pic.data"));
  ASSERT_EQ (file_test::load_calls.size (), 1u);
  EXPECT_EQ (file_test::load_calls[0].filename, data);
}

TEST_F (FileOpenSave, HandlersReceiveTheRunModeAndBothNames)
{
  // A name that is no file reaches a prefix handler as it was given.
  VeskImage *opened = open_new ("test:far/away", "test:far/away");
  ASSERT_TRUE (opened);
  EXPECT_EQ (opened->dirty, 0);
  ASSERT_EQ (file_test::load_calls.size (), 1u);
  EXPECT_EQ (file_test::load_calls[0], (file_test::LoadCall { RUN_INTERACTIVE, "test:far/away",
                                                              "test:far/away" }));

  // The two names differ so that a mix-up between them would show.
  VeskImage *thumb = file_open_image ("x.rec", "raw", RUN_NONINTERACTIVE);
  ASSERT_TRUE (thumb);
  EXPECT_EQ (file_test::load_calls.back (),
             (file_test::LoadCall { RUN_NONINTERACTIVE, "x.rec", "raw" }));

  VeskImage *img = image_with_layer (3, 3);
  const std::string path = dir_.file ("out.rec");
  ASSERT_TRUE (file_save (img, path.c_str (), "out.rec", RUN_WITH_LAST_VALS));
  ASSERT_EQ (file_test::save_calls.size (), 1u);
  const file_test::SaveCall &call = file_test::save_calls[0];
  EXPECT_EQ (call.run_mode, RUN_WITH_LAST_VALS);
  EXPECT_EQ (call.image_ID, pdb_image_to_id (img));
  EXPECT_EQ (call.drawable_ID, drawable_ID (vesk_image_active_drawable (img)));
  EXPECT_EQ (call.filename, path);
  EXPECT_EQ (call.raw_filename, "out.rec");
}

TEST_F (FileOpenSave, FailuresLeaveEverythingAsItWas)
{
  VeskImage *img = image_with_layer (4, 4);
  vesk_image_set_filename (img, "/somewhere/old.kel");
  const int dirty = img->dirty;

  // Only the "pic.rec" case reaches the recording handler; the others find no handler or fail in
  // the native writer.
  file_test::save_fails = true;
  struct
  {
    const char *name;
    const char *why;
  } refused[] = {
    { "pic.xyz", "no handler for the extension" },
    { "noextension", "no handler at all" },
    { "pic.rec", "the handler fails" },
    { "missing/pic.kel", "the native writer cannot write there" },
  };
  for (const auto &c : refused)
    {
      const std::string path = dir_.file (c.name);
      vesk_test::LogCapture log;
      EXPECT_FALSE (file_save (img, path.c_str (), c.name, RUN_INTERACTIVE)) << c.why;
      EXPECT_EQ (img->dirty, dirty) << c.why;
      EXPECT_STREQ (img->filename, "/somewhere/old.kel") << c.why;
      EXPECT_FALSE (g_file_test (path.c_str (), G_FILE_TEST_EXISTS)) << c.why;
    }

  // Nothing to save without an active drawable: the handler is not run.
  VeskImage *empty = image (4, 4);
  EXPECT_FALSE (file_save (empty, dir_.file ("e.rec").c_str (), "e.rec", RUN_INTERACTIVE));
  // The one call is the one "pic.rec" made in the loop; the empty image added none.
  EXPECT_EQ (file_test::save_calls.size (), 1u);

  // A handler that does not take the standard arguments is never run.
  static ProcArg odd_args[] = { { PDB_INT32, "run_mode", "" }, { PDB_INT32, "filename", "" },
                                { PDB_STRING, "raw_filename", "" } };
  // The second argument is now a number where a string belongs. The array is static because the
  // fixture keeps the pointer after the test body ends.
  record_load_.db_info.args = odd_args;
  load_file_proc = &record_load_;
  EXPECT_FALSE (file_open ("test:x", "test:x"));
  EXPECT_TRUE (file_test::load_calls.empty ());
  load_file_proc = nullptr;

  const int images = vimage_count ();
  // Fourteen bytes with the closing zero, hence the explicit length. The text starts with the
  // native magic, so the file is not simply refused for want of a handler.
  const std::string damaged = dir_.write ("damaged.kel", std::string ("vesk kel file\0", 14)
                                                          + std::string (6, '\x7f'));
  file_test::load_fails = true;
  for (const std::string &name : { dir_.file ("absent.xyz"), damaged, dir_.file ("x.rec") })
    {
      vesk_test::LogCapture log;
      EXPECT_FALSE (file_open (name.c_str (), name.c_str ())) << name;
    }
  // A load that gives up part-way must not leave an image in the global list.
  EXPECT_EQ (vimage_count (), images);
}

TEST_F (FileOpenSave, SaveCommandSavesADirtyNamedImageInPlace)
{
  file_save_cmd (nullptr, nullptr);   // no display: nothing
  VeskImage *img = image_with_layer (4, 4);
  const std::string path = dir_.file ("in place.rec");
  vesk_image_set_filename (img, path.c_str ());
  show (img);

  vesk_image_clean_all (img);
  file_save_cmd (nullptr, nullptr);
  EXPECT_TRUE (file_test::save_calls.empty ()) << "a clean image is not saved";

  img->dirty = 2;
  file_save_cmd (nullptr, nullptr);
  ASSERT_EQ (file_test::save_calls.size (), 1u);
  EXPECT_EQ (file_test::save_calls[0].run_mode, RUN_WITH_LAST_VALS);
  EXPECT_EQ (file_test::save_calls[0].filename, path);
  // The command passes the last part of the path as the raw name.
  EXPECT_EQ (file_test::save_calls[0].raw_filename, "in place.rec");
  EXPECT_EQ (img->dirty, 0);

  img->dirty = 1;
  file_test::save_fails = true;
  vesk_test::LogCapture log;
  file_save_cmd (nullptr, nullptr);
  EXPECT_TRUE (log.contains ("Save failed: in place.rec"));
  // A failed save keeps the image dirty, so its changes still count as unsaved.
  EXPECT_EQ (img->dirty, 1);
}

TEST_F (FileOpenSave, RevertShowsTheFileAgainInTheActiveDisplay)
{
  VeskImage *img = image_with_layer (5, 5);
  const std::vector<guchar> saved = image_test::pixels_of (D (img->layers->data));
  VDisplay &display = show (img);

  {
    vesk_test::LogCapture log;
    file_revert (nullptr, nullptr);
    EXPECT_TRUE (log.contains ("Can't revert. No filename associated with this image"));
    EXPECT_EQ (display.image, img);
  }

  const std::string path = dir_.file ("revert.kel");
  ASSERT_TRUE (file_save (img, path.c_str (), "revert.kel", RUN_INTERACTIVE));
  // Overwritten in memory only, so the saved pixels can come back from nowhere but the file.
  image_test::fill (D (img->layers->data), { 9, 9, 9 });
  img->dirty = 3;
  VeskImage *old = img;
  // GLib sets old to null when the image goes; img keeps the address.
  g_object_add_weak_pointer (G_OBJECT (old), reinterpret_cast<gpointer *> (&old));

  file_revert (nullptr, nullptr);
  // The old image may be freed by now, so img is compared as an address and never followed.
  ASSERT_NE (display.image, img);
  EXPECT_EQ (old, nullptr) << "the display let go of the old image";
  VeskImage *reverted = display.image;
  EXPECT_EQ (reverted->dirty, 0);
  EXPECT_EQ (reverted->undo_stack, nullptr);
  EXPECT_STREQ (reverted->filename, path.c_str ());
  EXPECT_EQ (image_test::pixels_of (D (reverted->layers->data)), saved);

  // With the file gone the load fails, and the display has to keep the image it shows.
  ASSERT_EQ (g_unlink (path.c_str ()), 0);
  vesk_test::LogCapture log;
  file_revert (nullptr, nullptr);
  EXPECT_TRUE (log.contains ("Revert failed."));
  EXPECT_EQ (display.image, reverted);
}

} // namespace
