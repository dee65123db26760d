// The gradient selection dialogs, the gradient editor and its control
// strip, driven through their widgets in a real X server.

#include "widget_test_support.h"

#include "config/settings.h"
#include "dialogs/gradient_control.h"
#include "dialogs/gradient_editor.h"
#include "dialogs/gradient_select.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "resources/resource_test_support.h"
#include "support/test_support.h"
#include "support/x_test_main.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace widget_test;

namespace {

// One gradient segment as the tests write it: three positions on the 0 to 1 axis, the RGBA colours
// at the left and right ends, and the two type codes. The tests fill it with positional braces, so
// the order of the fields matters.
struct Seg
{
  double left, middle, right, c0[4], c1[4];
  int type, color;
};

// Writes the gradient file format: a header line, the number of segments, then one line of
// thirteen numbers for each segment. Segments should be given from left to right and meet end to
// end, as the samples below do.
std::string gradient_text (const std::vector<Seg> &segs)
{
  std::string text = "VESK Gradient\n" + std::to_string (segs.size ()) + "\n";
  for (const Seg &s : segs)
    {
      char line[512];
      // %g keeps six significant digits, which is exact for the simple fractions used here. The
      // thirteen numbers fit well within the buffer.
      g_snprintf (line, sizeof line, "%g %g %g %g %g %g %g %g %g %g %g %d %d\n", s.left, s.middle,
                  s.right, s.c0[0], s.c0[1], s.c0[2], s.c0[3], s.c1[0], s.c1[1], s.c1[2], s.c1[3],
                  s.type, s.color);
      text += line;
    }
  return text;
}

// The one-segment samples differ in what a preview must show: "ramp" changes from black to white,
// "red" is the same opaque colour throughout, and "clear" has alpha 0, so only the background can
// be seen.
const std::string ramp = gradient_text ({ { 0, 0.5, 1, { 0, 0, 0, 1 }, { 1, 1, 1, 1 }, 0, 0 } });
const std::string red = gradient_text ({ { 0, 0.5, 1, { 1, 0, 0, 1 }, { 1, 0, 0, 1 }, 0, 0 } });
const std::string clear = gradient_text ({ { 0, 0.5, 1, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 0, 0 } });
// Two segments that meet at 0.5, both red there, with midpoints at 0.25 and 0.75. The strip tests
// derive their expected positions from these numbers.
const std::string two = gradient_text ({ { 0, 0.25, 0.5, { 0, 0, 0, 1 }, { 1, 0, 0, 1 }, 0, 0 },
                                         { 0.5, 0.75, 1, { 1, 0, 0, 1 }, { 1, 1, 1, 1 }, 0, 0 } });

// The gradient callback a plug-in would install: it records every report.
struct CallbackCall
{
  // What one report carried, copied out of the call's arguments so that it can be checked after
  // the call has ended.
  std::string name;
  int count;
  // Colours laid flat, four values for each sample. The count is the number of values, so three
  // samples give 12.
  std::vector<double> samples;
  int closing;
};
std::vector<CallbackCall> callback_calls;
// The status the callback will return next. A test sets it to an error to play a failing plug-in,
// and SetUp puts it back to success.
gint callback_status = PDB_SUCCESS;

// callback_invoker reads its arguments by position, so the order here and the indexes there must
// change together.
ProcArg callback_args[] = {
  { PDB_STRING, "name", "" },
  { PDB_INT32, "count", "" },
  { PDB_FLOATARRAY, "samples", "" },
  { PDB_INT32, "closing", "" },
};

// Declared ahead because of a cycle: the invoker needs the record to build its return values, and
// the record needs the invoker's address.
ProcRecord callback_record ();
// Has static storage, so the address handed to the procedure database stays good from one test to
// the next.
ProcRecord callback_proc = callback_record ();

Argument *callback_invoker (Argument *args)
{
  CallbackCall call;
  call.name = static_cast<const char *> (args[0].value.pdb_pointer);
  call.count = args[1].value.pdb_int;
  const double *samples = static_cast<const double *> (args[2].value.pdb_pointer);
  // The length comes from the count argument, not from the array itself. The values are copied
  // because the array belongs to the caller.
  call.samples.assign (samples, samples + call.count);
  call.closing = args[3].value.pdb_int;
  callback_calls.push_back (call);
  // The return arguments are built from a plain success flag, so the exact status is then written
  // into the first value.
  Argument *values = procedural_db_return_args (&callback_proc, callback_status == PDB_SUCCESS);
  values[0].value.pdb_int = callback_status;
  return values;
}

// Builds the record for an internal procedure, which runs callback_invoker within this process
// instead of starting a plug-in. Fields not set here stay zero.
ProcRecord callback_record ()
{
  ProcRecord record = {};
  record.name = "test_gradient_callback";
  record.blurb = record.help = record.author = record.copyright = record.date = "";
  record.proc_type = INTERNAL;
  // Must equal the number of entries in callback_args.
  record.num_args = 4;
  record.args = callback_args;
  record.exec_method.internal.marshal_func = callback_invoker;
  return record;
}

// Finds a gradient's place in the global list, which the tests also use as its row number in the
// dialogs. Gives -1 when the name is absent.
int gradient_index (const char *name)
{
  for (size_t i = 0; i < gradient_list.size (); i++)
    if (gradient_list[i]->name == name)
      return static_cast<int> (i);
  return -1;
}

// Column 1 holds the name. The text belongs to the list widget and is copied on return. A missing
// row or a cell without text gives an empty string, so a comparison fails cleanly instead of
// reading a null pointer.
std::string row_name (GtkWidget *clist, int row)
{
  gchar *text = nullptr;
  if (!gtk_clist_get_text (GTK_CLIST (clist), row, 1, &text) || !text)
    return "";
  return text;
}

std::vector<std::string> row_names (GtkWidget *clist)
{
  std::vector<std::string> names;
  for (int row = 0; row < GTK_CLIST (clist)->rows; row++)
    names.push_back (row_name (clist, row));
  return names;
}

// GtkCList keeps its selected row numbers disguised as pointers in a GList. Only the first is
// read, and -1 stands for no selection, as it does in gradient_index.
int selected_row (GtkWidget *clist)
{
  GList *selection = GTK_CLIST (clist)->selection;
  return selection ? GPOINTER_TO_INT (selection->data) : -1;
}

// Reads one pixel back from the X server as 0xRRGGBB. The colormap is passed explicitly because a
// bare pixmap need not have one. The copy is 1 by 1, so its row padding plays no part.
uint32_t pixmap_pixel (GdkPixmap *pixmap, int x, int y)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable (nullptr, pixmap, gdk_colormap_get_system (),
                                                    x, y, 0, 0, 1, 1);
  const guchar *p = gdk_pixbuf_get_pixels (pixbuf);
  uint32_t value = (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
  g_object_unref (pixbuf);
  return value;
}

// Sends a button or motion event to the widget at (x, y) with the time.
void send_pointer (GtkWidget *widget, GdkEventType type, int x, int y, guint32 time,
                   guint button = 1, guint state = 0)
{
  GdkEvent *event = gdk_event_new (type);
  // Freeing the event releases its window, so the event needs its own reference or the widget's
  // window would lose one. The widget must already be realised.
  event->any.window = GDK_WINDOW (g_object_ref (widget->window));
  event->any.send_event = TRUE;
  if (type == GDK_MOTION_NOTIFY)
    {
      event->motion.x = x;
      event->motion.y = y;
      event->motion.time = time;
      event->motion.state = state;
      // Marks the motion as a full one rather than a hint, so its coordinates stand on their own
      // and the real pointer need not be asked.
      event->motion.is_hint = FALSE;
    }
  else
    {
      event->button.x = x;
      event->button.y = y;
      event->button.time = time;
      event->button.button = button;
      event->button.state = state;
      event->button.device = gdk_device_get_core_pointer ();
    }
  // Delivered straight to the widget without passing through the event queue, so the handlers have
  // run by the time this returns.
  gtk_widget_event (widget, event);
  gdk_event_free (event);
}

// Gives each test a folder with gradients "a", "c" and "d" and a registered callback. The gradient
// list, the editor and the main dialog are globals that outlive a test, so SetUp refills them and
// TearDown clears the pointers that would dangle.
class GradientDialogs : public testing::Test
{
protected:
  vesk_test::TempDir dir;
  // Declared after dir and therefore destroyed before it, while the folder it names still exists.
  std::unique_ptr<resource_test::SettingOverride> path;

  void SetUp () override
  {
    procedural_db_init ();
    // Clears what an earlier test left registered. The loop handles more than one record under the
    // same name, and a test that unregistered the callback itself leaves nothing to do.
    while (procedural_db_lookup (callback_proc.name))
      procedural_db_unregister (callback_proc.name);
    procedural_db_register (&callback_proc);
    callback_calls.clear ();
    callback_status = PDB_SUCCESS;
    // Sorted by name these become rows 0, 1 and 2, on which many checks rely. "b" is left out so
    // that tests can insert it in the middle.
    dir.write ("a", ramp);
    dir.write ("c", red);
    dir.write ("d", clear);
    path = std::make_unique<resource_test::SettingOverride> (&gradient_path, dir.path ());
    // The refresh below saves changed gradients first. Clearing the flags keeps leftovers from
    // being written into the new folder.
    for (Gradient *grad : gradient_list)
      grad->dirty = FALSE;
    // Once an editor exists, the reload goes through its button so that the open lists are
    // refilled with the new gradients too. Before that there are no widgets to update and the list
    // is loaded directly.
    if (gradient_editor)
      gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell, translated ("Refresh"))));
    else
      {
        grad_free_all ();
        gradients_init (FALSE);
      }
  }

  void TearDown () override
  {
    // Closing a popup takes it off the list, so the loop reads the head afresh each time instead
    // of stepping through links that have been freed.
    while (gradient_popups)
      gradient_select_popup_close (
        static_cast<GradientSelect *> (gradient_popups->data)->callback_name);
    if (gradient_editor)
      {
        // A modal dialog left by a failed test is destroyed first, so it cannot hang over the next
        // one.
        if (gradient_editor->modal_dialog)
          gtk_widget_destroy (gradient_editor->modal_dialog);
        gtk_widget_hide (gradient_editor->shell);
      }
    if (gradient_select_dialog)
      gtk_widget_hide (gradient_select_dialog->shell);
    // Pending redraws run now, while the gradients they draw still exist.
    process_events ();
    // Nothing is written back; the editor and the main dialog live on and
    // are refilled by the next test.
    for (Gradient *grad : gradient_list)
      grad->dirty = FALSE;
    grad_free_all ();
    if (gradient_editor)
      {
        // These point into the gradients just freed. They must be null before the shared editor is
        // used again, or its next redraw or selection change would follow dead pointers.
        gradient_editor->row_gradient = nullptr;
        gradient_editor->control_sel_l = gradient_editor->control_sel_r = nullptr;
        gradient_editor->control_drag_segment = nullptr;
      }
    if (gradient_select_dialog)
      gradient_select_dialog->gradient = nullptr;
  }

  // Shows the editor with the named gradient active, drawn.
  void show_editor (const char *name)
  {
    grad_create_gradient_editor (TRUE);
    // A failed assertion leaves this helper only. The calling test carries on with its next
    // statement.
    ASSERT_TRUE (grad_set_active_by_name (name));
    // The strip's picture has the preview's final width (a change of width
    // resets the selection).
    ASSERT_TRUE (wait_for ([] {
      return gtk_widget_get_mapped (gradient_editor->control) && gradient_editor->control_pixmap
             && gradient_editor->control_pixmap_width
                  == gradient_editor->preview->allocation.width;
    }));
    // Lets the redraws finish, so that pixels can be read straight afterwards.
    process_events ();
  }
};

// ---------------------------------------------------------------------------
// Selection dialogs.

TEST_F (GradientDialogs, MainDialogListsGradientsAndPickMakesActive)
{
  create_gradient_dialog ();
  ASSERT_NE (gradient_select_dialog, nullptr);
  GtkWidget *clist = gradient_select_dialog->clist;
  EXPECT_EQ (row_names (clist), (std::vector<std::string>{ "a", "c", "d" }));
  // The active gradient at start-up is not assumed. The test asks only that the selected row
  // matches it.
  EXPECT_EQ (selected_row (clist), gradient_index (active_gradient->name.c_str ()));
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (gradient_select_dialog->shell)),
                translated ("Gradients").c_str ());

  // Previews: a black frame, the colour over 4x4 checks.
  GdkPixmap *red_preview = gradient_list[1]->pixmap;
  ASSERT_NE (red_preview, nullptr);
  EXPECT_EQ (pixmap_pixel (red_preview, 0, 0), 0x000000u);
  EXPECT_EQ (pixmap_pixel (red_preview, 20, 8), 0xff0000u);
  GdkPixmap *clear_preview = gradient_list[2]->pixmap;
  // The colour is fully transparent, so the checks show unmixed: 0x55 is one third of full
  // brightness and 0xaa two thirds. Moving four pixels to the side changes the shade, and moving
  // four down as well changes it back.
  EXPECT_EQ (pixmap_pixel (clear_preview, 1, 1), 0x555555u);
  EXPECT_EQ (pixmap_pixel (clear_preview, 5, 1), 0xaaaaaau);
  EXPECT_EQ (pixmap_pixel (clear_preview, 5, 5), 0x555555u);

  // Selecting from code emits the same signal as a click, so the dialog's own handler makes the
  // gradient active. The -1 means no particular column.
  gtk_clist_select_row (GTK_CLIST (clist), 2, -1);
  EXPECT_EQ (active_gradient, gradient_list[2]);
  EXPECT_EQ (gradient_select_dialog->gradient, gradient_list[2]);
  // The editor (built hidden for the previews) follows.
  ASSERT_NE (gradient_editor, nullptr);
  EXPECT_EQ (selected_row (gradient_editor->clist), 2);

  // Close only hides the main dialog.
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_select_dialog->shell,
                                               translated ("Close"))));
  ASSERT_NE (gradient_select_dialog, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (gradient_select_dialog->shell));
  // A second call must bring the hidden dialog back.
  create_gradient_dialog ();
  EXPECT_TRUE (gtk_widget_get_visible (gradient_select_dialog->shell));
}

TEST_F (GradientDialogs, ListsShowTheirTitlesAndLongNamesInFull)
{
  // Written after SetUp has loaded the folder, so it shows up only with the refresh below, as the
  // fourth row.
  dir.write ("A gradient with a name longer than the list used to be", ramp);
  create_gradient_dialog ();
  // The editor exists by now because the main dialog needed it for its previews, even though it
  // has not been shown.
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell, translated ("Refresh"))));
  ASSERT_EQ (GTK_CLIST (gradient_select_dialog->clist)->rows, 4);
  EXPECT_EQ (widget_test::cut_content (gradient_select_dialog->shell), "");
  grad_create_gradient_editor (TRUE);
  EXPECT_EQ (widget_test::cut_content (gradient_editor->shell), "");
}

TEST_F (GradientDialogs, PopupReportsPicksWithSamplesAndLeavesActiveAlone)
{
  // "c" is neither the popup's first gradient nor one of the later picks, so any leak from the
  // popup into the active gradient would show.
  grad_set_active_by_name ("c");
  // A null title asks for the default one checked below. The 3 is the number of colour samples
  // each report should carry.
  GradientSelect *popup = gradient_select_popup_open ("test_gradient_callback", nullptr, "a", 3);
  ASSERT_NE (popup, nullptr);
  EXPECT_EQ (popup->gradient, gradient_list[0]);
  EXPECT_EQ (selected_row (popup->clist), 0);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (popup->shell)),
                translated ("Gradient Selection").c_str ());

  // Row 0 is already selected, so row 2 is picked first to make the return to row 0 a real change.
  // Two reports in total also show that opening the popup sent none.
  gtk_clist_select_row (GTK_CLIST (popup->clist), 2, -1);
  gtk_clist_select_row (GTK_CLIST (popup->clist), 0, -1);
  EXPECT_EQ (active_gradient->name, "c");
  ASSERT_EQ (callback_calls.size (), 2u);
  EXPECT_EQ (callback_calls[0].name, "d");
  // The reference is used up before the next report arrives, since adding to the vector may move
  // its elements.
  const CallbackCall &pick = callback_calls[1];
  EXPECT_EQ (pick.name, "a");
  EXPECT_EQ (pick.closing, 0);
  // Three samples of the black-to-white ramp at 0, 0.5 and 1.
  EXPECT_EQ (pick.samples, (std::vector<double>{ 0, 0, 0, 1, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1 }));

  // The set procedure picks like a click.
  EXPECT_TRUE (gradient_select_popup_set ("test_gradient_callback", "d"));
  EXPECT_EQ (selected_row (popup->clist), 2);
  ASSERT_EQ (callback_calls.size (), 3u);
  EXPECT_EQ (callback_calls[2].name, "d");

  // Close reports once more with closing set and frees the popup.
  gtk_button_clicked (GTK_BUTTON (find_button (popup->shell, translated ("Close"))));
  ASSERT_EQ (callback_calls.size (), 4u);
  EXPECT_EQ (callback_calls[3].closing, 1);
  // The popup's memory is gone with the click, so from here only the list of popups may be looked
  // at.
  EXPECT_EQ (gradient_popups, nullptr);
}

TEST_F (GradientDialogs, PopupSampleSizes)
{
  struct Case
  {
    // Sizes from 1 to 10000 are used as given. Those outside are replaced by 40 rather than
    // brought to the nearest limit: 20000 gives 40, not 10000.
    int requested, sent;
  } const cases[] = { { 0, 40 }, { 20000, 40 }, { 1, 1 }, { 10000, 10000 } };
  for (const Case &c : cases)
    {
      callback_calls.clear ();
      GradientSelect *popup = gradient_select_popup_open ("test_gradient_callback", nullptr, "a",
                                                          c.requested);
      ASSERT_NE (popup, nullptr);
      // Sends a report without a pick, since opening the popup sends none. FALSE marks it as not
      // closing.
      gradient_select_callback_run (popup, FALSE);
      ASSERT_EQ (callback_calls.size (), 1u) << c.requested;
      // Four values for each sample: 40 samples arrive as 160 numbers.
      EXPECT_EQ (callback_calls[0].count, 4 * c.sent) << c.requested;
      // The first sample is the colour at 0, the last (when more than one)
      // the colour at 1.
      EXPECT_EQ (callback_calls[0].samples[0], 0.0);
      if (c.sent > 1)
        {
          // The index names the blue value of the last sample: with 40 samples it is 158, just
          // before the alpha at 159. A single sample is taken at 0, so there is no end colour to
          // check.
          EXPECT_DOUBLE_EQ (callback_calls[0].samples[4 * c.sent - 2], 1.0) << c.requested;
        }
      // The next round opens a popup for the same callback name, so this one has to be gone. Its
      // closing report is wiped by the clear at the top of the loop.
      gradient_select_popup_close ("test_gradient_callback");
    }
}

TEST_F (GradientDialogs, PopupRefusalsFailuresAndVanishedCallbacks)
{
  EXPECT_EQ (gradient_select_popup_open ("no_such_procedure", nullptr, nullptr, 10), nullptr);
  EXPECT_EQ (gradient_popups, nullptr);

  // An unknown initial name picks the active gradient.
  grad_set_active_by_name ("d");
  GradientSelect *popup = gradient_select_popup_open ("test_gradient_callback", "Pick",
                                                      "nothing", 10);
  ASSERT_NE (popup, nullptr);
  EXPECT_EQ (popup->gradient, active_gradient);

  callback_status = PDB_EXECUTION_ERROR;
  {
    vesk_test::LogCapture log;
    gradient_select_callback_run (popup, FALSE);
    EXPECT_TRUE (log.contains (translated ("failed to run gradient callback function")))
      << (log.messages ().empty () ? "" : log.messages ()[0]);
  }
  // A failed callback is only logged. The popup stays open, because the plug-in may still want it.
  EXPECT_NE (gradient_select_popup_find ("test_gradient_callback"), nullptr);

  // The plug-in's procedure goes: the popup closes at the check, untold.
  callback_calls.clear ();
  procedural_db_unregister ("test_gradient_callback");
  gradient_select_dialogs_check ();
  EXPECT_EQ (gradient_popups, nullptr);
  EXPECT_TRUE (callback_calls.empty ());
}

// ---------------------------------------------------------------------------
// The editor's gradient operations.

TEST_F (GradientDialogs, NewGradientIsInsertedInOrderEverywhereAndWrittenAtExit)
{
  // With the editor shown, its refresh redraws the active gradient's rows.
  grad_create_gradient_editor (TRUE);
  create_gradient_dialog ();
  GradientSelect *popup = gradient_select_popup_open ("test_gradient_callback", nullptr, "a", 2);
  // Calls the handler directly with the name, without going through the name dialog.
  ed_do_new_gradient_callback (nullptr, nullptr, g_strdup ("b"));

  ASSERT_EQ (gradient_index ("b"), 1);
  EXPECT_EQ (active_gradient, gradient_list[1]);
  // The new gradient has no file yet. The dirty flag is what makes the save at the end write it.
  EXPECT_TRUE (active_gradient->dirty);
  const std::vector<std::string> names = { "a", "b", "c", "d" };
  // The popup was opened on "a" in row 0, yet it too must insert the row and move its selection to
  // the new gradient.
  for (GtkWidget *clist : { gradient_editor->clist, gradient_select_dialog->clist, popup->clist })
    {
      EXPECT_EQ (row_names (clist), names);
      EXPECT_EQ (selected_row (clist), 1);
    }

  // A copy takes every segment.
  ed_do_copy_gradient_callback (nullptr, nullptr, g_strdup ("a2"));
  ASSERT_EQ (gradient_index ("a2"), 1);
  EXPECT_EQ (grad_file_text (gradient_list[1]), grad_file_text (gradient_list[2]));

  {
    vesk_test::LogCapture log;
    // A missing name must add nothing and only log a message.
    ed_do_new_gradient_callback (nullptr, nullptr, nullptr);
    EXPECT_TRUE (log.contains (
      translated ("ed_do_new_gradient_callback(): oops, received NULL in call_data")));
  }

  gradient_select_popup_close ("test_gradient_callback");
  // Writes the changed gradients into the test folder, each to a file under its own name.
  grad_save_dirty (FALSE);
  EXPECT_EQ (vesk_test::read_file (dir.file ("b")), grad_file_text (gradient_list[2]));
  EXPECT_EQ (vesk_test::read_file (dir.file ("a2")), grad_file_text (gradient_list[1]));
}

// "zz" would sort last, yet the gradient stays in row 0 and keeps its address, so pointers and
// selections held elsewhere remain good. The file is moved at once, without waiting for a save.
TEST_F (GradientDialogs, RenameKeepsTheRowAndMovesTheFile)
{
  create_gradient_dialog ();
  grad_set_active_by_name ("a");
  Gradient *grad = active_gradient;
  ed_do_rename_gradient_callback (nullptr, grad, g_strdup ("zz"));
  EXPECT_EQ (grad->name, "zz");
  EXPECT_EQ (gradient_list[0], grad);
  EXPECT_EQ (row_name (gradient_editor->clist, 0), "zz");
  EXPECT_EQ (row_name (gradient_select_dialog->clist, 0), "zz");
  EXPECT_FALSE (g_file_test (dir.file ("a").c_str (), G_FILE_TEST_EXISTS));
  EXPECT_EQ (vesk_test::read_file (dir.file ("zz")), grad_file_text (grad));

  vesk_test::LogCapture log;
  // Not a member of the gradient list. The handler looks it up there first and gives up with a
  // message when it is not found.
  Gradient stranger;
  ed_do_rename_gradient_callback (nullptr, &stranger, g_strdup ("x"));
  EXPECT_TRUE (log.contains (
    translated ("ed_do_rename_gradient_callback(): oops, can't find gradient to rename")));
}

// Covers the question asked first, which gradient becomes active after a deletion, and the refusal
// to empty the list.
TEST_F (GradientDialogs, DeleteAsksThenPicksTheNeighbourAndRemovesTheFile)
{
  create_gradient_dialog ();
  show_editor ("d");
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell,
                                               translated ("Delete Gradient"))));
  GtkWidget *confirm = vesk_test::shown_window_titled (translated ("Delete gradient"));
  ASSERT_NE (confirm, nullptr);
  // The editor is blocked while the question is open, but the main dialog is not. The active
  // gradient can therefore change before the answer, and the one to delete must be remembered from
  // when the question was asked.
  EXPECT_FALSE (gtk_widget_get_sensitive (gradient_editor->shell));
  // A pick in the main dialog while it asks: it still deletes "d".
  gtk_clist_select_row (GTK_CLIST (gradient_select_dialog->clist), 0, -1);
  ASSERT_EQ (active_gradient->name, "a");
  gtk_button_clicked (GTK_BUTTON (find_button (confirm, translated ("Delete"))));
  EXPECT_TRUE (gtk_widget_get_sensitive (gradient_editor->shell));

  // The last row went: the one before it is active.
  EXPECT_EQ (num_gradients, 2);
  // "a" was active when the deletion was confirmed, but the choice follows the deleted row: "d"
  // was in row 2, so "c" in row 1 takes over.
  EXPECT_EQ (active_gradient->name, "c");
  EXPECT_FALSE (g_file_test (dir.file ("d").c_str (), G_FILE_TEST_EXISTS));
  EXPECT_EQ (row_names (gradient_select_dialog->clist), (std::vector<std::string>{ "a", "c" }));
  EXPECT_EQ (selected_row (gradient_editor->clist), 1);

  // Another row: the following gradient takes its place.
  grad_set_active_by_name ("a");
  // Called with no gradient given, the handler deletes the active one. "a" leaves row 0 and "c"
  // moves up into it.
  ed_do_delete_gradient_callback (nullptr, nullptr);
  EXPECT_EQ (active_gradient->name, "c");
  EXPECT_EQ (selected_row (gradient_editor->clist), 0);
  EXPECT_EQ (gradient_select_dialog->gradient, active_gradient);

  // The last gradient is never deleted.
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell,
                                               translated ("Delete Gradient"))));
  EXPECT_EQ (vesk_test::shown_window_titled (translated ("Delete gradient")), nullptr);
  // The button asks no question when one gradient is left, and calling the handler directly is
  // refused as well.
  ed_do_delete_gradient_callback (nullptr, nullptr);
  EXPECT_EQ (num_gradients, 1);
}

TEST_F (GradientDialogs, SavePovRayWritesTheColourMap)
{
  grad_create_gradient_editor (TRUE);
  grad_set_active_by_name ("a");
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell,
                                               translated ("Save as POV-Ray"))));
  // The button and the window it opens share a title. This searches the shown windows, so it finds
  // the file dialog.
  GtkWidget *filesel = vesk_test::shown_window_titled (translated ("Save as POV-Ray"));
  ASSERT_NE (filesel, nullptr);
  EXPECT_FALSE (gtk_widget_get_sensitive (gradient_editor->shell));
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (filesel), dir.file ("map.inc").c_str ());
  gtk_button_clicked (GTK_BUTTON (GTK_FILE_SELECTION (filesel)->ok_button));
  EXPECT_TRUE (gtk_widget_get_sensitive (gradient_editor->shell));
  // The file is compared with the text generator's own output, so this checks the path from dialog
  // to disk, not the format.
  EXPECT_EQ (vesk_test::read_file (dir.file ("map.inc")), grad_pov_color_map (active_gradient));

  vesk_test::LogCapture log;
  // The folder in the path does not exist, so opening the file fails whatever the permissions are.
  std::string bad = dir.file ("missing/map.inc");
  ed_do_save_pov_callback (bad.c_str ());
  EXPECT_TRUE (log.contains ("ed_do_save_pov_callback(): oops, could not open \"" + bad + "\""));
}

// ---------------------------------------------------------------------------
// Preview, zoom and picking colours.

TEST_F (GradientDialogs, PreviewShowsTheActiveGradientOverChecks)
{
  show_editor ("c");
  GtkWidget *preview = gradient_editor->preview;
  int x = 0, y = 0;
  // Pixels are read from the top-level window, so positions in the preview have to be translated
  // first.
  gtk_widget_translate_coordinates (preview, gradient_editor->shell, 100, 20, &x, &y);
  EXPECT_EQ (window_pixel (gradient_editor->shell, x, y), 0xff0000u);

  grad_set_active_by_name ("d");
  // Changing the active gradient only asks for a redraw. The pixels are right once the events have
  // been handled.
  process_events ();
  gtk_widget_translate_coordinates (preview, gradient_editor->shell, 1, 1, &x, &y);
  EXPECT_EQ (window_pixel (gradient_editor->shell, x, y), 0x555555u);
  // The checks are eight pixels wide here, twice the size of those in the list previews.
  EXPECT_EQ (window_pixel (gradient_editor->shell, x + 8, y), 0xaaaaaau);
  EXPECT_EQ (window_pixel (gradient_editor->shell, x + 8, y + 8), 0x555555u);
}

// Works through the range shown at each factor: the page is 1 divided by the factor, placed around
// the centre 0.5.
TEST_F (GradientDialogs, ZoomKeepsTheCentreAndReportsTheRange)
{
  show_editor ("a");
  GtkWidget *shell = gradient_editor->shell;
  GtkWidget *buttons[2] = {};
  // The zoom buttons follow "Zoom all" in its row.
  GtkWidget *zoom_all = find_button (shell, translated ("Zoom all"));
  ASSERT_NE (zoom_all, nullptr);
  // The list of children is newly allocated and is freed below, while the widgets belong to their
  // container. Position 1 zooms in and position 2 zooms out.
  GList *row = gtk_container_get_children (GTK_CONTAINER (gtk_widget_get_parent (zoom_all)));
  buttons[0] = GTK_WIDGET (g_list_nth_data (row, 1));
  buttons[1] = GTK_WIDGET (g_list_nth_data (row, 2));
  g_list_free (row);

  auto status = [] { return std::string (gtk_label_get_text (GTK_LABEL (gradient_editor->hint))); };
  gtk_button_clicked (GTK_BUTTON (buttons[1]));   // zoom out at 1: nothing
  EXPECT_EQ (gradient_editor->zoom_factor, 1);
  gtk_button_clicked (GTK_BUTTON (buttons[0]));
  // At 2:1 half of the gradient is visible, 0.5 plus and minus 0.25. At 3:1 it is a third, 0.5
  // plus and minus one sixth.
  EXPECT_EQ (status (), "Zoom factor: 2:1    Displaying [0.250000, 0.750000]");
  gtk_button_clicked (GTK_BUTTON (buttons[0]));
  EXPECT_EQ (status (), "Zoom factor: 3:1    Displaying [0.333333, 0.666667]");
  gtk_button_clicked (GTK_BUTTON (buttons[1]));
  EXPECT_EQ (status (), "Zoom factor: 2:1    Displaying [0.250000, 0.750000]");

  // The preview samples value + x * page / (width - 1).
  process_events ();
  // At the last column the formula gives 0.25 + 0.5 = 0.75, and 0.75 * 255 = 191.25, cut to 191 or
  // 0xbf.
  int width = gradient_editor->preview->allocation.width;
  int x = 0, y = 0;
  gtk_widget_translate_coordinates (gradient_editor->preview, shell, width - 1, 1, &x, &y);
  uint32_t right = window_pixel (shell, x, y);
  EXPECT_EQ (right, 0xbfbfbfu);   // 0.75 of the ramp, truncated

  gtk_button_clicked (GTK_BUTTON (zoom_all));
  EXPECT_EQ (status (), "Zoom factor: 1:1    Displaying [0.000000, 1.000000]");
}

TEST_F (GradientDialogs, ClickOnThePreviewSetsForegroundOrWithControlBackground)
{
  show_editor ("c");
  // Starts from the default colours, so that red left over from another test cannot satisfy the
  // checks.
  palette_set_default_colors ();
  GtkWidget *preview = gradient_editor->preview;
  send_pointer (preview, GDK_BUTTON_PRESS, 10, 10, 1000);
  send_pointer (preview, GDK_BUTTON_RELEASE, 10, 10, 1010);
  guchar r, g, b;
  palette_get_foreground (&r, &g, &b);
  // Converted to int so that a failure prints numbers instead of characters.
  EXPECT_EQ ((std::vector<int>{ r, g, b }), (std::vector<int>{ 255, 0, 0 }));
  EXPECT_EQ (std::string (gtk_label_get_text (GTK_LABEL (gradient_editor->hint))),
             "Foreground color set to RGB (255, 0, 0) <-> (1.000, 0.000, 0.000)");

  // The modifier is set on both the press and the release, as it would be with the key held down
  // for the whole click.
  send_pointer (preview, GDK_BUTTON_PRESS, 10, 10, 2000, 1, GDK_CONTROL_MASK);
  send_pointer (preview, GDK_BUTTON_RELEASE, 10, 10, 2010, 1, GDK_CONTROL_MASK);
  palette_get_background (&r, &g, &b);
  EXPECT_EQ ((std::vector<int>{ r, g, b }), (std::vector<int>{ 255, 0, 0 }));
}

TEST_F (GradientDialogs, EditingAPopupsGradientReportsAfterThePreview)
{
  show_editor ("a");
  GradientSelect *popup = gradient_select_popup_open ("test_gradient_callback", nullptr, "a", 2);
  // Cleared after the popup has opened, so what remains comes from the edit.
  callback_calls.clear ();
  // Menu commands work on the run between these two ends. The ramp has one segment, so both point
  // to it.
  gradient_editor->control_sel_l = gradient_editor->control_sel_r = active_gradient->segments;
  gtk_menu_item_activate (GTK_MENU_ITEM (gradient_editor->menu.flip_item));
  ASSERT_FALSE (callback_calls.empty ());
  // Flipping turns black to white into white to black, sampled at 0 and 1. The last report is the
  // one compared, since the number sent is left open.
  EXPECT_EQ (callback_calls.back ().samples,
             (std::vector<double>{ 1, 1, 1, 1, 0, 0, 0, 1 }));
  EXPECT_EQ (popup->gradient, active_gradient);
}

// ---------------------------------------------------------------------------
// The control strip.

class GradientStrip : public GradientDialogs
{
protected:
  void SetUp () override
  {
    // Must come before the base SetUp, which reads the folder. Written later, "two" would not be
    // in the list when the editor looks it up.
    dir.write ("two", two);
    GradientDialogs::SetUp ();
    show_editor ("two");
    seg0 = active_gradient->segments;
    seg1 = seg0->next;
  }
  // These point into the active gradient's chain. Deleting a segment or reloading the gradients
  // can free them, so tests that do so start again from active_gradient.
  GradSegment *seg0 = nullptr, *seg1 = nullptr;
  // Event time in milliseconds, moved forward by hand. The pause added after each gesture keeps
  // the next press from looking like part of it.
  guint32 time = 10000;

  // A press at pos, a move 200 ms later to to_pos, and the release.
  void drag (double pos, double to_pos, int y, guint state = 0)
  {
    GtkWidget *strip = gradient_editor->control;
    // Positions on the gradient are converted to strip pixels, so results carry the rounding of
    // one pixel unless a limit decides the value.
    send_pointer (strip, GDK_BUTTON_PRESS, control_x_from_pos (pos), y, time, 1, state);
    // The strip tells a hold from a click by the time since the press. The 200 ms here count as a
    // hold, the 50 ms in click() do not.
    time += 200;
    send_pointer (strip, GDK_MOTION_NOTIFY, control_x_from_pos (to_pos), y, time, 0,
                  state | GDK_BUTTON1_MASK);
    time += 10;
    send_pointer (strip, GDK_BUTTON_RELEASE, control_x_from_pos (to_pos), y, time, 1, state);
    time += 1000;
  }

  // Press and release at one spot with a short gap, so that the strip selects and does not drag.
  void click (double pos, int y, guint state = 0)
  {
    GtkWidget *strip = gradient_editor->control;
    send_pointer (strip, GDK_BUTTON_PRESS, control_x_from_pos (pos), y, time, 1, state);
    time += 50;
    send_pointer (strip, GDK_BUTTON_RELEASE, control_x_from_pos (pos), y, time, 1, state);
    time += 1000;
  }
};

TEST_F (GradientStrip, DraggingTheInnerHandleStopsShortOfTheMidpoints)
{
  // At y 9 the press lands on the handle. The target 1.0 lies beyond the right midpoint at 0.75,
  // so the handle stops 1e-10 short of it and no half of a segment shrinks to zero width.
  drag (0.5, 1.0, 9);
  EXPECT_DOUBLE_EQ (seg1->left, 0.75 - 1e-10);
  // Neighbours each store the shared edge, and the two copies must stay exactly equal or a gap
  // would open.
  EXPECT_EQ (seg0->right, seg1->left);
  EXPECT_TRUE (active_gradient->dirty);
  // The second drag starts where the first ended and runs into the other limit, the left midpoint
  // at 0.25.
  drag (seg1->left, 0.0, 9);
  EXPECT_DOUBLE_EQ (seg1->left, 0.25 + 1e-10);
  EXPECT_EQ (gradient_editor->control_drag_mode, 0);
}

TEST_F (GradientStrip, ShiftDragCompressesTheNeighbours)
{
  drag (0.5, 0.75, 9, GDK_SHIFT_MASK);
  // The handle follows whole pixels, so the result may be off by about one pixel step. The limits
  // in the test above are exact because no pixel decides them.
  EXPECT_NEAR (seg1->left, 0.75, 1.0 / 599);
  // The segments are rescaled: their midpoints stay in proportion.
  EXPECT_NEAR (seg0->middle, seg0->right / 2, 1e-9);
  EXPECT_NEAR (seg1->middle, (seg1->left + 1.0) / 2, 1e-9);
}

TEST_F (GradientStrip, ClicksSelectAndShiftClicksExtend)
{
  // Pointer position 0.85 lies between handles (y 0 is the apex only).
  click (0.85, 0);
  EXPECT_EQ (gradient_editor->control_sel_l, seg1);
  EXPECT_EQ (gradient_editor->control_sel_r, seg1);
  EXPECT_EQ (seg1->left, 0.5);   // a click moves nothing
  // The extension grows the left end back to seg0 and leaves the right end at seg1, so the run
  // stays in order although it was clicked from right to left.
  click (0.1, 0, GDK_SHIFT_MASK);
  EXPECT_EQ (gradient_editor->control_sel_l, seg0);
  EXPECT_EQ (gradient_editor->control_sel_r, seg1);

  // The strip shows the selection in the style's dark colour.
  click (0.85, 0);
  GtkWidget *shell = gradient_editor->shell;
  GtkStyle *style = gradient_editor->control->style;
  auto rgb = [] (const GdkColor &c) {
    // GdkColor channels have 16 bits. The upper eight are what window_pixel can be compared with.
    return (uint32_t (c.red >> 8) << 16) | (uint32_t (c.green >> 8) << 8) | (c.blue >> 8);
  };
  int x = 0, y = 0;
  gtk_widget_translate_coordinates (gradient_editor->control, shell,
                                    control_x_from_pos (0.9), 0, &x, &y);
  EXPECT_EQ (window_pixel (shell, x, y), rgb (style->dark[GTK_STATE_NORMAL]));
  gtk_widget_translate_coordinates (gradient_editor->control, shell,
                                    control_x_from_pos (0.1), 0, &x, &y);
  EXPECT_EQ (window_pixel (shell, x, y), rgb (style->bg[GTK_STATE_NORMAL]));
  // Selects both segments again, which the drag of the whole selection needs.
  click (0.1, 0, GDK_SHIFT_MASK);

  // Holding before moving starts a drag of the whole selection; the
  // gradient's ends stay.
  drag (0.6, 0.7, 0);
  EXPECT_NEAR (seg0->middle, 0.35, 0.005);
  EXPECT_NEAR (seg1->left, 0.6, 0.005);
  EXPECT_EQ (seg0->left, 0.0);
  EXPECT_EQ (seg1->right, 1.0);
}

TEST_F (GradientStrip, MenuFollowsTheSelection)
{
  GradientControlMenu &m = gradient_editor->menu;
  // An item holds a box with its pictures first and its text last, so the label is the last child.
  auto label = [] (GtkWidget *item) {
    GtkWidget *hbox = gtk_bin_get_child (GTK_BIN (item));
    GList *children = gtk_container_get_children (GTK_CONTAINER (hbox));
    std::string text = gtk_label_get_text (GTK_LABEL (g_list_last (children)->data));
    g_list_free (children);
    return text;
  };
  // Labels, pictures and states are brought up to date by this call and not by the selection
  // change itself, so each change below is followed by it.
  control_menu_update ();
  EXPECT_EQ (label (m.delete_item), "Delete segment");
  // One of two segments can go. Blending needs a run of several, so it is off for a single one.
  EXPECT_TRUE (gtk_widget_get_sensitive (m.delete_item));
  EXPECT_FALSE (gtk_widget_get_sensitive (m.blend_colors_item));
  // The left neighbour of the first segment is the last one's right end.
  GdkPixbuf *swatch = gtk_image_get_pixbuf (GTK_IMAGE (m.left_neighbor_image));
  // Five rows down and the fourth pixel across, inside the swatch's frame. The white is opaque, so
  // the checks behind it do not matter.
  const guchar *p = gdk_pixbuf_get_pixels (swatch) + 4 * gdk_pixbuf_get_rowstride (swatch) + 3 * 4;
  EXPECT_EQ ((std::vector<int>{ p[0], p[1], p[2] }), (std::vector<int>{ 255, 255, 255 }));
  EXPECT_TRUE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (m.blending_items[0])));

  // With both segments selected, deleting would leave the gradient empty, so the item is switched
  // off.
  control_extend_selection (seg1, 1.0);
  // The two segments now have different types. The menu then shows and marks its extra sixth item
  // instead of claiming one type for both.
  seg1->type = SEGMENT_SINE;
  control_menu_update ();
  EXPECT_EQ (label (m.delete_item), "Delete selection");
  EXPECT_FALSE (gtk_widget_get_sensitive (m.delete_item));
  EXPECT_TRUE (gtk_widget_get_visible (m.blending_items[5]));
  EXPECT_TRUE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (m.blending_items[5])));

  // Choosing a type sets it on the whole selection.
  gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (m.blending_items[3]), TRUE);
  EXPECT_EQ (seg0->type, SEGMENT_SPHERE_INCREASING);
  EXPECT_EQ (seg1->type, SEGMENT_SPHERE_INCREASING);
}

TEST_F (GradientStrip, MenuOperationsAndTheirKeys)
{
  GradientControlMenu &m = gradient_editor->menu;
  control_select_single (seg0);
  gtk_menu_item_activate (GTK_MENU_ITEM (m.split_midpoint_item));
  // seg0 keeps the left half, 0 to 0.25, and the new segment goes in between it and seg1. The
  // selection grows to cover both halves.
  ASSERT_NE (seg0->next, seg1);
  EXPECT_EQ (gradient_editor->control_sel_r, seg0->next);
  EXPECT_DOUBLE_EQ (seg0->right, 0.25);

  // Delete by its key in the editor window: the run of two goes, the right
  // neighbour grows to meet the start.
  control_extend_selection (seg0->next, 0.5);
  send_key (gradient_editor->shell, GDK_d);
  // seg0 was deleted with the run and must not be used from here on. seg1 is now the first segment
  // and stretches to 0, so the gradient still covers the full range.
  EXPECT_EQ (active_gradient->segments, seg1);
  EXPECT_EQ (seg1->left, 0.0);
  EXPECT_EQ (gradient_editor->control_sel_l, seg1);
}

TEST_F (GradientStrip, SplitAndReplicateDialogs)
{
  GradientControlMenu &m = gradient_editor->menu;
  // Each makes three segments of one: the second (0.5 to 1) is split, the
  // first (0 to 0.5) replicated.
  struct Case
  {
    // The second case uses seg0, which the split of seg1 leaves alone, so both pointers taken in
    // SetUp are still good when needed.
    GtkWidget *item;
    GradSegment *segment;
    const char *title, *button;
    double left, right;
  } const cases[] = {
    { m.split_uniform_item, seg1, "Split segment uniformly", "Split", 0.5, 1.0 },
    { m.replicate_item, seg0, "Replicate segment", "Replicate", 0.0, 0.5 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.title);
      control_select_single (c.segment);
      gtk_menu_item_activate (GTK_MENU_ITEM (c.item));
      GtkWidget *dialog = gradient_editor->modal_dialog;
      ASSERT_NE (dialog, nullptr);
      EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (dialog)), translated (c.title).c_str ());
      EXPECT_FALSE (gtk_widget_get_sensitive (gradient_editor->shell));
      // The dialog carries its slider as object data under this key, so it is found without
      // walking through the layout.
      GtkWidget *scale = GTK_WIDGET (g_object_get_data (G_OBJECT (dialog), "scale"));
      EXPECT_EQ (gtk_range_get_value (GTK_RANGE (scale)), 2.0);
      // Moved off the starting value 2, so that the three segments prove the slider was read.
      gtk_range_set_value (GTK_RANGE (scale), 3.0);
      gtk_button_clicked (GTK_BUTTON (find_button (dialog, translated (c.button))));

      EXPECT_EQ (gradient_editor->modal_dialog, nullptr);
      EXPECT_TRUE (gtk_widget_get_sensitive (gradient_editor->shell));
      GradSegment *l = gradient_editor->control_sel_l, *r = gradient_editor->control_sel_r;
      EXPECT_EQ (segment_selection_count ({ l, r }), 3);
      EXPECT_EQ (l->left, c.left);
      // Equal thirds: the split gives 0.5 + 0.5 / 3, about 0.667, and the replication 0.5 / 3,
      // about 0.167.
      EXPECT_DOUBLE_EQ (l->right, c.left + (c.right - c.left) / 3);
      EXPECT_EQ (r->right, c.right);
    }
  int count = 0;
  // Walks the chain from the first segment, which also proves that the new ones are linked in:
  // three from each operation.
  for (GradSegment *s = active_gradient->segments; s; s = s->next)
    count++;
  EXPECT_EQ (count, 6);
}

TEST_F (GradientDialogs, RefreshSavesThenReadsTheFoldersAgain)
{
  create_gradient_dialog ();
  grad_create_gradient_editor (TRUE);
  grad_set_active_by_name ("c");
  // Changed directly in memory, so the dirty flag has to be set by hand or the refresh would not
  // save the value.
  active_gradient->segments->r0 = 0.25;
  active_gradient->dirty = TRUE;
  dir.write ("b", ramp);
  gtk_button_clicked (GTK_BUTTON (find_button (gradient_editor->shell, translated ("Refresh"))));

  const std::vector<std::string> names = { "a", "b", "c", "d" };
  EXPECT_EQ (row_names (gradient_editor->clist), names);
  EXPECT_EQ (row_names (gradient_select_dialog->clist), names);
  // The refresh replaces the gradient objects, so the main dialog's pointer must have been moved
  // to the new one.
  EXPECT_EQ (gradient_select_dialog->gradient, active_gradient);
  EXPECT_EQ (selected_row (gradient_select_dialog->clist),
             gradient_index (active_gradient->name.c_str ()));
  // The change was written before the list was read again.
  Gradient *c = gradient_list[gradient_index ("c")];
  EXPECT_EQ (c->segments->r0, 0.25);
  EXPECT_FALSE (c->dirty);
}

TEST_F (GradientStrip, ColourDialogPreviewsAndCancelRestores)
{
  control_select_single (seg0);
  // Starts clean, so the check after the cancel can tell that the flag was restored as well as the
  // colour.
  active_gradient->dirty = FALSE;
  gtk_menu_item_activate (GTK_MENU_ITEM (gradient_editor->menu.left_color_item));
  GtkWidget *dialog = gradient_editor->color_dialog;
  ASSERT_NE (dialog, nullptr);
  GtkColorSelection *cs
    = GTK_COLOR_SELECTION (GTK_COLOR_SELECTION_DIALOG (dialog)->colorsel);
  // The first member is the pixel value, so the 65535 is full blue on the 16-bit scale, which
  // becomes 1.0 in a segment.
  GdkColor blue = { 0, 0, 0, 65535 };
  gtk_color_selection_set_current_color (cs, &blue);
  // Instant update: the change is applied at once.
  EXPECT_EQ (gradient_editor->control_sel_l->b0, 1.0);

  gtk_button_clicked (GTK_BUTTON (GTK_COLOR_SELECTION_DIALOG (dialog)->cancel_button));
  EXPECT_EQ (gradient_editor->color_dialog, nullptr);
  GradSegment *first = active_gradient->segments;
  // Cancel must leave the selection on a live segment of the restored chain, with the second
  // segment still linked behind it.
  EXPECT_EQ (gradient_editor->control_sel_l, first);
  EXPECT_EQ (first->b0, 0.0);
  EXPECT_FALSE (active_gradient->dirty);
  EXPECT_EQ (first->next->left, 0.5);

  gtk_menu_item_activate (GTK_MENU_ITEM (gradient_editor->menu.right_color_item));
  dialog = gradient_editor->color_dialog;
  cs = GTK_COLOR_SELECTION (GTK_COLOR_SELECTION_DIALOG (dialog)->colorsel);
  gtk_color_selection_set_current_color (cs, &blue);
  gtk_button_clicked (GTK_BUTTON (GTK_COLOR_SELECTION_DIALOG (dialog)->ok_button));
  EXPECT_EQ (active_gradient->segments->b1, 1.0);
  // The right end was red, so red falling to 0 shows that the colour was replaced and not mixed
  // in.
  EXPECT_EQ (active_gradient->segments->r1, 0.0);
  EXPECT_TRUE (active_gradient->dirty);
  EXPECT_TRUE (gtk_widget_get_sensitive (gradient_editor->shell));
}

TEST_F (GradientStrip, WithoutInstantUpdateTheColourDialogWaitsForAPause)
{
  // The editor is shared between tests, so the button is switched back on at the end.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (gradient_editor->instant_update_button),
                                FALSE);
  control_select_single (seg0);
  gtk_menu_item_activate (GTK_MENU_ITEM (gradient_editor->menu.left_color_item));
  GtkColorSelection *cs = GTK_COLOR_SELECTION (
    GTK_COLOR_SELECTION_DIALOG (gradient_editor->color_dialog)->colorsel);
  GdkColor blue = { 0, 0, 0, 65535 };
  gtk_color_selection_set_current_color (cs, &blue);
  EXPECT_EQ (gradient_editor->control_sel_l->b0, 0.0);
  // Runs the main loop until the delayed update arrives. The check above has to come first, before
  // any events are handled.
  EXPECT_TRUE (wait_for ([] { return gradient_editor->control_sel_l->b0 == 1.0; }));
  gtk_button_clicked (
    GTK_BUTTON (GTK_COLOR_SELECTION_DIALOG (gradient_editor->color_dialog)->ok_button));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (gradient_editor->instant_update_button), TRUE);
}

// The dialog must go on editing the gradient it was opened for, even after another one has become
// active.
TEST_F (GradientStrip, ColourDialogStaysWithItsGradient)
{
  Gradient *two_grad = active_gradient;
  control_select_single (seg0);
  gtk_menu_item_activate (GTK_MENU_ITEM (gradient_editor->menu.left_color_item));
  GtkWidget *dialog = gradient_editor->color_dialog;
  ASSERT_NE (dialog, nullptr);
  GtkColorSelection *cs
    = GTK_COLOR_SELECTION (GTK_COLOR_SELECTION_DIALOG (dialog)->colorsel);
  GdkColor blue = { 0, 0, 0, 65535 };
  gtk_color_selection_set_current_color (cs, &blue);

  // A pick in the main dialog makes another gradient active meanwhile.
  Gradient *red_grad = gradient_list[gradient_index ("c")];
  // A snapshot of the whole text catches a change in any segment, not just in the colour being
  // edited.
  std::string red_before = grad_file_text (red_grad);
  ASSERT_TRUE (grad_set_active_by_name ("c"));
  // A change made after the switch. If it went to the active gradient, "c" would lose its red.
  gtk_color_selection_set_current_color (cs, &blue);
  gtk_button_clicked (GTK_BUTTON (GTK_COLOR_SELECTION_DIALOG (dialog)->cancel_button));

  EXPECT_EQ (grad_file_text (red_grad), red_before);
  EXPECT_EQ (two_grad->segments->b0, 0.0);
  EXPECT_FALSE (two_grad->dirty);
  // Cancelling restores the old gradient but must not pull the selection back to it. The selection
  // belongs to the gradient that is active now.
  EXPECT_EQ (gradient_editor->control_sel_l, red_grad->segments);
}

// Needs no fixture, since the swatch is drawn into plain memory without a widget.
TEST (GradientSwatch, FrameAndChecks)
{
  const double half_red[4] = { 1, 0, 0, 0.5 };
  // 24 by 16 pixels of three bytes with no padding, so a row takes 72 bytes. The lookup below
  // depends on that.
  guchar rgb[24 * 16 * 3];
  control_render_swatch (half_red, rgb);
  auto at = [&] (int x, int y) {
    const guchar *p = rgb + 3 * (y * 24 + x);
    return (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
  };
  EXPECT_EQ (at (0, 0), 0u);
  EXPECT_EQ (at (23, 15), 0u);
  // (1 - 1/3) * 0.5 + 1/3 = 2/3 of red over the dark check, 5/6 over light.
  EXPECT_EQ (at (1, 1), 0xaa2a2au);
  // Green and blue are 0 in the colour, so half of the check shows through: 1/6 of 255 is cut to
  // 42 or 0x2a over dark, and 1/3 gives 85 or 0x55 over light. The shade changes at x 8 and back
  // at y 8.
  EXPECT_EQ (at (8, 1), 0xd45555u);
  EXPECT_EQ (at (8, 8), 0xaa2a2au);
}

} // namespace
