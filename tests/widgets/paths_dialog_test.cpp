// The Paths page: rows and pictures against the image's path list, the
// padlock column, the path actions with their sensitivity, and the hooks
// of the Bezier and transform tools.

#include "dialogs/paths_dialog.h"
#include "widget_test_support.h"

#include "app/menus.h"
#include "config/settings.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "model/veskimage.h"
#include "pixels/vesk_matrix.h"
#include "support/test_support.h"
#include "tools/bezier_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Builds a Paths page in a shown window over bare menu items. The tests give an image some paths,
// call paths_dialog_update to show it, set selected_row_num where an action needs a row, and call
// the page's callbacks directly. They then compare the rows, the image's path list and the menu
// sensitivity. The page's state is in the global paths_dialog, so these tests cannot run side by
// side in one process.
class PathsPage : public testing::Test
{
protected:
  void SetUp () override
  {
    saved_preview_size_ = preview_size;
    preview_size = 64;
    // Paths without any further data are enough: the tests look at the sensitivity of the items
    // and call the actions themselves.
    static const MenuItemEntry entries[] = {
      { "<Paths>/New Path", nullptr, nullptr, nullptr },
      { "<Paths>/Duplicate Path", nullptr, nullptr, nullptr },
      { "<Paths>/Delete Path", nullptr, nullptr, nullptr },
      { "<Paths>/Path to Selection", nullptr, nullptr, nullptr },
      { "<Paths>/Stroke Path", nullptr, nullptr, nullptr },
      { "<Paths>/Copy Path", nullptr, nullptr, nullptr },
      { "<Paths>/Paste Path", nullptr, nullptr, nullptr },
    };
    menus_create_items (entries, G_N_ELEMENTS (entries));
    gtk_container_add (GTK_CONTAINER (window_.widget ()), paths_dialog_create ());
    window_.show_and_wait ();
  }
  void TearDown () override
  {
    // The clipboard outlives pages; a test leaves it empty.
    for (VeskImage *image : images_)
      g_object_unref (image);
    preview_size = saved_preview_size_;
  }

  VeskImage *image (int width = 640, int height = 480)
  {
    VeskImage *image = vesk_image_new (width, height, RGB);
    images_.push_back (image);
    return image;
  }
  // Null while the image has no paths. Actions can make or free the list, so ask again after each
  // one instead of keeping the pointer.
  static PathList *list_of (VeskImage *image)
  {
    return static_cast<PathList *> (vesk_image_get_paths (image));
  }
  // Appends a path whose point types run 1, 2, 2, 1, ... at (0, 0), (10, 5), (20, 10) and so on.
  // Four points thus give 1, 2, 2, 1. For the first path the list is still null, and the insertion
  // attaches a new one to the image.
  static Path *add (VeskImage *image, const char *name, int n_points, int locked = 0)
  {
    GSList *points = nullptr;
    for (int i = 0; i < n_points; i++)
      points = g_slist_append (points, path_point_new (i % 3 ? 2 : 1, 10 * i, 5 * i));
    Path *path = path_new (image, 1, points, 0, 2, locked, 0, name);
    path_list_insert (list_of (image), path, image, -1);
    return path;
  }
  static GtkCList *clist () { return GTK_CLIST (paths_dialog->paths_list); }
  // A cell with a picture and one with plain text need different calls; the first one fails on
  // plain text, and the second then reads it. The text belongs to the list, so it is copied.
  static std::string row_name (int row)
  {
    gchar *text = nullptr;
    guint8 spacing;
    GdkPixmap *pixmap = nullptr;
    GdkBitmap *mask = nullptr;
    if (gtk_clist_get_pixtext (clist (), row, 1, &text, &spacing, &pixmap, &mask))
      return text;
    gtk_clist_get_text (clist (), row, 1, &text);
    return text ? text : "";
  }
  // The pixmap belongs to the list and must not be released by the caller. Ask again after a
  // redraw, as the row may have got another one. Null means that the cell has no picture.
  static GdkPixmap *row_picture (int row)
  {
    gchar *text;
    guint8 spacing;
    GdkPixmap *pixmap = nullptr;
    GdkBitmap *mask;
    gtk_clist_get_pixtext (clist (), row, 1, &text, &spacing, &pixmap, &mask);
    return pixmap;
  }
  // A locked path has a pixmap in column 0, so the cell's type alone tells the state.
  static bool has_lock (int row)
  {
    return gtk_clist_get_cell_type (clist (), row, 0) == GTK_CELL_PIXMAP;
  }
  static bool menu_sensitive (const char *path)
  {
    return menus_find_item ((std::string ("<Paths>") + path).c_str ())->sensitive;
  }

  widget_test::Toplevel window_;
  std::vector<VeskImage *> images_;
  int saved_preview_size_ = 0;
};

TEST_F (PathsPage, PictureSizesFollowThePreviewSize)
{
  struct Case
  {
    int preview, width, height;
    int pixmap_w, pixmap_h, row_height;
  };
  // At 64 the longer side becomes 64 and each side gains 4: 640 × 480 gives 64 × 48, so 68 × 52.
  // For 1000 × 10 the height would be 0.64; it counts as 1, which gives 5. These rows are 2 higher
  // than their picture. At 0 the size is fixed, whatever the image.
  const Case cases[] = {
    { 64, 640, 480, 68, 52, 54 },
    { 64, 1000, 10, 68, 5, 7 },
    { 0, 640, 480, 21, 21, 27 },
  };
  for (const Case &c : cases)
    {
      // Set before the update, which is when the picture and row sizes are worked out.
      preview_size = c.preview;
      VeskImage *im = image (c.width, c.height);
      add (im, "p", 4);
      paths_dialog_update (im);
      ASSERT_EQ (clist ()->rows, 1);
      gint w = 0, h = 0;
      gdk_drawable_get_size (row_picture (0), &w, &h);
      EXPECT_EQ (w, c.pixmap_w) << c.width << "x" << c.height << " at " << c.preview;
      EXPECT_EQ (h, c.pixmap_h) << c.width << "x" << c.height << " at " << c.preview;
      EXPECT_EQ (clist ()->row_height, c.row_height);
      EXPECT_EQ (row_name (0), "p");
    }
}

TEST_F (PathsPage, NewPathMakesTheListAndDeletingTheLastFreesIt)
{
  VeskImage *im = image ();
  paths_dialog_update (im);
  EXPECT_FALSE (menu_sensitive ("/Delete Path"));

  paths_dialog_new_path_callback (nullptr, nullptr);
  ASSERT_NE (list_of (im), nullptr);
  EXPECT_EQ (paths_dialog->current_path_list, list_of (im));
  ASSERT_EQ (clist ()->rows, 1);
  const std::string name = row_name (0);
  // Cuts the two characters "%d" off the translated format and checks that the name starts with
  // the rest. This needs a translation that ends in "%d".
  EXPECT_EQ (name.rfind (translated ("Path %d").substr (0, translated ("Path %d").size () - 2), 0),
             0u)
    << name;
  for (const char *entry : { "/Duplicate Path", "/Delete Path", "/Path to Selection",
                             "/Stroke Path", "/Copy Path" })
    EXPECT_TRUE (menu_sensitive (entry)) << entry;
  EXPECT_FALSE (menu_sensitive ("/Paste Path"));

  paths_dialog_dup_path_callback (nullptr, nullptr);
  ASSERT_EQ (clist ()->rows, 2);
  // The copy takes row 0 and pushes the original down to row 1.
  EXPECT_EQ (row_name (0), name + "#1");

  // The actions work on this row, so the copy is the one deleted.
  paths_dialog->selected_row_num = 0;
  {
    // The neighbour that takes the selection goes to the tool afresh, and
    // there is no display.
    vesk_test::LogCapture lost;
    paths_dialog_delete_path_callback (nullptr, nullptr);
    EXPECT_TRUE (lost.contains ("Lost image which bezier curve belonged to"));
  }
  EXPECT_EQ (clist ()->rows, 1);
  EXPECT_EQ (row_name (0), name);
  EXPECT_EQ (list_of (im)->last_selected_row, 0);
  paths_dialog_delete_path_callback (nullptr, nullptr);
  EXPECT_EQ (clist ()->rows, 0);
  // The last path takes the list with it, so both the image and the page must drop their pointers
  // to it.
  EXPECT_EQ (list_of (im), nullptr);
  EXPECT_EQ (paths_dialog->current_path_list, nullptr);
  for (const char *entry : { "/Duplicate Path", "/Delete Path", "/Path to Selection",
                             "/Stroke Path", "/Copy Path", "/Paste Path" })
    EXPECT_FALSE (menu_sensitive (entry)) << entry;
  EXPECT_TRUE (menu_sensitive ("/New Path"));

  // Without a list the actions say so.
  vesk_test::LogCapture log;
  paths_dialog_dup_path_callback (nullptr, nullptr);
  EXPECT_TRUE (log.contains ("paths_dialog->current_path_list != NULL"));
}

TEST_F (PathsPage, CopyAndPaste)
{
  VeskImage *im = image ();
  // Five and six points lie on either side of the limit for copying; the target has four of its
  // own.
  Path *small = add (im, "small", 5);
  Path *big = add (im, "big", 6);
  Path *target = add (im, "target", 4);
  paths_dialog_update (im);

  paths_dialog->selected_row_num = 0;
  paths_dialog_copy_path_callback (nullptr, nullptr);
  EXPECT_FALSE (menu_sensitive ("/Paste Path")) << "five points are not copied";

  paths_dialog->selected_row_num = 1;
  paths_dialog_copy_path_callback (nullptr, nullptr);
  EXPECT_TRUE (menu_sensitive ("/Paste Path"));

  paths_dialog->selected_row_num = 2;
  paths_dialog_paste_path_callback (nullptr, nullptr);
  EXPECT_FALSE (menu_sensitive ("/Paste Path"));
  // The closed copy of six points (seven) comes before the target's own.
  ASSERT_EQ (g_slist_length (target->points), 11u);
  // Seven points were put in front, so index 7 is the target's former first point. Its type
  // becomes a move, which keeps the two curves apart instead of joining them.
  EXPECT_EQ (static_cast<PathPoint *> (g_slist_nth_data (target->points, 7))->type,
             PATH_POINT_MOVE);
  // Closing the copy added a point to the clipboard's path, not to the original.
  EXPECT_EQ (g_slist_length (big->points), 6u);
  EXPECT_EQ (g_slist_length (small->points), 5u);

  // The first paste used the clipboard up, so a second one must leave the eleven points alone.
  paths_dialog_paste_path_callback (nullptr, nullptr);
  EXPECT_EQ (g_slist_length (target->points), 11u) << "the clipboard is empty";
}

TEST_F (PathsPage, PadlockColumnLeavesTheCurrentPath)
{
  VeskImage *im = image ();
  add (im, "a", 4);
  Path *b = add (im, "b", 4);
  // Set before the update, which takes the current row from the list.
  list_of (im)->last_selected_row = 0;
  paths_dialog_update (im);
  ASSERT_EQ (paths_dialog->selected_row_num, 0);

  // The arguments after the widget are row and column; column 0 is the padlock. The click lands on
  // row 1, yet row 0 must stay current in both the list and the page.
  paths_select_row (paths_dialog->paths_list, 1, 0, nullptr, nullptr);
  EXPECT_EQ (b->locked, 1);
  EXPECT_TRUE (has_lock (1));
  EXPECT_EQ (list_of (im)->last_selected_row, 0);
  EXPECT_EQ (paths_dialog->selected_row_num, 0);

  paths_select_row (paths_dialog->paths_list, 1, 0, nullptr, nullptr);
  EXPECT_EQ (b->locked, 0);
  EXPECT_FALSE (has_lock (1));
  EXPECT_EQ (list_of (im)->last_selected_row, 0);

  // A name click makes the path current; without a display the tool gets
  // nothing.
  vesk_test::LogCapture log;
  // Column 1 holds the name, so this click does move the current row.
  paths_select_row (paths_dialog->paths_list, 1, 1, nullptr, nullptr);
  EXPECT_EQ (list_of (im)->last_selected_row, 1);
  EXPECT_TRUE (log.contains ("Lost image which bezier curve belonged to"));
}

TEST_F (PathsPage, DeletingByNameRebuildsTheRows)
{
  VeskImage *im = image ();
  add (im, "a", 4);
  add (im, "b", 4);
  paths_dialog_update (im);
  // Deletes through the image and not through the page's own action, so the page has to notice the
  // change and rebuild its rows.
  ASSERT_TRUE (paths_delete_path (im, "a"));
  ASSERT_EQ (clist ()->rows, 1);
  EXPECT_EQ (row_name (0), "b");
  ASSERT_TRUE (paths_delete_path (im, "b"));
  EXPECT_EQ (clist ()->rows, 0);
  EXPECT_EQ (paths_dialog->current_path_list, nullptr);
  paths_dialog_flush ();
  EXPECT_FALSE (menu_sensitive ("/Delete Path"));
}

TEST_F (PathsPage, SelectionToPathNeedsItsProcedure)
{
  VeskImage *im = image ();
  paths_dialog_update (im);
  struct Case
  {
    void (*action) (GtkWidget *, gpointer);
    const char *message;
  };
  const Case cases[] = {
    { paths_dialog_sel_to_path_callback, "Selection to path procedure lookup failed" },
    { paths_dialog_advanced_to_path_callback,
      "Selection to path (advanced) procedure lookup failed" },
  };
  for (const Case &c : cases)
    {
      // A new capture for each case, so a message from one action cannot satisfy the check of the
      // other.
      vesk_test::LogCapture log;
      c.action (nullptr, nullptr);
      EXPECT_TRUE (log.contains (c.message)) << c.message;
    }
}

// The number of black pixels of a row's picture.
int black_pixels (GdkPixmap *pixmap)
{
  // Fetches the pixmap's contents as an image, since pixels cannot be read from the pixmap
  // directly. The mask keeps the lower 24 bits, so unused upper bits do not hide a black pixel.
  gint w, h;
  gdk_drawable_get_size (pixmap, &w, &h);
  GdkImage *image = gdk_drawable_get_image (pixmap, 0, 0, w, h);
  int n = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      n += (gdk_image_get_pixel (image, x, y) & 0xffffff) == 0;
  g_object_unref (image);
  return n;
}

TEST_F (PathsPage, ToolEditsAndTransformsRedrawThePicture)
{
  VeskImage *im = image (100, 100);
  paths_dialog_update (im);
  // The other fields are zeroed; the tool hooks called here need just the image.
  VDisplay display {};
  display.image = im;

  // The tool's first curve becomes a path with a row.
  BezierSelect *curve = bezier_select_new ();
  // Each row is type, x and y: two end points of type 1 with two points of type 2 between them,
  // all inside the 100 × 100 image.
  const double pts[][3] = { { 1, 10, 10 }, { 2, 30, 10 }, { 2, 60, 90 }, { 1, 90, 90 } };
  for (const auto &p : pts)
    bezier_add_point (curve, int (p[0]), p[1], p[2]);
  paths_store_bezier (curve, &display);
  ASSERT_EQ (clist ()->rows, 1);
  // Counted before the curve is drawn, so this is the frame alone, the base for both comparisons
  // below.
  const int frame = black_pixels (row_picture (0));
  paths_bezier_modified (curve, &display);
  const int drawn = black_pixels (row_picture (0));
  EXPECT_GT (drawn, frame) << "the curve is drawn inside the frame";
  EXPECT_TRUE (menu_sensitive ("/Stroke Path"));
  // The stored path has its own points; they are read further down, after the curve is gone.
  bezier_select_free (curve);

  // A locked path's preview follows a transform preview.
  Path *path = static_cast<Path *> (list_of (im)->paths->data);
  path->locked = 1;
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  // A shift of 1000 takes every point far outside the 100 × 100 image, so nothing but the frame
  // can remain.
  vesk_matrix3_translate (&m, 1000, 1000);
  paths_transform_locked_paths (im, &m, TRUE);
  EXPECT_EQ (black_pixels (row_picture (0)), frame) << "moved out of the picture";
  // TRUE asks for a preview: the picture changes, but the stored first point keeps its x of 10.
  EXPECT_EQ (static_cast<PathPoint *> (path->points->data)->x, 10.0);
}

} // namespace

// The file selection stores the current path and loads it back in front of
// the current row; a file that cannot be opened keeps the selection open.
TEST_F (PathsPage, ExportAndImportThroughTheFileSelection)
{
  vesk_test::TempDir dir;
  const std::string file = dir.path () + "/curve.path";
  VeskImage *im = image ();
  add (im, "a", 4);
  list_of (im)->last_selected_row = 0;
  paths_dialog_update (im);
  ASSERT_EQ (paths_dialog->selected_row_num, 0);

  paths_dialog_export_path_callback (nullptr, nullptr);
  GtkWidget *selection = nullptr;
  // The caller owns this list, so each step frees the cell it leaves and moves to the next. The
  // page does not hand out its file selection, which is why it is looked for among the visible
  // windows.
  for (GList *l = gtk_window_list_toplevels (); l; l = g_list_delete_link (l, l))
    if (GTK_IS_FILE_SELECTION (l->data) && gtk_widget_get_visible (GTK_WIDGET (l->data)))
      selection = GTK_WIDGET (l->data);
  ASSERT_NE (selection, nullptr);
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (selection))), translated ("Store Path"));
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (selection), file.c_str ());
  // Called directly in place of a press on the selection's OK button; it stores or loads depending
  // on which action opened the selection.
  paths_load_store (nullptr, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (selection));
  // A position of 0 means that the file starts with this header; the points after it are not
  // compared.
  EXPECT_EQ (vesk_test::read_file (file).rfind ("Name: a\n#POINTS: 4\n", 0), 0u);

  paths_dialog_import_path_callback (nullptr, nullptr);
  // The same widget serves for loading, so the pointer found above is still good and the title
  // tells the mode.
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (selection))), translated ("Load Path"));
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (selection), (file + ".none").c_str ());
  {
    // Collects the message about the missing file, and ends before the load that must succeed.
    vesk_test::LogCapture log;
    paths_load_store (nullptr, nullptr);
    EXPECT_TRUE (gtk_widget_get_visible (selection));
  }
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (selection), file.c_str ());
  paths_load_store (nullptr, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (selection));
  // The loaded path joins the original, and the page and the image's own list must agree on two.
  ASSERT_EQ (clist ()->rows, 2);
  EXPECT_EQ (g_slist_length (list_of (im)->paths), 2u);
}
