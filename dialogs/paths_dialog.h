#pragma once

// The paths of an image: stored Bezier curves, each a list of points with
// its name, tattoo and flags, kept per image in a path list that the image
// holds in its paths slot.  The list lives until the image is destroyed or
// its last path is deleted.  The native file, the path text file and the
// path procedures make and change them; transforms move the locked ones.

#include <glib.h>

#include <cstdio>

struct VeskImage;
struct VDisplay;
struct DrawCore;

// Point types.
enum PathPointType
{
  PATH_POINT_ANCHOR = 1,
  PATH_POINT_CONTROL = 2,
  PATH_POINT_MOVE = 3        // an anchor that begins a further sub-curve
};

struct PathPoint
{
  int type;                  // a PathPointType
  double x, y;               // image pixels
};

struct Path
{
  GSList *points;            // of PathPoint, owned
  int pathtype;              // 1: Bezier
  int closed;
  int state;                 // the Bezier tool's edit state, kept unchanged
  int locked;                // follows transforms of the image
  int tattoo;
  char *name;                // owned
};

struct PathList
{
  VeskImage *image;          // the owner, no reference
  GSList *paths;             // of Path, owned, in row order
  gulong destroy_handler;    // the connection to the image's "destroy"
  int last_selected_row;
};

PathPoint *path_point_new (int type, double x, double y);
// Takes the points over and copies the name (none reads as ""); a tattoo
// of 0 takes a new one from the image.
Path *path_new (VeskImage *image, int pathtype, GSList *points, int closed, int state,
                int locked, int tattoo, const char *name);
void path_free (Path *path);
void path_points_free (GSList *points);
// Takes the paths over; the list frees itself when the image is destroyed.
PathList *path_list_new (VeskImage *image, int last_selected_row, GSList *paths);
// Frees every path and the list; the destroy handler stays connected.
void pathimagelist_free (PathList *list);
// The image's "destroy" handler: frees the image's path list.
void paths_image_destroyed (VeskImage *image);

// Puts the paths a transform copied (its undo record keeps them) back into
// the image's path list.
void paths_transform_restore (VeskImage *image, gpointer path_undo);
// Frees paths a transform copied.
void paths_transform_free (gpointer path_undo);

struct VeskMatrix3;

// A path named "Path %d" with n, made unique when the name is taken.
Path *path_new_numbered (VeskImage *image, int n, GSList *points);
// A deep copy, unlocked; with an image the name is made unique in it and
// the tattoo is new, without one both are kept.
Path *path_copy (VeskImage *image, const Path *path);
GSList *path_points_copy (const GSList *points);
// Makes the image's list when there is none; a negative position appends.
PathList *path_list_insert (PathList *list, Path *path, VeskImage *image, int position);
// Inserts a path numbered by the global counter; *list receives the list.
Path *paths_add_numbered_path (PathList **list, GSList *points, VeskImage *image, int position);
// A new name when the name is taken in the image's list, else none.
char *path_unique_name (VeskImage *image, const char *name);
void path_close (Path *path);
int path_count_move_points (const GSList *points);

// Copies of the image's locked paths, for the transform undo record.
gpointer paths_transform_start (VeskImage *image);
void paths_transform_locked_paths (VeskImage *image, const VeskMatrix3 *matrix,
                                   gboolean preview_only);
// Draws the image's current path through the matrix with the draw core
// (inverting), on the display's canvas.
void paths_transform_draw_current (VDisplay *display, DrawCore *core, const VeskMatrix3 *matrix);

// The path text file: writes one path.
void paths_write_file (FILE *file, const Path *path);
// Reads the paths of a path text file held in data, in file order; after a
// failure (its message shown, naming filename) the paths read before it.
GSList *paths_read_text (const char *data, size_t size, const char *filename, VeskImage *image);
// Reads a path text file and inserts its paths at position of the image's
// list; FALSE when the file could not be opened.
gboolean paths_import_file (VeskImage *image, const char *filename, int position);
gboolean paths_export_file (const Path *path, const char *filename);

// Back-ends of the path procedures.
gboolean paths_set_path (VeskImage *image, const char *name);
gboolean paths_set_path_points (VeskImage *image, const char *name, int pathtype, int closed,
                                int num_values, const double *values);
gboolean paths_stroke (VeskImage *image, PathList *list, Path *path);
gboolean paths_distance (const Path *path, double distance, int *x, int *y, double *slope);
int paths_get_tattoo (const Path *path);
Path *paths_get_path_by_tattoo (VeskImage *image, int tattoo);
gboolean paths_delete_path (VeskImage *image, const char *name);

struct BezierSelect;
struct VDisplay;

// Conversion to and from the Bezier select tool's curve record.  Every
// sub-curve but the last becomes a loop; the last one only when the path is
// closed.  Coordinates are rounded to whole pixels (halves to even).  The
// caller frees the curve with path_bezier_free; no path gives no curve.
BezierSelect *path_to_beziersel (const Path *path);
void path_bezier_free (BezierSelect *bezier);
// A new point list; the first point of each further sub-curve has type 3.
GSList *path_points_from_bezier (BezierSelect *bezier);
// TRUE when the curve replaced the points of the list's current path.
gboolean paths_store_in_current (PathList *list, BezierSelect *bezier);
// The Bezier tool's curve becomes the image's current path, or a new one.
void paths_store_bezier (BezierSelect *bezier, VDisplay *display);
// The tool's own name for paths_store_bezier.
void paths_bezier_store (BezierSelect *bezier, VDisplay *display);
// The current path follows an edit of the curve.
void paths_bezier_modified (BezierSelect *bezier, VDisplay *display);
// A new Bezier tool has no path selected in the dialog.
void paths_dialog_clear_selection_flag ();

// ---------------------------------------------------------------------------
// The "Paths" page of the Layers & Channels window.

#include <gtk/gtk.h>

struct PathsDialog
{
  GtkWidget *paths_list;     // the two-column list
  GtkWidget *vbox;           // the page
  GtkWidget *ops_menu;
  GtkAccelGroup *accel_group;
  double ratio;
  int image_width, image_height;
  int vbox_width, vbox_height;   // preview width and height
  GdkPixmap *pixmap_normal;      // the path icon (previews off)
  GdkPixmap *pixmap_locked_normal;
  GdkPixmap *pixmap_locked_selected;
  gulong selsigid;           // the list's "select_row" handler
  VeskImage *vimage;
  GdkGC *gc;
  GdkColor black;
  int selected_row_num;
  int been_selected;         // the user chose the current row
  PathList *current_path_list;
};

// The page while it exists, else none.
extern PathsDialog *paths_dialog;

// The page, made on first call.
GtkWidget *paths_dialog_create ();
void paths_dialog_update (VeskImage *image);
void paths_dialog_flush ();
void paths_dialog_add_row (Path *path, int position);
// Redraws the picture of the current list's last selected row from a curve.
void paths_update_preview (BezierSelect *bezier);
void paths_select_row (GtkWidget *widget, gint row, gint column, GdkEventButton *event,
                       gpointer data);
void paths_unselect_row (GtkWidget *widget, gint row, gint column, GdkEventButton *event,
                         gpointer data);
// Sets a <Paths> entry and its button: 1 new, 2 duplicate, 3 delete, 4 to
// selection, 5 stroke, 8 copy, 9 paste.
void paths_ops_button_set_sensitive (int id, gboolean sensitive);
// Sets a point button: 1 new, 2 add, 3 delete, 4 edit.
void point_ops_button_set_sensitive (int id, gboolean sensitive);

// Actions of the buttons and of the <Paths> menu.
void paths_dialog_new_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_dup_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_path_to_sel_callback (GtkWidget *widget, gpointer data);
void paths_dialog_sel_to_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_advanced_to_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_stroke_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_delete_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_copy_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_paste_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_import_path_callback (GtkWidget *widget, gpointer data);
void paths_dialog_export_path_callback (GtkWidget *widget, gpointer data);
// The OK button of the import and export file selection: loads or stores
// by the mode it was opened in.
void paths_load_store (GtkWidget *widget, gpointer data);

// Between the path records and the page.
void paths_dialog_path_present_rule ();
// Redraws the picture of row from the path.
void paths_dialog_preview_path (Path *path, int row);
// After a transform was undone: every picture again, and the current path
// back in the Bezier tool when it is active.
void paths_dialog_refresh_previews (VeskImage *image);
// The page lets go of a list that is about to be freed.
void paths_dialog_forget_list (PathList *list);
GdkPixmap *paths_dialog_shared_icon ();
