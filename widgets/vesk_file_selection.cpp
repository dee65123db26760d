// The file selection entry.

#include "widgets/vesk_file_selection.h"

#include "platform/intl.h"
#include "config/vesk_check.h"

#include <glib/gstdio.h>

#include <cstring>
#include <sys/stat.h>

// Builds a row of a text entry, a browse button and an optional existence icon around one piece of
// state, the entry text. Enter, leaving the entry, a choice in the dialog and a name set from code
// all lead to vesk_file_selection_entry_callback, which cleans the text, passes it to the dialog,
// refreshes the icon and emits "filename_changed". Two parts are made late, the icon at
// realisation and the dialog at the first browse, so their users test for null. The dialog is a
// window of its own, hidden between uses and destroyed with the row.
enum
{
  FILENAME_CHANGED,
  LAST_SIGNAL
};

static guint vesk_file_selection_signals[LAST_SIGNAL] = { 0 };

// The existence icons: a green disc with a tick, a red cross.
static const char *yes_xpm[] = {
  "18 18 18 1",
  "  c None",
  ". c #145A14",
  "+ c #1A6319",
  "@ c #206D1E",
  "# c #267623",
  "$ c #2C8028",
  "% c #32892D",
  "& c #389332",
  "* c #3E9C37",
  "= c #44A63C",
  "- c #4AAF41",
  "; c #50B946",
  "> c #56C24B",
  ", c #5CCC50",
  "' c #62D555",
  ") c #68DF5A",
  "! c #6EE85F",
  "~ c #E8FFE8",
  "                  ",
  "     >>;;-=*&     ",
  "    >,,>>;-=*&    ",
  "   ,,'',,>;=*&%   ",
  "  >,'))',>;-=&%$  ",
  " ;>,)!!),>;-=~~$# ",
  " ;>,'))',>;-~~%$# ",
  " ;>,,'',,>;~~&%$# ",
  " -;>>,,>>;~~~&%#@ ",
  " =-;~~>;;~~~&%$#@ ",
  " *=--~~--~~*&%$#+ ",
  " &*===~~~~&&%$#@+ ",
  " %&****~~&%%$#@+. ",
  "  %%&&&&%%$$#@++  ",
  "   $%%%%$$##@++   ",
  "    ######@@+.    ",
  "     @@@@@++.     ",
  "                  "
};

// Both pictures are 18 by 18 pixels, so swapping one for the other does not shift the entry beside
// them. The first string gives width, height, number of colours and characters per pixel, and has
// to be kept in step with the rows below it.
static const char *no_xpm[] = {
  "18 18 8 1",
  "  c None",
  ". c #FFD0D0",
  "+ c #F08080",
  "@ c #E04040",
  "# c #C82020",
  "$ c #A01010",
  "% c #780808",
  "& c #500000",
  "                  ",
  "                  ",
  "  #@.        .@#  ",
  "  @#@.      .@#@  ",
  "  .@#@.    .@#@.  ",
  "   .@#@.  .@#@.   ",
  "    .@#@..@#@.    ",
  "     .@#@@#@.     ",
  "      .@##@.      ",
  "      +#$$#+      ",
  "     +#$##$#+     ",
  "    +#$#++#$#+    ",
  "   +#$#+  +#$#+   ",
  "  +$%$+    +$%$+  ",
  "  $%$+      +$%$  ",
  "  %$+        +$%  ",
  "                  ",
  "                  "
};

// In folder mode an existing regular file counts as missing, and in file mode an existing folder
// does. g_stat follows symbolic links, so a link counts as what it points to; a dangling link or
// an empty name gets the "no" icon.
static void
vesk_file_selection_check_filename (VeskFileSelection *gfs)
{
  // file_exists is null until realisation, so a name set earlier goes unchecked here;
  // vesk_file_selection_realize makes up for that with its own call.
  if (!gfs->check_valid || !gfs->file_exists)
    return;

  GStatBuf st;
  const gchar *name = gtk_entry_get_text (GTK_ENTRY (gfs->entry));
  const bool exists = g_stat (name, &st) == 0
                      && (gfs->dir_only ? S_ISDIR (st.st_mode) : S_ISREG (st.st_mode));
  gtk_image_set_from_pixbuf (GTK_IMAGE (gfs->file_exists),
                             exists ? gfs->yes_pixbuf : gfs->no_pixbuf);
}

static gboolean vesk_file_selection_entry_focus_out_callback (GtkWidget *, GdkEvent *, gpointer);

// Accepts the entry text: cleaned of surrounding blanks and trailing
// slashes, written back, told to the dialog, checked, announced.
static void
vesk_file_selection_entry_callback (GtkWidget *, gpointer data)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (data);

  // g_strstrip works in place and returns the pointer it was given, so filename is still the start
  // of the allocation when it is freed below.
  gchar *filename = g_strstrip (g_strdup (gtk_entry_get_text (GTK_ENTRY (gfs->entry))));
  size_t len = std::strlen (filename);
  // The len > 1 test spares the root folder: "/tmp/pics//" becomes "/tmp/pics", while "//" stops
  // at "/". An empty text has len 0 and skips the loop.
  while (len > 1 && filename[len - 1] == '/')
    filename[--len] = '\0';

  // Both handlers lead back into this function, so they are blocked while it writes to the entry.
  // Blocks are counted: each one needs its matching unblock.
  g_signal_handlers_block_by_func (gfs->entry, gpointer (vesk_file_selection_entry_callback), gfs);
  g_signal_handlers_block_by_func (gfs->entry,
                                   gpointer (vesk_file_selection_entry_focus_out_callback), gfs);
  gtk_entry_set_text (GTK_ENTRY (gfs->entry), filename);
  g_signal_handlers_unblock_by_func (gfs->entry,
                                     gpointer (vesk_file_selection_entry_focus_out_callback), gfs);
  g_signal_handlers_unblock_by_func (gfs->entry, gpointer (vesk_file_selection_entry_callback),
                                     gfs);

  if (gfs->file_selection)
    gtk_file_selection_set_filename (GTK_FILE_SELECTION (gfs->file_selection), filename);
  g_free (filename);

  vesk_file_selection_check_filename (gfs);

  gtk_editable_set_position (GTK_EDITABLE (gfs->entry), -1);
  // Emitted last, when entry, dialog and icon agree, so that a listener can read the cleaned name.
  // The former text is not compared: pressing Enter and then leaving the entry emits twice.
  g_signal_emit (gfs, vesk_file_selection_signals[FILENAME_CHANGED], 0);
}

// Not consumed: the entry's own focus-out handling (cursor blink, input
// method) must still run.
static gboolean
vesk_file_selection_entry_focus_out_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  vesk_file_selection_entry_callback (widget, data);
  return FALSE;
}

// Makes the icon once; the file_exists test keeps a second realisation from packing another. The
// first check comes before the icon is shown, so a valid name does not flash the "no" picture. The
// two pixbuf references are kept for later swaps and dropped in finalize.
static void
vesk_file_selection_realize (GtkWidget *widget, gpointer)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (widget);
  GtkWidget *parent = gtk_widget_get_parent (widget);
  if (!gfs->check_valid || gfs->file_exists || !parent || !gtk_widget_get_realized (parent))
    return;

  gfs->yes_pixbuf = gdk_pixbuf_new_from_xpm_data (yes_xpm);
  gfs->no_pixbuf = gdk_pixbuf_new_from_xpm_data (no_xpm);
  gfs->file_exists = gtk_image_new_from_pixbuf (gfs->no_pixbuf);
  gtk_box_pack_start (GTK_BOX (gfs), gfs->file_exists, FALSE, FALSE, 0);
  vesk_file_selection_check_filename (gfs);
  gtk_widget_show (gfs->file_exists);
}

static void
vesk_file_selection_filesel_select_callback (GtkWidget *, gpointer data)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (data);
  // The toolkit owns this string and may reuse its buffer. gtk_entry_set_text copies it before the
  // accept step gives the dialog a new name.
  const gchar *filename = gtk_file_selection_get_filename (GTK_FILE_SELECTION (gfs->file_selection));
  gtk_entry_set_text (GTK_ENTRY (gfs->entry), filename);
  // The dialog stays open.
  vesk_file_selection_entry_callback (gfs->entry, gfs);
}

static void
vesk_file_selection_hide_dialog (VeskFileSelection *gfs)
{
  if (gfs->file_selection)
    gtk_widget_hide (gfs->file_selection);
}

static void
vesk_file_selection_filesel_close_callback (GtkWidget *, gpointer data)
{
  vesk_file_selection_hide_dialog (VESK_FILE_SELECTION (data));
}

static gboolean
vesk_file_selection_filesel_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  vesk_file_selection_hide_dialog (VESK_FILE_SELECTION (data));
  // TRUE stops the default handling, which would destroy the window and leave file_selection
  // pointing at a dead widget.
  return TRUE;
}

// Hiding the entry (switching a notebook page, closing its dialog) hides
// the file dialog with it.
static void
vesk_file_selection_unmap_callback (GtkWidget *widget, gpointer)
{
  vesk_file_selection_hide_dialog (VESK_FILE_SELECTION (widget));
}

// With use_stock on, the label would be looked up as a stock ID, so it is switched off before the
// plain text goes in.
static void
relabel (GtkWidget *button, const gchar *label)
{
  gtk_button_set_use_stock (GTK_BUTTON (button), FALSE);
  gtk_button_set_label (GTK_BUTTON (button), label);
}

// Makes the dialog at the first click and reuses it afterwards, so title and dir_only count only
// as they stand at that moment.
static void
vesk_file_selection_browse_callback (GtkWidget *, gpointer data)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (data);

  if (!gfs->file_selection)
    {
      GtkFileSelection *fs;
      if (gfs->dir_only)
        {
          gfs->file_selection = gtk_file_selection_new (gfs->title ? gfs->title : "");
          fs = GTK_FILE_SELECTION (gfs->file_selection);
          gtk_widget_hide (fs->fileop_del_file);
          // The file list sits in a container of its own; hiding only the list would leave that
          // container standing empty.
          gtk_widget_hide (gtk_widget_get_parent (fs->file_list));
        }
      else
        {
          gfs->file_selection = gtk_file_selection_new (_("Select File"));
          fs = GTK_FILE_SELECTION (gfs->file_selection);
        }
      gtk_window_set_wmclass (GTK_WINDOW (fs), "file_selection", "Vesk");

      relabel (fs->ok_button, _("Select"));
      relabel (fs->cancel_button, _("Close"));

      // The handlers hold gfs without a reference. That works because destroy takes the dialog
      // down together with the row.
      g_signal_connect (fs->ok_button, "clicked",
                        G_CALLBACK (vesk_file_selection_filesel_select_callback), gfs);
      // When the name entry activates the default button, that is "Select"
      // already; otherwise its activation selects on its own.
      if (!gtk_entry_get_activates_default (GTK_ENTRY (fs->selection_entry)))
        g_signal_connect (fs->selection_entry, "activate",
                          G_CALLBACK (vesk_file_selection_filesel_select_callback), gfs);
      g_signal_connect (fs->cancel_button, "clicked",
                        G_CALLBACK (vesk_file_selection_filesel_close_callback), gfs);
      g_signal_connect (fs, "delete_event",
                        G_CALLBACK (vesk_file_selection_filesel_delete_callback), gfs);
    }

  // A newly made dialog has not seen the name yet, since the accept step passes it only to a
  // dialog that exists.
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (gfs->file_selection),
                                   gtk_entry_get_text (GTK_ENTRY (gfs->entry)));
  if (!gtk_widget_get_visible (gfs->file_selection))
    gtk_widget_show (gfs->file_selection);
  else if (gfs->file_selection->window)
    gdk_window_raise (gfs->file_selection->window);
}

G_DEFINE_TYPE (VeskFileSelection, vesk_file_selection, GTK_TYPE_HBOX)

static void
vesk_file_selection_destroy (GtkObject *object)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (object);

  // The dialog is a top-level window, not a child of the box, so the parent class does not destroy
  // it. The field is cleared first so that a call arriving during teardown finds no dialog.
  // "destroy" can run more than once, which is why title is cleared as well.
  if (gfs->file_selection)
    {
      GtkWidget *dialog = gfs->file_selection;
      gfs->file_selection = nullptr;
      gtk_widget_destroy (dialog);
    }
  g_free (gfs->title);
  gfs->title = nullptr;

  GTK_OBJECT_CLASS (vesk_file_selection_parent_class)->destroy (object);
}

static void
vesk_file_selection_finalize (GObject *object)
{
  VeskFileSelection *gfs = VESK_FILE_SELECTION (object);
  // Null unless the icon was made, that is, when checking was off or the widget was not realised.
  if (gfs->yes_pixbuf)
    g_object_unref (gfs->yes_pixbuf);
  if (gfs->no_pixbuf)
    g_object_unref (gfs->no_pixbuf);
  G_OBJECT_CLASS (vesk_file_selection_parent_class)->finalize (object);
}

static void
vesk_file_selection_class_init (VeskFileSelectionClass *klass)
{
  GTK_OBJECT_CLASS (klass)->destroy = vesk_file_selection_destroy;
  G_OBJECT_CLASS (klass)->finalize = vesk_file_selection_finalize;

  // The signal carries no arguments; a listener asks for the name itself. The class slot would run
  // before connected handlers and is left empty for subclasses.
  vesk_file_selection_signals[FILENAME_CHANGED] =
    g_signal_new ("filename_changed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST,
                  G_STRUCT_OFFSET (VeskFileSelectionClass, filename_changed), nullptr, nullptr,
                  g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  klass->filename_changed = nullptr;
}

static void
vesk_file_selection_init (VeskFileSelection *gfs)
{
  gfs->file_exists = nullptr;
  gfs->file_selection = nullptr;
  gfs->yes_pixbuf = nullptr;
  gfs->no_pixbuf = nullptr;
  gfs->title = nullptr;
  gfs->dir_only = FALSE;
  gfs->check_valid = FALSE;

  gtk_box_set_spacing (GTK_BOX (gfs), 2);
  gtk_box_set_homogeneous (GTK_BOX (gfs), FALSE);

  gfs->browse_button = gtk_button_new_with_label (" ... ");
  // Packing from the end puts the first widget rightmost: the button at the edge, then the entry,
  // which takes the spare width. The icon is packed from the start and so lands at the left.
  gtk_box_pack_end (GTK_BOX (gfs), gfs->browse_button, FALSE, FALSE, 0);
  g_signal_connect (gfs->browse_button, "clicked",
                    G_CALLBACK (vesk_file_selection_browse_callback), gfs);
  gtk_widget_show (gfs->browse_button);

  gfs->entry = gtk_entry_new ();
  gtk_box_pack_end (GTK_BOX (gfs), gfs->entry, TRUE, TRUE, 0);
  g_signal_connect (gfs->entry, "activate", G_CALLBACK (vesk_file_selection_entry_callback), gfs);
  g_signal_connect (gfs->entry, "focus_out_event",
                    G_CALLBACK (vesk_file_selection_entry_focus_out_callback), gfs);
  gtk_widget_show (gfs->entry);

  g_signal_connect (gfs, "realize", G_CALLBACK (vesk_file_selection_realize), nullptr);
  g_signal_connect (gfs, "unmap", G_CALLBACK (vesk_file_selection_unmap_callback), nullptr);
}

GtkWidget *
vesk_file_selection_new (const gchar *title, const gchar *filename, gboolean dir_only,
                         gboolean check_valid)
{
  VeskFileSelection *gfs
    = VESK_FILE_SELECTION (g_object_new (VESK_TYPE_FILE_SELECTION, nullptr));
  // The settings go in before the first name is accepted. That acceptance emits before the caller
  // holds the widget, so a handler connected to the result does not hear it. A null title stays
  // null, and the browse callback then uses an empty one.
  gfs->title = g_strdup (title);
  gfs->dir_only = dir_only != FALSE;
  gfs->check_valid = check_valid != FALSE;
  vesk_file_selection_set_filename (GTK_WIDGET (gfs), filename);
  return GTK_WIDGET (gfs);
}

gchar *
vesk_file_selection_get_filename (GtkWidget *gfs)
{
  // Failed checks return an allocated string too, so the caller can g_free the result in every
  // case.
  vesk_return_val_if_fail (gfs != NULL, g_strdup (""));
  vesk_return_val_if_fail (VESK_IS_FILE_SELECTION (gfs), g_strdup (""));

  return g_strdup (gtk_entry_get_text (GTK_ENTRY (VESK_FILE_SELECTION (gfs)->entry)));
}

void
vesk_file_selection_set_filename (GtkWidget *gfs, const gchar *filename)
{
  vesk_return_if_fail (gfs != NULL);
  vesk_return_if_fail (VESK_IS_FILE_SELECTION (gfs));

  VeskFileSelection *self = VESK_FILE_SELECTION (gfs);
  // Null counts as the empty name. A call from code emits just as Enter does; a caller that must
  // not hear it has to block its own handler.
  gtk_entry_set_text (GTK_ENTRY (self->entry), filename ? filename : "");
  vesk_file_selection_entry_callback (self->entry, self);
}
