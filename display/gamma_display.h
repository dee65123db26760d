#pragma once

// The built-in "Gamma" display filter; its state can travel in the image
// parasite "Display/Gamma" (gamma as a big-endian IEEE double).

#include <glib.h>
#include <gtk/gtk.h>

struct Parasite;

struct GammaDisplay
{
  double gamma;
  guchar lookup[256];
  GtkWidget *shell;          // the settings dialog, made on first configure
  GtkWidget *spinner;
};

// Registers "Gamma" with the display filters (start-up).
void gamma_display_register ();

// The filter's methods, as registered.
gpointer gamma_new (int type);
void gamma_create_lut (GammaDisplay *gamma);
void gamma_convert (gpointer cd_ID, guchar *buf, int width, int height, int bpp);
void gamma_destroy (gpointer cd_ID);
// A parasite other than 8 bytes, or a gamma that is not a finite value in
// 0.01..10 (0 reads as 1), leaves the instance as it is.
void gamma_load (gpointer cd_ID, Parasite *state);
Parasite *gamma_save (gpointer cd_ID);
void gamma_configure (gpointer cd_ID);
