// The brush selection dialog and the generated-brush editor: the grid and
// its pixels, clicks and scrolling, the buttons, the plug-in popups and
// their callback procedure, and the editor's picture of a mask.

#include "dialogs/brush_select.h"
#include "dialogs/generated_brush_editor.h"
#include "widget_test_support.h"

#include "config/session.h"
#include "model/context.h"
#include "procedures/procedural_db.h"
#include "resources/brush_test_support.h"
#include "tools/paint_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using widget_test::translated;

namespace {

// What the test callback procedure received, one entry per call.
struct CallbackCall
{
  // The string and the mask are held as copies, so an entry can still be checked after the
  // marshaller has returned and its arguments are gone.
  std::string name;
  double opacity;
  // size is the byte count of the mask, not a brush radius: a 2 × 2 brush reports 4.
  int spacing, paint_mode, width, height, size;
  std::vector<guchar> mask;
  int closing;
};

// Shared by the marshaller and the tests. SetUp empties it, and a test clears it again before a
// step whose calls it wants to count from zero.
std::vector<CallbackCall> callback_calls;
// Read after the call has been recorded, so a call that reports failure still leaves its entry in
// callback_calls.
gboolean callback_fails = FALSE;
BrushSelect *callback_reenters = nullptr;   // run this popup's callback from inside

// The order is a contract with callback_marshal, which reads these by index: size at 6 has to go
// with the mask at 7, because it gives the length to copy.
ProcArg callback_args[] = {
  { PDB_STRING, "name", "" },      { PDB_FLOAT, "opacity", "" }, { PDB_INT32, "spacing", "" },
  { PDB_INT32, "paint-mode", "" }, { PDB_INT32, "width", "" },   { PDB_INT32, "height", "" },
  { PDB_INT32, "size", "" },       { PDB_INT8ARRAY, "mask", "" }, { PDB_INT32, "closing", "" },
};

// Has static storage because its address is handed to the procedural database, and
// callback_marshal needs the same record to build its return values.
ProcRecord callback_proc;

// Stands in for a plug-in's callback procedure: it unpacks the nine arguments into a CallbackCall,
// stores that, optionally starts a nested callback, and returns success or failure as
// callback_fails says.
Argument *callback_marshal (Argument *args)
{
  CallbackCall call;
  call.name = static_cast<const char *> (args[0].value.pdb_pointer);
  call.opacity = args[1].value.pdb_float;
  call.spacing = args[2].value.pdb_int;
  call.paint_mode = args[3].value.pdb_int;
  call.width = args[4].value.pdb_int;
  call.height = args[5].value.pdb_int;
  call.size = args[6].value.pdb_int;
  // The array argument is a bare pointer without a length, so the copy relies on size from the
  // argument before it.
  const guchar *mask = static_cast<const guchar *> (args[7].value.pdb_pointer);
  call.mask.assign (mask, mask + call.size);
  call.closing = args[8].value.pdb_int;
  callback_calls.push_back (call);
  // The outer call is already stored at this point, so a nested run that got through would show as
  // a second entry. Tests reset callback_reenters to null afterwards, as a later call would nest
  // again.
  if (callback_reenters)
    brush_select_callback_run (callback_reenters, FALSE);
  return procedural_db_return_args (&callback_proc, !callback_fails);
}

const char *const callback_name = "test-brush-callback";

// Fills the record from scratch for each test, so nothing an earlier registration left in it
// carries over. The argument count comes from the array and cannot drift from it.
void register_callback ()
{
  callback_proc = ProcRecord {};
  callback_proc.name = callback_name;
  callback_proc.proc_type = INTERNAL;
  callback_proc.num_args = int (std::size (callback_args));
  callback_proc.args = callback_args;
  callback_proc.exec_method.internal.marshal_func = callback_marshal;
  procedural_db_register (&callback_proc);
}

// The pixel of a preview's buffer as 0xRRGGBB (grey previews repeat their
// one byte).
uint32_t preview_pixel (GtkWidget *widget, int x, int y)
{
  // Reads the preview's own buffer instead of the screen. Outside the buffer, or before there is
  // one, the result is 0xffffffff, which no real pixel can equal because those stay within 24
  // bits.
  GtkPreview *preview = GTK_PREVIEW (widget);
  if (!preview->buffer || x < 0 || y < 0 || x >= preview->buffer_width
      || y >= preview->buffer_height)
    return 0xffffffffu;
  // Rows are rowstride bytes apart, which may be more than width times bytes per pixel, so the row
  // offset must not be worked out from the width.
  const guchar *p = preview->buffer + size_t (y) * preview->rowstride + size_t (x) * preview->bpp;
  if (preview->bpp == 1)
    return uint32_t (p[0]) * 0x010101u;
  return (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
}

// Spreads one level over the three channels, in the form preview_pixel returns: 127 gives
// 0x7f7f7f. Expects v in 0 to 255; a larger value would spill into the neighbouring channel.
uint32_t grey (int v)
{
  return uint32_t (v) * 0x010101u;
}

// Delivers a made-up button event straight to the grid widget, with x and y relative to the grid.
// The grid must be realized, since its window goes into the event. Double clicks use the same
// event structure, so GDK_2BUTTON_PRESS works here too.
gboolean send_grid_event (BrushSelect *bsp, GdkEventType type, guint button, double x, double y)
{
  GdkEvent *event = gdk_event_new (type);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
  // without it the grid's window would lose a reference with each event sent.
  event->button.window = GDK_WINDOW (g_object_ref (bsp->preview->window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = button;
  event->button.device = gdk_device_get_core_pointer ();
  const gboolean handled = gtk_widget_event (bsp->preview, event);
  gdk_event_free (event);
  return handled;
}

// The release matters as much as the press: it ends what a press on a large brush starts, the
// pending or visible enlarged view.
void click_grid (BrushSelect *bsp, double x, double y)
{
  send_grid_event (bsp, GDK_BUTTON_PRESS, 1, x, y);
  send_grid_event (bsp, GDK_BUTTON_RELEASE, 1, x, y);
}

// One call is one notch of the wheel. The pointer position is left at zero, so a test can't use
// this to scroll at a particular place.
void scroll_grid (BrushSelect *bsp, GdkScrollDirection direction)
{
  GdkEvent *event = gdk_event_new (GDK_SCROLL);
  event->scroll.window = GDK_WINDOW (g_object_ref (bsp->preview->window));
  event->scroll.send_event = TRUE;
  event->scroll.direction = direction;
  event->scroll.device = gdk_device_get_core_pointer ();
  gtk_widget_event (bsp->preview, event);
  gdk_event_free (event);
}

// Gives the grid this size, as the toolkit does when the window changes.
void set_grid_size (BrushSelect *bsp, int width, int height)
{
  // Starts from the current allocation so that the position is kept and only the size changes. The
  // handlers run inside the call, so the column and row counts can be read directly afterwards.
  GtkAllocation allocation = bsp->preview->allocation;
  allocation.width = width;
  allocation.height = height;
  gtk_widget_size_allocate (bsp->preview, &allocation);
}

// Returns a copy, because the text belongs to the label and is replaced when the label changes.
std::string label_text (GtkWidget *label)
{
  return gtk_label_get_text (GTK_LABEL (label));
}

// Gives each test its own user context and a registered callback procedure, and takes down
// whatever dialogs the test left open. The dialogs are reached through globals, so one left behind
// would be seen by the next test.
class BrushSelectTest : public brush_test::BrushTest
{
protected:
  void SetUp () override
  {
    BrushTest::SetUp ();
    saved_user_ = vesk_context_get_user ();
    // Takes a reference of the fixture's own, which the unref in TearDown gives back.
    user_ = VESK_CONTEXT (g_object_ref_sink (vesk_context_new ("User", nullptr, nullptr)));
    vesk_context_set_user (user_);
    callback_calls.clear ();
    callback_fails = FALSE;
    callback_reenters = nullptr;
    register_callback ();
  }
  // Dialogs go first, while the brushes, the user context and the callback procedure they may
  // refer to still exist. Then the procedure, the context and the pending events go, and the base
  // fixture comes last.
  void TearDown () override
  {
    while (!brush_active_dialogs.empty ())
      {
        // The entry is erased here before its dialog is destroyed, so each pass shortens the list
        // and the loop is sure to end.
        BrushSelect *bsp = brush_active_dialogs.front ();
        brush_active_dialogs.erase (brush_active_dialogs.begin ());
        gtk_widget_destroy (bsp->shell);
        brush_select_free (bsp);
      }
    // Also runs when no main dialog is open, as after the popup tests or after a test that freed
    // it itself, so it has to accept being called with nothing to free.
    brush_select_dialog_free ();
    if (brush_editor_dialog)
      {
        // The editor lets go of its brush before its widgets are destroyed. The global is set to
        // null afterwards because tests take a null pointer to mean that no editor has been
        // opened.
        generated_brush_editor_set_brush (brush_editor_dialog, nullptr);
        gtk_widget_destroy (brush_editor_dialog->shell);
        g_free (brush_editor_dialog);
        brush_editor_dialog = nullptr;
      }
    // Looks the name up first, because a test may have unregistered the procedure already; the
    // loop then does nothing.
    while (procedural_db_lookup (callback_name))
      procedural_db_unregister (callback_name);
    // The old context is put back before the test's own is released, so the global never points at
    // a context that has lost its last reference.
    vesk_context_set_user (saved_user_);
    g_object_unref (user_);
    widget_test::process_events ();
    BrushTest::TearDown ();
  }
  // Only remembered, with no reference taken, to be put back in TearDown.
  VeskContext *saved_user_ = nullptr;

  // A ".kbr" brush of a w × h mask of one value, added to the list.
  VeskBrush *add_plain (const std::string &name, int w, int h, int value, int spacing = 25)
  {
    // Goes through a real file: the record is written to the test directory, loaded as a brush and
    // put in the list. The file takes the brush's name, so brushes in one test need different
    // names.
    brush_test::BrushRecord record;
    record.width = uint32_t (w), record.height = uint32_t (h);
    record.name = name;
    record.spacing = uint32_t (spacing);
    // One byte per pixel, w × h in total. Values above 127 may turn negative as a char but keep
    // the same byte, so 0x80 reads back as 128.
    record.mask = std::string (size_t (w) * h, char (value));
    const std::string path = dir.write (name + ".kbr", brush_test::brush_record (record));
    VeskBrush *brush = vesk_brush_new (path.c_str ());
    vesk_brush_list_add (brush_list, brush);
    return brush;
  }

  // Hardness is 0.5 and the aspect ratio 1, so the mask is square. Its side is 2 × radius + 1 for
  // the whole radii used here: radius 10 gives 21, radius 20 gives 41.
  VeskBrush *add_generated (const std::string &name, float radius)
  {
    VeskBrush *brush = vesk_brush_generated_new (radius, 0.5f, 0.0f, 1.0f);
    vesk_brush_set_name (brush, name.c_str ());
    vesk_brush_list_add (brush_list, brush);
    return brush;
  }

  // Waits for the window to be mapped, because the tests go on to send events to the grid's window
  // and read its allocation.
  BrushSelect *open_main ()
  {
    create_brush_dialog ();
    widget_test::wait_for ([] { return gtk_widget_get_mapped (brush_select_dialog->shell); });
    widget_test::process_events ();
    return brush_select_dialog;
  }

  // Does by hand what a plug-in's request would need: it names the callback procedure and enters
  // the popup in brush_active_dialogs. That list is also how TearDown finds popups to free.
  BrushSelect *open_popup (const char *initial, double opacity, int spacing, int mode)
  {
    BrushSelect *bsp = brush_select_new ("Pick a brush", initial, opacity, spacing, mode);
    bsp->callback_name = callback_name;
    brush_active_dialogs.push_back (bsp);
    widget_test::wait_for ([bsp] { return gtk_widget_get_mapped (bsp->shell); });
    widget_test::process_events ();
    return bsp;
  }

  VeskContext *user_ = nullptr;
};

// Checks single pixels against positions worked out by hand from 24-pixel cells. The names fix the
// sort order and with it the cell each brush lands in.
TEST_F (BrushSelectTest, GridDrawsEachBrushCentredInItsCellAndFramesTheActiveOne)
{
  // Sorted by name: "a-grey" first; the pixmap brush and the large one
  // after it.
  add_plain ("a-grey", 3, 3, 0x80);
  // A 2 × 2 red pixmap with a mask of 0x80, so that the blend gives something other than plain red
  // or white.
  const std::string kpb
    = dir.write ("b-pix.kpb", brush_test::pixmap_cell ("b-pix", 2, 2, char (0x80), char (255), 0, 0));
  vesk_brush_list_add (brush_list, vesk_brush_pixmap_load (kpb.c_str ()));
  // Wider than a cell, so it has to be reduced. The eight small brushes after it bring the list to
  // 11, enough to start a third row.
  add_plain ("c-large", 48, 20, 255);
  for (int i = 0; i < 8; i++)
    add_plain ("d" + std::to_string (i), 1, 1, 255);

  BrushSelect *bsp = open_main ();
  EXPECT_STREQ (GTK_WINDOW (bsp->shell)->wmclass_name, "brushselection");
  EXPECT_STREQ (GTK_WINDOW (bsp->shell)->wmclass_class, "Vesk");
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (bsp->shell)), translated ("Brush Selection"));

  // What the window shows is what the grid holds.
  for (auto [x, y, rgb] : { std::tuple { 0, 0, 0u }, { 1, 1, 0xffffffu }, { 10, 10, grey (127) } })
    EXPECT_EQ (widget_test::window_pixel (bsp->preview, x, y), rgb) << x << "," << y;
  // 120 / 24 gives 5 columns, and 11 brushes then need 3 rows of 24, or 72 pixels. That is less
  // than the 120 available, so the page size is 72 as well and there is nothing to scroll.
  set_grid_size (bsp, 120, 120);
  EXPECT_EQ (bsp->num_columns, 5);
  EXPECT_EQ (bsp->num_rows, 3);
  EXPECT_EQ (bsp->sbar_data->upper, 72);
  EXPECT_EQ (bsp->sbar_data->page_size, 72);

  // get_active_brush took the first brush; its cell carries the frame.
  ASSERT_EQ (active_brush, vesk_brush_list_get_brush (brush_list, "a-grey"));
  EXPECT_EQ (label_text (bsp->brush_name), "a-grey");
  EXPECT_EQ (label_text (bsp->brush_size), "(3 X 3)");
  GtkWidget *grid = bsp->preview;
  for (auto [x, y] : { std::pair { 0, 0 }, { 23, 0 }, { 0, 23 }, { 23, 23 }, { 12, 0 } })
    EXPECT_EQ (preview_pixel (grid, x, y), 0u) << x << "," << y;
  EXPECT_EQ (preview_pixel (grid, 1, 1), 0xffffffu);
  // A 3 × 3 brush starts at (24 - 3) / 2 = 10 and covers 10 to 12, so 13 is white again. Its level
  // is 255 - 0x80 = 127, as a full mask draws black.
  EXPECT_EQ (preview_pixel (grid, 10, 10), grey (127));
  EXPECT_EQ (preview_pixel (grid, 12, 12), grey (127));
  EXPECT_EQ (preview_pixel (grid, 13, 12), 0xffffffu);

  // The pixmap's colours through the mask onto white: 255 - m + m·c/255.
  EXPECT_EQ (preview_pixel (grid, 24 + 11, 11), 0xff7f7fu);
  // The 2 × 2 brush covers 11 and 12 in its cell. With m = 128, red comes to 127 + 128 = 255 and
  // green and blue to 127, which is 0xff7f7f.
  EXPECT_EQ (preview_pixel (grid, 24 + 12, 12), 0xff7f7fu);
  EXPECT_EQ (preview_pixel (grid, 24 + 13, 12), 0xffffffu);

  // 48 × 20 is drawn 24 × 10 at offset 7, with the plus sign in the corner.
  const int cx = 48;
  EXPECT_EQ (preview_pixel (grid, cx, 6), 0xffffffu);
  EXPECT_EQ (preview_pixel (grid, cx, 7), 0u);
  EXPECT_EQ (preview_pixel (grid, cx + 10, 16), 0u);
  EXPECT_EQ (preview_pixel (grid, cx, 17), 0xffffffu);
  // The sign fills the last 7 pixels of the cell each way, 17 to 23. Its strokes run through the
  // middle, at offset 3, from 1 to 5, which leaves a white rim at 0 and 6.
  const int ix = cx + 17, iy = 17;
  EXPECT_EQ (preview_pixel (grid, ix + 3, iy), 0xffffffu);
  EXPECT_EQ (preview_pixel (grid, ix + 3, iy + 1), 0u);
  EXPECT_EQ (preview_pixel (grid, ix, iy + 3), 0xffffffu);
  EXPECT_EQ (preview_pixel (grid, ix + 1, iy + 3), 0u);
  EXPECT_EQ (preview_pixel (grid, ix + 5, iy + 3), 0u);
  EXPECT_EQ (preview_pixel (grid, ix + 6, iy + 3), 0xffffffu);

  // The 7th brush sits in row 1, column 1; selecting it moves the frame.
  VeskBrush *seventh = vesk_brush_list_get_brush_by_index (brush_list, 6);
  // Index 6 is 6 / 5 = row 1 and 6 % 5 = column 1, so the cell spans 24 to 47 both ways. The old
  // frame at (0, 0) must turn white again. The 1 × 1 brush sits at 24 + 11 = 35.
  select_brush (seventh);
  EXPECT_EQ (bsp->old_row, 1);
  EXPECT_EQ (bsp->old_col, 1);
  EXPECT_EQ (preview_pixel (grid, 0, 0), 0xffffffu);
  EXPECT_EQ (preview_pixel (grid, 24, 24), 0u);
  EXPECT_EQ (preview_pixel (grid, 47, 47), 0u);
  EXPECT_EQ (preview_pixel (grid, 35, 35), 0u);   // the 1 × 1 brush of 255
  EXPECT_EQ (preview_pixel (grid, 36, 36), 0xffffffu);
  EXPECT_EQ (label_text (bsp->brush_name), "d3");

}

// Guards against showing a stale reduced copy: the brush stays the same object while its mask is
// replaced, so the grid has to reduce it afresh.
TEST_F (BrushSelectTest, ALargeBrushIsReducedAgainWhenItsMaskChanges)
{
  VeskBrush *brush = add_generated ("wide", 20);
  // At full hardness the disc is still dark at (12, 6), half way from the centre of the cell to
  // its rim, where the checks look.
  vesk_brush_generated_set_hardness (VESK_BRUSH_GENERATED (brush), 1.0f);
  BrushSelect *bsp = open_main ();
  set_grid_size (bsp, 120, 120);
  EXPECT_LT (preview_pixel (bsp->preview, 12, 6), 0x808080u);

  // Four times as wide as high: 41 × 11, drawn 24 × 6 from row 9.
  vesk_brush_generated_set_aspect_ratio (VESK_BRUSH_GENERATED (brush), 4.0f);
  ASSERT_EQ (brush->mask->height, 11);
  // The new picture covers rows 9 to 14, so row 6 is now blank and row 11 inside it. With the old
  // reduction still in use, row 6 would stay dark.
  EXPECT_EQ (preview_pixel (bsp->preview, 12, 6), 0xffffffu);
  EXPECT_LT (preview_pixel (bsp->preview, 12, 11), 0x808080u);
}

// Uses more brushes than fit, so that clicks must add the scroll offset and the wheel has
// somewhere to go and an end to stop at.
TEST_F (BrushSelectTest, ClicksAndTheWheelFollowTheScrolledGrid)
{
  widget_test::PointerGrabLock lock;
  // Numbering from 100 keeps the digits equal in length, so sorting by name gives the order of
  // creation and the index tells the brush.
  for (int i = 0; i < 60; i++)
    add_plain ("b" + std::to_string (100 + i), 3, 3, 200);
  BrushSelect *bsp = open_main ();
  // 130 pixels hold 5 columns of 24 and leave a strip from 120 to 129. Sixty brushes make 12 rows,
  // 288 pixels in all, of which 120 are shown.
  set_grid_size (bsp, 130, 120);
  ASSERT_EQ (bsp->num_columns, 5);
  ASSERT_EQ (bsp->num_rows, 12);
  EXPECT_EQ (bsp->sbar_data->page_increment, 60);

  click_grid (bsp, 30, 30);
  EXPECT_EQ (active_brush, vesk_brush_list_get_brush_by_index (brush_list, 6));

  // The strip right of the fifth column picks nothing.
  click_grid (bsp, 125, 10);
  EXPECT_EQ (active_brush, vesk_brush_list_get_brush_by_index (brush_list, 6));

  gtk_adjustment_set_value (bsp->sbar_data, 30);
  EXPECT_EQ (bsp->scroll_offset, 30);
  // y = 10 plus the offset of 30 is 40, which lies in row 1; with column 0 that is index 5.
  // Without the offset, the click would pick index 0.
  click_grid (bsp, 5, 10);
  EXPECT_EQ (active_brush, vesk_brush_list_get_brush_by_index (brush_list, 5));
  // Row 1's frame sits 30 pixels higher now: its bottom edge at 17.
  EXPECT_EQ (preview_pixel (bsp->preview, 0, 0), 0u);
  EXPECT_EQ (preview_pixel (bsp->preview, 12, 17), 0u);
  EXPECT_EQ (preview_pixel (bsp->preview, 12, 18), 0xffffffu);

  // Half a page per notch, never past upper - page size.
  scroll_grid (bsp, GDK_SCROLL_DOWN);
  // The page here is page_increment, 60, and not the visible 120: half of it is 30, which takes
  // the offset from 30 to 60.
  EXPECT_EQ (bsp->scroll_offset, 60);
  for (int i = 0; i < 10; i++)
    scroll_grid (bsp, GDK_SCROLL_DOWN);
  // Ten more notches would reach 60 + 300 = 360, so the value stops at 168, the last position that
  // still fills the view.
  EXPECT_EQ (bsp->sbar_data->value, 288 - 120);
  EXPECT_EQ (bsp->scroll_offset, 168);
  for (int i = 0; i < 10; i++)
    scroll_grid (bsp, GDK_SCROLL_UP);
  EXPECT_EQ (bsp->scroll_offset, 0);

  // A new brush sends the grid back to the top.
  gtk_adjustment_set_value (bsp->sbar_data, 48);
  // The name sorts ahead of the others, and 61 brushes need a 13th row.
  add_plain ("a-new", 3, 3, 200);
  EXPECT_EQ (bsp->scroll_offset, 0);
  EXPECT_EQ (bsp->num_rows, 13);
}

// One long sequence on a single list, where each step starts from the brushes the step before
// left. The counts in the checks depend on that order.
TEST_F (BrushSelectTest, NewEditDeleteAndRefresh)
{
  // Points the folder for generated brushes into the test's own directory. The refresh further
  // down reads the same folder back.
  resource_test::SettingOverride vbr (&brush_vbr_path, folder ("vbr"));
  add_generated ("a", 4);
  VeskBrush *b = add_generated ("b", 4);
  add_generated ("c", 4);
  VeskBrush *plain = add_plain ("d", 3, 3, 255);
  const std::string b_file = dir.file ("vbr/b.vbr");
  // Gives the brush a file on disk, so that the deletion below has something to remove.
  ASSERT_TRUE (vesk_brush_generated_save (VESK_BRUSH_GENERATED (b), b_file.c_str ()));

  BrushSelect *bsp = open_main ();
  GtkWidget *edit = bsp->edit_button, *del = bsp->delete_button;

  // Edit and Delete are for generated brushes only.
  select_brush (plain);
  EXPECT_FALSE (gtk_widget_get_sensitive (edit));
  EXPECT_FALSE (gtk_widget_get_sensitive (del));
  {
    vesk_test::LogCapture log;
    // gtk_button_clicked emits the signal even on an insensitive button, so this reaches the
    // handlers and checks that they refuse by themselves.
    gtk_button_clicked (GTK_BUTTON (edit));
    gtk_button_clicked (GTK_BUTTON (del));
    EXPECT_TRUE (log.contains (translated ("We are all fresh out of brush editors today,\n"
                                           "please write your own or try back tomorrow\n")));
    EXPECT_TRUE (log.contains ("Tobbin says: \"I don't know how to delete that brush.\""));
  }
  EXPECT_EQ (vesk_brush_list_length (brush_list), 4);
  EXPECT_EQ (brush_editor_dialog, nullptr);

  // Deleting the middle one removes its file and activates its successor.
  select_brush (b);
  EXPECT_TRUE (gtk_widget_get_sensitive (del));
  gtk_button_clicked (GTK_BUTTON (del));
  EXPECT_FALSE (g_file_test (b_file.c_str (), G_FILE_TEST_EXISTS));
  EXPECT_EQ (vesk_brush_list_length (brush_list), 3);
  EXPECT_STREQ (vesk_brush_get_name (active_brush), "c");
  EXPECT_EQ (label_text (bsp->brush_name), "c");

  // New: "Untitled", active, shown in the editor.
  gtk_button_clicked (GTK_BUTTON (bsp->new_button));
  EXPECT_EQ (vesk_brush_list_length (brush_list), 4);
  ASSERT_TRUE (active_brush);
  EXPECT_STREQ (vesk_brush_get_name (active_brush), "Untitled");
  EXPECT_EQ (vesk_brush_generated_get_radius (VESK_BRUSH_GENERATED (active_brush)), 10.0f);
  ASSERT_TRUE (brush_editor_dialog);
  EXPECT_EQ (VESK_BRUSH (brush_editor_dialog->brush), active_brush);
  EXPECT_TRUE (gtk_widget_get_visible (brush_editor_dialog->shell));
  // A second New while the editor is already open: the name is taken, so the new brush gets a
  // number. The list now holds a, c, d and the two new ones.
  gtk_button_clicked (GTK_BUTTON (bsp->new_button));
  EXPECT_STREQ (vesk_brush_get_name (active_brush), "Untitled#2");

  // Refresh writes the generated brushes back and reads the folders again:
  // here only the written ones, the first of them active.
  resource_test::SettingOverride path (&brush_path, dir.file ("vbr"));
  GtkWidget *refresh = widget_test::find_button (bsp->shell, translated ("Refresh"));
  ASSERT_TRUE (refresh);
  gtk_button_clicked (GTK_BUTTON (refresh));
  // "d" is gone because its file lies outside the folder now searched. Brush pointers taken before
  // the refresh are not used after it; the test looks brushes up by index instead.
  EXPECT_EQ (vesk_brush_list_length (brush_list), 4);   // a, c and the two Untitled
  EXPECT_EQ (active_brush, vesk_brush_list_get_brush_by_index (brush_list, 0));
  // Capitals sort before small letters, so "Untitled" comes ahead of "a", and index 3 is "c".
  EXPECT_STREQ (vesk_brush_get_name (active_brush), "Untitled");
  EXPECT_EQ (label_text (bsp->brush_name), "Untitled");
  EXPECT_EQ (bsp->old_row, 0);
  EXPECT_EQ (bsp->old_col, 0);

  // Deleting the last brush leaves none active until one is asked for.
  select_brush (vesk_brush_list_get_brush_by_index (brush_list, 3));
  // The last brush has no successor to take over, unlike "b" earlier, so active_brush becomes
  // null. get_active_brush then falls back on the first in the list.
  gtk_button_clicked (GTK_BUTTON (del));
  EXPECT_EQ (active_brush, nullptr);
  EXPECT_EQ (get_active_brush (), vesk_brush_list_get_brush_by_index (brush_list, 0));
}

TEST_F (BrushSelectTest, DoubleClickEditsAGeneratedBrush)
{
  add_plain ("a", 3, 3, 255);
  add_generated ("b", 3);
  BrushSelect *bsp = open_main ();
  // The plain brush is the first and active one, and a double click on it must not open an editor.
  send_grid_event (bsp, GDK_2BUTTON_PRESS, 1, 5, 5);
  EXPECT_EQ (brush_editor_dialog, nullptr);
  // The double click is sent without the single press that would normally come before it, so the
  // brush is selected explicitly. x = 30 lies in column 1, the cell of "b".
  select_brush (vesk_brush_list_get_brush (brush_list, "b"));
  send_grid_event (bsp, GDK_2BUTTON_PRESS, 1, 30, 5);
  ASSERT_TRUE (brush_editor_dialog);
  EXPECT_EQ (VESK_BRUSH (brush_editor_dialog->brush), active_brush);
}

TEST_F (BrushSelectTest, FreeingTheMainDialogRecordsItsPlaceAndGridSize)
{
  add_plain ("a", 3, 3, 255);
  // These globals outlive the test, so they are kept here and put back at the end. The checks are
  // EXPECTs, which let the test run on to the restoring lines even when one fails.
  const int saved = save_session_info;
  const SessionRecord record = brush_select_session_info;
  save_session_info = 1;
  // Dialogs that other tests freed may have listed their records already.
  session_clear_save_list ();
  BrushSelect *bsp = open_main ();
  // Read before the dialog is freed, since the grid goes with it.
  const int width = bsp->preview->allocation.width, height = bsp->preview->allocation.height;
  brush_select_dialog_free ();
  EXPECT_EQ (brush_select_session_info.width, width);
  EXPECT_EQ (brush_select_session_info.height, height);
  // Compared by address: the list must hold the global record itself, newly added at its end.
  EXPECT_EQ (session_save_list_nth (session_save_list_length () - 1),
             &brush_select_session_info);
  session_clear_save_list ();
  brush_select_session_info = record;
  save_session_info = saved;
}

TEST_F (BrushSelectTest, OptionsActOnTheUserContextAndHideWhenNotGlobal)
{
  add_plain ("a", 3, 3, 255, 30);
  BrushSelect *bsp = open_main ();

  // The slider counts in percent and the context in fractions, so 40 becomes 0.4.
  gtk_adjustment_set_value (bsp->opacity_data, 40);
  EXPECT_DOUBLE_EQ (vesk_context_get_opacity (user_), 0.4);
  GtkWidget *menu = gtk_option_menu_get_menu (GTK_OPTION_MENU (bsp->option_menu));
  GList *items = gtk_container_get_children (GTK_CONTAINER (menu));
  ASSERT_EQ (g_list_length (items), 16u);
  // Menu position and mode number differ: position 4 holds mode 15, which pushes mode 4 to
  // position 5. A mode must therefore go through paint_mode_menu_index before it is used as a
  // position.
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, 4)));   // Divide (Dodge)
  EXPECT_EQ (vesk_context_get_paint_mode (user_), 15);
  g_list_free (items);
  EXPECT_EQ (paint_mode_menu_index (15), 4);
  EXPECT_EQ (paint_mode_menu_index (4), 5);

  // The main dialog's spacing slider is the active brush's spacing.
  EXPECT_EQ (bsp->spacing_data->value, 30);
  // The fraction is cut off, not rounded: 77.6 gives 77.
  gtk_adjustment_set_value (bsp->spacing_data, 77.6);
  EXPECT_EQ (vesk_brush_get_spacing (active_brush), 77);

  const int saved = global_paint_options;
  // The selection box moves between two parents as the options come and go, so both directions are
  // checked. The setting is restored through the same function, which keeps the open dialog in
  // step.
  paint_options_set_global (FALSE);
  EXPECT_FALSE (gtk_widget_get_visible (bsp->options_box));
  EXPECT_EQ (gtk_widget_get_parent (bsp->brush_selection_box), bsp->right_box);
  paint_options_set_global (TRUE);
  EXPECT_TRUE (gtk_widget_get_visible (bsp->options_box));
  EXPECT_EQ (gtk_widget_get_parent (bsp->brush_selection_box), bsp->left_box);
  paint_options_set_global (saved);
}

TEST_F (BrushSelectTest, PopupReportsItsChoicesToTheCallback)
{
  widget_test::PointerGrabLock lock;
  add_generated ("Round", 5);
  VeskBrush *star = add_plain ("Star", 2, 2, 0x40, 25);

  // A found initial brush with spacing -1 keeps the brush's own spacing.
  BrushSelect *keep = open_popup ("Star", 0.5, -1, 3);
  EXPECT_EQ (keep->brush, star);
  EXPECT_FALSE (gtk_widget_get_sensitive (keep->new_button));
  EXPECT_FALSE (gtk_widget_get_sensitive (keep->edit_button));
  EXPECT_DOUBLE_EQ (keep->opacity_data->value, 50);
  // "Round" sorts first, so "Star" is in column 1, from x = 24. Press and release together must
  // make just one callback.
  click_grid (keep, 30, 10);
  ASSERT_EQ (callback_calls.size (), 1u);
  // Refers into callback_calls, so it is valid only until the next clear or call.
  const CallbackCall &call = callback_calls[0];
  EXPECT_EQ (call.name, "Star");
  EXPECT_DOUBLE_EQ (call.opacity, 0.5);
  EXPECT_EQ (call.spacing, 25);
  EXPECT_EQ (call.paint_mode, 3);
  EXPECT_EQ (call.width, 2);
  EXPECT_EQ (call.height, 2);
  EXPECT_EQ (call.size, 4);
  EXPECT_EQ (call.mask, std::vector<guchar> (4, 0x40));
  EXPECT_EQ (call.closing, 0);
  EXPECT_EQ (active_brush, nullptr);   // a popup leaves the active brush alone

  // A given spacing of 0 or more wins; the slider calls back once per
  // whole value.
  BrushSelect *given = open_popup ("Star", 0.5, 50, 3);
  callback_calls.clear ();
  brush_select_callback_run (given, FALSE);
  ASSERT_EQ (callback_calls.size (), 1u);
  EXPECT_EQ (callback_calls[0].spacing, 50);
  // Both values cut down to 50, the spacing already reported, so neither calls back. 51.2 is the
  // first to give a new whole number.
  gtk_adjustment_set_value (given->spacing_data, 50.4);
  gtk_adjustment_set_value (given->spacing_data, 50.8);
  EXPECT_EQ (callback_calls.size (), 1u);
  gtk_adjustment_set_value (given->spacing_data, 51.2);
  ASSERT_EQ (callback_calls.size (), 2u);
  EXPECT_EQ (callback_calls[1].spacing, 51);

  // One callback at a time, over every brush dialog.
  callback_calls.clear ();
  // The nested run goes to the other popup on purpose: a guard kept per dialog would let it
  // through and leave two entries instead of one.
  callback_reenters = keep;
  brush_select_callback_run (given, FALSE);
  EXPECT_EQ (callback_calls.size (), 1u);
  callback_reenters = nullptr;

  // A failing callback is reported and leaves the dialog open.
  callback_fails = TRUE;
  {
    vesk_test::LogCapture log;
    brush_select_callback_run (given, FALSE);
    EXPECT_TRUE (log.contains (translated ("failed to run brush callback function")));
  }
  callback_fails = FALSE;

  // Close tells the plug-in, with closing set, and frees the popup.
  callback_calls.clear ();
  // After this click the popup has been freed, so given must not be used again; only keep is left
  // in the list.
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (given->shell, translated ("Close"))));
  ASSERT_EQ (callback_calls.size (), 1u);
  EXPECT_EQ (callback_calls[0].closing, 1);
  EXPECT_EQ (brush_active_dialogs, std::vector<BrushSelect *> { keep });

  // Once the callback procedure is gone, the check closes the popup
  // without calling anything.
  procedural_db_unregister (callback_name);
  callback_calls.clear ();
  brush_select_dialogs_check ();
  EXPECT_TRUE (brush_active_dialogs.empty ());
  EXPECT_TRUE (callback_calls.empty ());
}

TEST_F (BrushSelectTest, PopupWithoutAFoundBrushTakesTheUserContext)
{
  add_plain ("Star", 2, 2, 0x40, 33);
  vesk_context_set_opacity (user_, 0.25);
  vesk_context_set_paint_mode (user_, 6);
  // The arguments differ from the context's 0.25 and 6 and from the brush's spacing of 33, so the
  // checks can tell which source won. The unknown name makes the popup ignore its own arguments.
  BrushSelect *bsp = open_popup ("Nowhere", 0.9, 70, 2);
  EXPECT_EQ (bsp->brush, active_brush);
  EXPECT_DOUBLE_EQ (bsp->opacity_value, 0.25);
  EXPECT_EQ (bsp->paint_mode, 6);
  EXPECT_EQ (bsp->spacing_value, 33);
  EXPECT_DOUBLE_EQ (bsp->opacity_data->value, 100);
}

TEST_F (BrushSelectTest, PressOnALargeBrushShowsItEnlarged)
{
  widget_test::PointerGrabLock lock;
  add_plain ("big", 40, 30, 255);
  BrushSelect *bsp = open_main ();

  // 40 × 30 doesn't fit a cell, so the press starts a timer; a non-zero tag means that it is
  // pending.
  send_grid_event (bsp, GDK_BUTTON_PRESS, 1, 12, 12);
  EXPECT_NE (bsp->popup_timeout_tag, 0);
  {
    // A second request while one is pending is refused.
    vesk_test::LogCapture log;
    brush_popup_open (bsp, 1, 1, active_brush);
    EXPECT_EQ (log.messages ().size (), 1u);
  }
  ASSERT_TRUE (widget_test::wait_for (
    [bsp] { return bsp->brush_popup && gtk_widget_get_visible (bsp->brush_popup); }));
  EXPECT_EQ (bsp->popup_timeout_tag, 0);
  // The enlarged view has the brush's full size, and its last pixel at (39, 29) is black like the
  // rest of a mask of 255.
  EXPECT_EQ (GTK_PREVIEW (bsp->brush_preview)->buffer_width, 40);
  EXPECT_EQ (GTK_PREVIEW (bsp->brush_preview)->buffer_height, 30);
  EXPECT_EQ (preview_pixel (bsp->brush_preview, 39, 29), 0u);

  send_grid_event (bsp, GDK_BUTTON_RELEASE, 1, 12, 12);
  EXPECT_FALSE (gtk_widget_get_visible (bsp->brush_popup));

  // A release before the delay shows nothing.
  send_grid_event (bsp, GDK_BUTTON_PRESS, 1, 12, 12);
  send_grid_event (bsp, GDK_BUTTON_RELEASE, 1, 12, 12);
  EXPECT_EQ (bsp->popup_timeout_tag, 0);
  // Sleeps past the delay without running the main loop. A timer left armed would then fire in
  // process_events, and the view would show.
  g_usleep (200000);
  widget_test::process_events ();
  EXPECT_FALSE (gtk_widget_get_visible (bsp->brush_popup));
}

// Adds the editor to the fixture, along with a second, independent calculation of its picture to
// compare pixel by pixel.
class BrushEditorTest : public BrushSelectTest
{
protected:
  // The brush is selected first because Edit acts on the selected one, and only a generated brush
  // opens the editor. The pointer returned is the shared global, which TearDown frees.
  GeneratedBrushEditor *open_editor (VeskBrush *brush)
  {
    BrushSelect *bsp = open_main ();
    select_brush (brush);
    gtk_button_clicked (GTK_BUTTON (bsp->edit_button));
    widget_test::process_events ();
    return brush_editor_dialog;
  }

  // The picture the editor must show of the brush in a pw × ph preview.
  static std::vector<uint32_t> expected_picture (VeskBrush *brush, int pw, int ph, int scale)
  {
    // Starts out white, so what the mask doesn't cover counts as background. The scale passed in
    // must make the mask fit, as the writes below are not checked against the bounds.
    std::vector<uint32_t> out (size_t (pw) * ph, 0xffffffu);
    TempBuf *mask = brush->mask;
    const int mw = mask->width, mh = mask->height;
    // Each division rounds down by itself, and that decides the corner: for 251 at scale 3 in a
    // width of 125 it is 62 - 251 / 6 = 62 - 41 = 21.
    const int xo = pw / 2 - mw / (2 * scale), yo = ph / 2 - mh / (2 * scale);
    // Takes one mask pixel out of each scale × scale block, its top left one, with no averaging. A
    // remainder is dropped: 251 / 3 gives 83 rows, the last read from mask row 246.
    for (int i = 0; i < mh / scale; i++)
      for (int j = 0; j < mw / scale; j++)
        out[size_t (yo + i) * pw + size_t (xo + j)]
          = grey (255 - temp_buf_data (mask)[size_t (i) * scale * mw + size_t (j) * scale]);
    return out;
  }

  // Row by row from the top left, the same order as expected_picture, so equal indexes mean the
  // same pixel.
  static std::vector<uint32_t> picture (GeneratedBrushEditor *editor)
  {
    GtkPreview *preview = GTK_PREVIEW (editor->preview);
    std::vector<uint32_t> out;
    for (int y = 0; y < preview->buffer_height; y++)
      for (int x = 0; x < preview->buffer_width; x++)
        out.push_back (preview_pixel (editor->preview, x, y));
    return out;
  }
};

TEST_F (BrushEditorTest, PictureIsTheMaskReducedByAWholeFactorAndCentred)
{
  struct Case
  {
    float radius;
    int size;
    // The mask is divided by this. 251 / 2 = 125 would be too high for the 100 rows of the
    // preview, while 251 / 3 = 83 fits.
    int scale;
    int left, top;    // the picture's top left corner
  };
  for (Case c : { Case { 10, 21, 1, 52, 40 }, Case { 125, 251, 3, 21, 9 } })
    {
      SCOPED_TRACE (c.size);
      VeskBrush *brush = add_generated ("r" + std::to_string (c.size), c.radius);
      ASSERT_EQ (brush->mask->width, c.size);
      // The second case reuses the editor from the first, so it also tests changing the brush of
      // an open editor.
      GeneratedBrushEditor *editor = brush_editor_dialog ? brush_editor_dialog : open_editor (brush);
      generated_brush_editor_set_brush (editor, brush);
      ASSERT_EQ (VESK_BRUSH (editor->brush), brush);
      EXPECT_STREQ (GTK_WINDOW (editor->shell)->wmclass_name, "generatedbrusheditor");

      // The preview fills the frame less 4 pixels each way.
      GtkAllocation allocation = editor->frame->allocation;
      allocation.width = 129;
      allocation.height = 104;
      gtk_widget_size_allocate (editor->frame, &allocation);
      ASSERT_EQ (editor->preview->allocation.width, 125);
      ASSERT_EQ (editor->preview->allocation.height, 100);
      // Regenerating makes the editor draw again, now at the size just allocated.
      vesk_brush_generated_generate (VESK_BRUSH_GENERATED (brush));
      EXPECT_EQ (label_text (editor->scale_label), std::to_string (c.scale) + ":1");
      const std::vector<uint32_t> shown = picture (editor);
      const std::vector<uint32_t> wanted = expected_picture (brush, 125, 100, c.scale);
      // Has to stop the test on a difference, because std::mismatch reads as many elements from
      // the second range as the first one has.
      ASSERT_EQ (shown.size (), wanted.size ());
      const auto diff = std::mismatch (shown.begin (), shown.end (), wanted.begin ());
      EXPECT_TRUE (diff.first == shown.end ())
        << "first difference at (" << (diff.first - shown.begin ()) % 125 << ", "
        << (diff.first - shown.begin ()) / 125 << "): " << std::hex << *diff.first << " not "
        << *diff.second;
      // Nothing left of or above the corner; the mask's hard centre black.
      const int w = c.size / c.scale;
      for (int k = 0; k < w; k++)
        {
          EXPECT_EQ (preview_pixel (editor->preview, c.left - 1, c.top + k), 0xffffffu);
          EXPECT_EQ (preview_pixel (editor->preview, c.left + k, c.top - 1), 0xffffffu);
        }
      // The middle of the picture: 52 + 10 and 40 + 10 for the small brush, 21 + 41 and 9 + 41 for
      // the large one.
      EXPECT_EQ (preview_pixel (editor->preview, c.left + w / 2, c.top + w / 2), 0u);
    }
}

TEST_F (BrushEditorTest, SlidersRegenerateOnceAndTheEntryRenames)
{
  // Exists only so that its name is taken when the other brush is renamed below.
  add_generated ("other", 4);
  VeskBrush *brush = add_generated ("mine", 5);
  GeneratedBrushEditor *editor = open_editor (brush);
  ASSERT_TRUE (editor);
  EXPECT_EQ (gtk_adjustment_get_value (editor->radius_data), 5);
  EXPECT_DOUBLE_EQ (gtk_adjustment_get_value (editor->hardness_data), 0.5);
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (editor->name_entry)), "mine");

  widget_test::SignalCounter dirty;
  dirty.connect (brush, "dirty");
  // Exactly one "dirty" per slider move: a second would mean that the editor's own update had come
  // back through its sliders and regenerated the brush again.
  gtk_adjustment_set_value (editor->radius_data, 12);
  EXPECT_EQ (dirty.count, 1);
  EXPECT_EQ (vesk_brush_generated_get_radius (VESK_BRUSH_GENERATED (brush)), 12.0f);
  // The brush dialog follows through "dirty".
  EXPECT_EQ (label_text (brush_select_dialog->brush_size), "(25 X 25)");
  gtk_adjustment_set_value (editor->aspect_ratio_data, 2);
  EXPECT_EQ (dirty.count, 2);
  EXPECT_EQ (vesk_brush_generated_get_aspect_ratio (VESK_BRUSH_GENERATED (brush)), 2.0f);

  // A name another brush has becomes unique, and the entry follows.
  gtk_entry_set_text (GTK_ENTRY (editor->name_entry), "other");
  // Activating the entry, as the Return key does, is the step after which the new name is checked.
  gtk_widget_activate (editor->name_entry);
  EXPECT_STREQ (vesk_brush_get_name (brush), "other#2");
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (editor->name_entry)), "other#2");

  // A brush that is not generated empties and hides the editor.
  VeskBrush *plain = add_plain ("plain", 3, 3, 255);
  generated_brush_editor_set_brush (editor, plain);
  EXPECT_EQ (editor->brush, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (editor->shell));
  // With no brush, moving a slider must have no effect. If the editor were still tied to the old
  // one, its count would go to 3.
  gtk_adjustment_set_value (editor->radius_data, 20);
  EXPECT_EQ (dirty.count, 2);
}

} // namespace
