// The pattern selection dialog: cell size from the grid width, patterns
// drawn centred in their cells with the frame on the shown one, clicks that
// make a pattern active or pick it for a plug-in, the plug-in callback and
// its closing run, the enlarged popup, Refresh, and dialogs whose callback
// procedure has gone.

#include "dialogs/pattern_select.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Writes the most significant byte first, so 258 becomes 0, 0, 1, 2. The braces build the string
// from four separate characters, which keeps zero bytes that a C string would end at.
std::string be32 (guint32 v)
{
  return { char (v >> 24), char (v >> 16), char (v >> 8), char (v) };
}

// A pattern file of one colour (1 or 3 bytes).
std::string pattern_file (const std::string &name, int width, int height,
                          std::vector<guchar> colour)
{
  // The first field is the offset of the pixels: six four-byte fields make 24, then the name and
  // its terminator, so "Alpha" gives 24 + 5 + 1 = 30. The order of the fields is the file layout
  // and must not change.
  std::string bytes = be32 (guint32 (24 + name.size () + 1)) + be32 (1) + be32 (guint32 (width))
                      + be32 (guint32 (height)) + be32 (guint32 (colour.size ())) + "VPAT" + name;
  // Already counted by the + 1 in the header size; without it the pixel data would start one byte
  // early.
  bytes += '\0';
  for (int i = 0; i < width * height; i++)
    bytes.append (colour.begin (), colour.end ());
  return bytes;
}

// What the callback procedure was run with.
struct CallbackRun
{
  std::string name;
  // The length is the byte count the caller passed, kept apart from data so that a test can check
  // it against width * height * bytes.
  int width, height, bytes, length;
  std::vector<guchar> data;
  int closing;
};
// Kept outside the fixture because the invoker is a plain function with no access to a test
// object. SetUp empties it, so each test counts from zero.
std::vector<CallbackRun> runs;
// Any value other than PDB_SUCCESS makes the invoker report failure, though the run is still
// recorded.
PDBStatusType callback_status = PDB_SUCCESS;

// The order is a contract with callback_invoker, which reads its arguments by position, and the
// number of entries must equal the 7 in callback_proc.
ProcArg callback_args[] = {
  { PDB_STRING, "name", "" },   { PDB_INT32, "width", "" },   { PDB_INT32, "height", "" },
  { PDB_INT32, "bytes", "" },   { PDB_INT32, "length", "" },  { PDB_INT8ARRAY, "data", "" },
  { PDB_INT32, "closing", "" },
};

// Declared ahead because the record and the invoker need each other: the record stores the
// function's address, and the function builds its return value from the record.
Argument *callback_invoker (Argument *args);

ProcRecord callback_proc = {
  "test_pattern_callback", "", "", "", "", "", INTERNAL, 7, callback_args, 0, nullptr,
  { { callback_invoker } },
};

Argument *callback_invoker (Argument *args)
{
  CallbackRun run;
  run.name = static_cast<const char *> (args[0].value.pdb_pointer);
  run.width = args[1].value.pdb_int;
  run.height = args[2].value.pdb_int;
  run.bytes = args[3].value.pdb_int;
  run.length = args[4].value.pdb_int;
  const guchar *data = static_cast<const guchar *> (args[5].value.pdb_pointer);
  // Copies the bytes, so tests can compare them after the call has returned and the caller's array
  // may be gone. The length must have been read from args[4] before this.
  run.data.assign (data, data + run.length);
  run.closing = args[6].value.pdb_int;
  runs.push_back (run);
  return procedural_db_return_args (&callback_proc, callback_status == PDB_SUCCESS);
}

// Packs the pixel as 0xRRGGBB from the preview's own buffer, not from the screen. Rows are
// rowstride bytes apart, which may be more than three times the width, so the offset can't be
// worked out from the width alone.
uint32_t grid_pixel (PatternSelect *psp, int x, int y)
{
  GtkPreview *preview = GTK_PREVIEW (psp->preview);
  const guchar *p = preview->buffer + size_t (y) * preview->rowstride + size_t (x) * 3;
  return uint32_t (p[0]) << 16 | uint32_t (p[1]) << 8 | p[2];
}

// Sends a left-button event straight to the preview. The handlers have run by the time it returns,
// so callers can check the result at once. Coordinates are relative to the preview, which must
// already have a window.
gboolean button_event (PatternSelect *psp, GdkEventType type, double x, double y)
{
  GdkEvent *event = gdk_event_new (type);
  // Freeing the event drops a reference on its window, so the event needs one of its own;
  // otherwise the preview would lose its window's reference.
  event->button.window = GDK_WINDOW (g_object_ref (psp->preview->window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = 1;
  event->button.device = gdk_device_get_core_pointer ();
  gboolean handled = gtk_widget_event (psp->preview, event);
  gdk_event_free (event);
  return handled;
}

// Lays the grid out for a preview of that width, as an allocation does.
void allocate (PatternSelect *psp, int width, int height = 192)
{
  // Starts from the present allocation so that the position stays as it is and only the size
  // changes.
  GtkAllocation allocation = psp->preview->allocation;
  allocation.width = width;
  allocation.height = height;
  gtk_widget_size_allocate (psp->preview, &allocation);
}

// Gives each test its own pattern directory, a procedure database holding the callback, and an
// empty run list. Since the dialogs, patterns and path are globals, TearDown has to put all of
// them back or the next test would start with leftovers.
class PatternSelectTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    procedural_db_init ();
    procedural_db_register (&callback_proc);
    runs.clear ();
    callback_status = PDB_SUCCESS;
    old_path_ = pattern_path;
    // Must be a GLib copy, because TearDown releases it with g_free before restoring the saved
    // pointer.
    pattern_path = g_strdup (dir_.path ().c_str ());
  }
  void TearDown () override
  {
    // Ends only because closing a dialog takes it out of the list; the front is read afresh on
    // each round.
    while (!pattern_plugin_dialogs.empty ())
      {
        PatternSelect *psp = pattern_plugin_dialogs.front ();
        g_free (psp->callback_name);
        // Cleared at once so that the close below neither uses the freed name nor runs the
        // callback during teardown.
        psp->callback_name = nullptr;
        pattern_select_close (nullptr, psp);
      }
    if (pattern_main_dialog)
      {
        // Fetched first, because the dialog structure can't be read once it has been freed.
        GtkWidget *shell = pattern_main_dialog->shell;
        pattern_select_dialog_free ();
        gtk_widget_destroy (shell);
      }
    // Comes after the dialogs are gone, since each keeps a pointer to the pattern it shows.
    patterns_free ();
    g_free (pattern_path);
    pattern_path = old_path_;
    procedural_db_free ();
  }

  // Only puts the file on disk; the pattern list changes at the next load or Refresh.
  void write (const std::string &file, const std::string &bytes) { dir_.write (file, bytes); }
  void load () { patterns_init (FALSE); }

  PatternSelect *open_main ()
  {
    create_pattern_dialog ();
    PatternSelect *psp = pattern_main_dialog;
    EXPECT_NE (psp, nullptr);
    // Events need the preview's window, so the dialog must be mapped before a test clicks in it.
    widget_test::wait_for ([psp] { return gtk_widget_get_mapped (psp->preview); });
    // Fixes the grid at six 32-pixel columns whatever size the window got, which the pixel and
    // click coordinates in the tests depend on.
    allocate (psp, 192);
    return psp;
  }

  PatternSelect *open_plugin (const char *initial)
  {
    PatternSelect *psp = pattern_select_new ("Pick one", initial);
    // The name and the list entry are set by hand here. The list is what
    // pattern_select_dialogs_check and TearDown go through, and the name is a GLib copy because it
    // is released with g_free.
    psp->callback_name = g_strdup (callback_proc.name);
    pattern_plugin_dialogs.push_back (psp);
    widget_test::wait_for ([psp] { return gtk_widget_get_mapped (psp->preview); });
    allocate (psp, 192);
    return psp;
  }

  vesk_test::TempDir dir_;
  char *old_path_ = nullptr;
};

} // namespace

TEST (PatternSelectCells, SizeLeavesTheSmallestStrip)
{
  struct Case
  {
    int width, size, columns;
  };
  // The smallest remainder wins: for 230, a 32-pixel cell leaves 6 and 37 leaves 8, but 38 leaves
  // 2. A 46-pixel cell would divide 230 exactly, so the expected 38 also shows that the search
  // stops below 46.
  const Case cases[] = {
    { 200, 40, 5 },   // 200 mod 40 = 0 ends the search
    { 192, 32, 6 },
    { 230, 38, 6 },   // remainder 2
    { 44, 44, 1 },
    { 10, 32, 1 },    // narrower than a cell: one column all the same
  };
  for (const Case &c : cases)
    {
      int columns = 0;
      EXPECT_EQ (pattern_select_cell_size (c.width, &columns), c.size) << c.width;
      EXPECT_EQ (columns, c.columns) << c.width;
    }
}

TEST_F (PatternSelectTest, MainDialogShowsTheActivePatternCentredAndFramed)
{
  write ("a", pattern_file ("Alpha", 20, 20, { 255, 0, 0 }));
  write ("b", pattern_file ("Beta", 64, 64, { 0, 0, 255 }));
  // Third in the grid, so its cell starts at x = 64. A 2-pixel pattern is centred at (32 - 2) / 2
  // = 15, and the grey value 100 is 0x64.
  write ("c", pattern_file ("Grey", 2, 2, { 100 }));
  load ();
  PatternSelect *psp = open_main ();

  EXPECT_STREQ (GTK_WINDOW (psp->shell)->wmclass_name, "patternselection");
  EXPECT_STREQ (GTK_WINDOW (psp->shell)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (psp->shell)), translated ("Pattern Selection"));
  EXPECT_NE (widget_test::find_button (psp->shell, translated ("Refresh")), nullptr);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->name_label)), "Alpha");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->size_label)), "(20 X 20)");
  EXPECT_EQ (psp->columns, 6);

  // 20×20 at offset 6 of its 32-pixel cell, inside the frame.
  EXPECT_EQ (grid_pixel (psp, 5, 6), 0xffffffu);
  EXPECT_EQ (grid_pixel (psp, 6, 6), 0xff0000u);
  // The last coloured pixel is 6 + 20 - 1 = 25, so 26 is background again.
  EXPECT_EQ (grid_pixel (psp, 25, 25), 0xff0000u);
  EXPECT_EQ (grid_pixel (psp, 26, 25), 0xffffffu);
  EXPECT_EQ (grid_pixel (psp, 0, 0), 0x000000u) << "frame";
  EXPECT_EQ (grid_pixel (psp, 31, 17), 0x000000u) << "frame";
  // 64×64 shows its top-left 30×30 at offset 1, without a frame.
  EXPECT_EQ (grid_pixel (psp, 32, 0), 0xffffffu);
  EXPECT_EQ (grid_pixel (psp, 33, 1), 0x0000ffu);
  // Clipped to 30 pixels from x = 33, the pattern ends at 62 and leaves a one-pixel border at 63.
  EXPECT_EQ (grid_pixel (psp, 62, 30), 0x0000ffu);
  EXPECT_EQ (grid_pixel (psp, 63, 31), 0xffffffu);
  // A grey pattern shows its value in all three channels.
  EXPECT_EQ (grid_pixel (psp, 64 + 15, 15), 0x646464u);

  // And that is what the window shows.
  widget_test::process_events ();
  const GtkAllocation at = psp->preview->allocation;
  // Grid coordinates have to be moved by the preview's place in the window before they can be
  // compared with window pixels.
  EXPECT_EQ (widget_test::window_pixel (psp->shell, at.x + 6, at.y + 6), 0xff0000u);
  EXPECT_EQ (widget_test::window_pixel (psp->shell, at.x + 33, at.y + 1), 0x0000ffu);
}

TEST_F (PatternSelectTest, ClicksMakeAPatternActiveAndMissOutsideTheCells)
{
  // Thirteen patterns in six columns fill rows of 6, 6 and 1. The names run from Pa to Pm, so
  // index 8 is Pi.
  for (int i = 0; i < 13; i++)
    write ("p" + std::to_string (i),
           pattern_file ("P" + std::string (1, char ('a' + i)), 8, 8, { guchar (i * 10) }));
  load ();
  PatternSelect *psp = open_main ();
  widget_test::PointerGrabLock lock;
  ASSERT_EQ (psp->rows, 3);

  button_event (psp, GDK_BUTTON_PRESS, 32 * 2 + 5, 32 + 5);   // row 1, column 2: index 8
  button_event (psp, GDK_BUTTON_RELEASE, 32 * 2 + 5, 32 + 5);
  ASSERT_NE (current_pattern, nullptr);
  EXPECT_EQ (current_pattern->index, 8);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->name_label)), "Pi");
  EXPECT_EQ (psp->frame_row, 1);
  EXPECT_EQ (psp->frame_col, 2);
  EXPECT_EQ (grid_pixel (psp, 0, 0), 0xffffffu) << "the old frame is cleared";
  EXPECT_EQ (grid_pixel (psp, 64, 32), 0x000000u);

  // Row 2, column 1 would be index 13, which does not exist.
  button_event (psp, GDK_BUTTON_PRESS, 32 + 5, 64 + 5);
  button_event (psp, GDK_BUTTON_RELEASE, 32 + 5, 64 + 5);
  EXPECT_EQ (current_pattern->index, 8);

  // At 230 pixels the cells are 38 wide, 6 columns: the 2-pixel strip at
  // the right belongs to no cell and must not pick the next row's first.
  allocate (psp, 230);
  ASSERT_EQ (psp->cell_width, 38);
  // 229 / 38 gives column 6, one past the last; taken as an index, 0 * 6 + 6 would wrongly select
  // the first pattern of row 1.
  button_event (psp, GDK_BUTTON_PRESS, 229, 5);
  button_event (psp, GDK_BUTTON_RELEASE, 229, 5);
  EXPECT_EQ (current_pattern->index, 8);

  // The active pattern chosen elsewhere is shown in the main dialog.
  select_pattern (loaded_patterns[3]);
  EXPECT_EQ (psp->frame_col, 3);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->name_label)), "Pd");
}

TEST_F (PatternSelectTest, PluginDialogRunsItsCallbackOnReleaseAndOnceOnClose)
{
  write ("a", pattern_file ("Alpha", 2, 1, { 1, 2, 3 }));
  write ("b", pattern_file ("Beta", 1, 1, { 9 }));
  load ();
  // Remembered before the dialog opens, to compare with after the click.
  VPattern *active = get_active_pattern ();
  PatternSelect *psp = open_plugin ("Beta");
  widget_test::PointerGrabLock lock;
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (psp->shell)), std::string ("Pick one"));
  EXPECT_EQ (widget_test::find_button (psp->shell, translated ("Refresh")), nullptr);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->name_label)), "Beta");
  EXPECT_EQ (psp->frame_col, 1);

  // Alpha is in the first cell. The press selects it, and the release makes the one callback run
  // checked below.
  button_event (psp, GDK_BUTTON_PRESS, 5, 5);
  button_event (psp, GDK_BUTTON_RELEASE, 5, 5);
  EXPECT_EQ (get_active_pattern (), active) << "a plug-in dialog leaves the active pattern";
  ASSERT_EQ (runs.size (), 1u);
  EXPECT_EQ (runs[0].name, "Alpha");
  EXPECT_EQ (runs[0].width, 2);
  EXPECT_EQ (runs[0].height, 1);
  EXPECT_EQ (runs[0].bytes, 3);
  EXPECT_EQ (runs[0].length, 6);
  EXPECT_EQ (runs[0].data, (std::vector<guchar>{ 1, 2, 3, 1, 2, 3 }));
  EXPECT_EQ (runs[0].closing, 0);

  // A release after a press outside every cell still reports the pattern.
  button_event (psp, GDK_BUTTON_PRESS, 150, 150);
  button_event (psp, GDK_BUTTON_RELEASE, 150, 150);
  ASSERT_EQ (runs.size (), 2u);
  EXPECT_EQ (runs[1].name, "Alpha");

  // A failing callback is reported and the dialog stays.
  callback_status = PDB_EXECUTION_ERROR;
  {
    vesk_test::LogCapture log;
    pattern_select_notify (psp, FALSE);
    EXPECT_TRUE (log.contains (translated ("failed to run pattern callback function")));
  }
  callback_status = PDB_SUCCESS;
  ASSERT_EQ (pattern_plugin_dialogs.size (), 1u);

  runs.clear ();
  GtkWidget *shell = psp->shell;
  // GLib sets the local pointer to null when the window goes away. A copy is used because psp must
  // not be read after the close.
  g_object_add_weak_pointer (G_OBJECT (shell), reinterpret_cast<gpointer *> (&shell));
  EXPECT_TRUE (widget_test::send_delete (shell));
  ASSERT_EQ (runs.size (), 1u);
  EXPECT_EQ (runs[0].closing, 1);
  EXPECT_TRUE (pattern_plugin_dialogs.empty ());
  EXPECT_EQ (shell, nullptr) << "the window is destroyed";
}

TEST_F (PatternSelectTest, MainDialogCloseOnlyHides)
{
  write ("a", pattern_file ("Alpha", 2, 2, { 1 }));
  load ();
  PatternSelect *psp = open_main ();
  EXPECT_TRUE (widget_test::send_delete (psp->shell));
  EXPECT_FALSE (gtk_widget_get_visible (psp->shell));
  EXPECT_EQ (pattern_main_dialog, psp);
  create_pattern_dialog ();
  EXPECT_TRUE (gtk_widget_get_visible (psp->shell));
  EXPECT_EQ (pattern_main_dialog, psp);
}

// The pattern is larger than the 32-pixel cell, which is what gives a press something to enlarge.
// The popup is opened by a timer, and popup_timeout_tag is nonzero just while that timer is
// pending.
TEST_F (PatternSelectTest, LargePatternPopsUpWhileTheButtonIsHeld)
{
  write ("a", pattern_file ("Big", 50, 40, { 0, 255, 0 }));
  load ();
  PatternSelect *psp = open_main ();
  widget_test::PointerGrabLock lock;

  // Released within 150 ms: no popup.
  button_event (psp, GDK_BUTTON_PRESS, 10, 10);
  EXPECT_NE (psp->popup_timeout_tag, 0u);
  button_event (psp, GDK_BUTTON_RELEASE, 10, 10);
  EXPECT_EQ (psp->popup_timeout_tag, 0u);
  // Sleeps past the delay before handling events, so a timer the release had failed to cancel
  // would be due and would open the popup.
  g_usleep (200 * 1000);
  widget_test::process_events ();
  EXPECT_EQ (psp->popup, nullptr);

  // Held: the popup shows the whole pattern.
  button_event (psp, GDK_BUTTON_PRESS, 10, 10);
  ASSERT_TRUE (widget_test::wait_for (
    [psp] { return psp->popup && gtk_widget_get_visible (psp->popup); }));
  EXPECT_EQ (GTK_PREVIEW (psp->popup_preview)->buffer_width, 50);
  EXPECT_EQ (GTK_PREVIEW (psp->popup_preview)->buffer_height, 40);
  const guchar *p = GTK_PREVIEW (psp->popup_preview)->buffer;
  EXPECT_EQ ((std::vector<guchar>{ p[0], p[1], p[2] }), (std::vector<guchar>{ 0, 255, 0 }));

  // A second request while one is pending is refused.
  {
    vesk_test::LogCapture log;
    // The earlier timer has already fired, so the first call is accepted and starts a new one.
    // Only the second is refused, hence the single message.
    pattern_popup_open (psp, 0, 0, loaded_patterns[0]);
    pattern_popup_open (psp, 0, 0, loaded_patterns[0]);
    EXPECT_EQ (log.messages ().size (), 1u);
    EXPECT_NE (log.messages ().front ().find ("psp->popup_timeout_tag == 0"), std::string::npos);
  }
  button_event (psp, GDK_BUTTON_RELEASE, 10, 10);
  EXPECT_FALSE (gtk_widget_get_visible (psp->popup));
  // The release also cancels the timer started by the direct call above, not just the visible
  // popup.
  EXPECT_EQ (psp->popup_timeout_tag, 0u);
}

TEST_F (PatternSelectTest, RefreshReloadsAndPluginDialogsKeepTheirPatternByName)
{
  write ("a", pattern_file ("Alpha", 2, 2, { 1 }));
  write ("b", pattern_file ("Beta", 2, 2, { 2 }));
  load ();
  PatternSelect *main_dialog = open_main ();
  PatternSelect *plugin = open_plugin ("Beta");

  // Sorts ahead of the others, moving Beta from index 1 to 2. A dialog that remembered the index,
  // or kept the old pointer, would now be wrong.
  write ("0", pattern_file ("Aardvark", 3, 3, { 3 }));
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (main_dialog->shell,
                                                            translated ("Refresh"))));
  ASSERT_EQ (pattern_count, 3);
  EXPECT_EQ (plugin->pattern, loaded_patterns[2]);
  EXPECT_EQ (plugin->pattern->name, "Beta");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (main_dialog->name_label)), "Aardvark");

  // Checks that the refreshed pointer can really be used, since the callback is given the
  // pattern's name and pixels.
  pattern_select_notify (plugin, FALSE);
  ASSERT_EQ (runs.size (), 1u);
  EXPECT_EQ (runs[0].name, "Beta");
}

TEST_F (PatternSelectTest, NoPatternsLeaveTheLabelRowInsensitive)
{
  // The directory is empty, so the dialog has to open without any pattern to show.
  load ();
  PatternSelect *psp = open_main ();
  EXPECT_FALSE (gtk_widget_get_sensitive (psp->label_box));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (psp->size_label)), "(0 X 0)");
}

TEST_F (PatternSelectTest, DialogsOfAVanishedCallbackCloseWhenAPluginEnds)
{
  write ("a", pattern_file ("Alpha", 2, 2, { 1 }));
  load ();
  open_plugin (nullptr);
  pattern_select_dialogs_check ();
  EXPECT_EQ (pattern_plugin_dialogs.size (), 1u) << "its callback is still there";

  // Stands in for a plug-in that ended and took its procedure with it. The next SetUp registers
  // the callback again.
  procedural_db_unregister (callback_proc.name);
  pattern_select_dialogs_check ();
  EXPECT_TRUE (pattern_plugin_dialogs.empty ());
  EXPECT_TRUE (runs.empty ()) << "a vanished callback is not run";
}
