// The File/Open dialog's window.

#include "app/file_open_dialog.h"

// Made by the File/Open command on first use.
static GtkWidget *fileload = nullptr;

GtkWidget *
file_open_dialog_window ()
{
  return fileload;
}
