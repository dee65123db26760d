// The built-in "Gamma" display filter: a 256-entry table applied to every
// byte of a rendered buffer.

#include "display/gamma_display.h"

#include "platform/intl.h"
#include "display/color_display.h"
#include "model/parasite.h"

#include <cmath>
#include <cstring>

// Corrects brightness by sending bytes through a table, so the power function runs only when gamma
// changes. Each filter instance is a GammaDisplay passed as an untyped pointer, from gamma_new
// until gamma_destroy frees it. The dialog's OK button and gamma_load both store a gamma and must
// then rebuild the table, since gamma_convert reads nothing else; gamma_save writes the number
// alone. The two limits here bound both the dialog and loaded values.
static constexpr double GAMMA_MIN = 0.01;
static constexpr double GAMMA_MAX = 10.0;

static void
gamma_ok (GtkWidget *, gpointer data)
{
  auto *gamma = static_cast<GammaDisplay *> (data);
  gamma->gamma = gtk_spin_button_get_value (GTK_SPIN_BUTTON (gamma->spinner));
  gamma_create_lut (gamma);
  gtk_widget_hide (gamma->shell);
}

// The gamma and table last accepted stay in force.
static void
gamma_cancel (GtkWidget *, gpointer data)
{
  gtk_widget_hide (static_cast<GammaDisplay *> (data)->shell);
}

static gboolean
gamma_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_hide (widget);
  // Stops the default handler, which would destroy the dialog and leave gamma->shell pointing at a
  // dead widget.
  return TRUE;
}

void
gamma_display_register ()
{
  // Static, so the table outlives this call. The entries go by position, with nullptr in the slots
  // this filter leaves empty.
  static const ColorDisplayMethods methods = {
    nullptr, gamma_new, gamma_convert, gamma_destroy,
    nullptr, gamma_load, gamma_save, gamma_configure,
  };
  vesk_color_display_register ("Gamma", &methods);
}

gpointer
gamma_new (int)
{
  // Zeroed memory leaves shell null, which gamma_configure and gamma_destroy take to mean that no
  // dialog was built.
  auto *gamma = g_new0 (GammaDisplay, 1);
  gamma->gamma = 1.0;
  for (int i = 0; i < 256; i++)
    gamma->lookup[i] = guchar (i);
  return gamma;
}

void
gamma_create_lut (GammaDisplay *gamma)
{
  // Zero would divide by zero below, so it counts as no correction.
  if (gamma->gamma == 0.0)
    gamma->gamma = 1.0;
  const double one_over_gamma = 1.0 / gamma->gamma;
  for (int i = 0; i < 256; i++)
    gamma->lookup[i] = guchar (int (255.0 * std::pow (i / 255.0, one_over_gamma)));
}

void
gamma_convert (gpointer cd_ID, guchar *buf, int width, int height, int bpp)
{
  const auto *gamma = static_cast<GammaDisplay *> (cd_ID);
  if (!buf || width <= 0 || height <= 0 || bpp <= 0)
    return;
  // Widened before multiplying, so large buffers do not overflow int. All bytes of a pixel are
  // treated alike.
  const gsize n = gsize (width) * gsize (height) * gsize (bpp);
  for (gsize i = 0; i < n; i++)
    buf[i] = gamma->lookup[buf[i]];
}

void
gamma_destroy (gpointer cd_ID)
{
  auto *gamma = static_cast<GammaDisplay *> (cd_ID);
  // The dialog goes first, because its buttons hold this pointer.
  if (gamma->shell)
    gtk_widget_destroy (gamma->shell);
  g_free (gamma);
}

void
gamma_load (gpointer cd_ID, Parasite *state)
{
  auto *gamma = static_cast<GammaDisplay *> (cd_ID);
  // The parasite comes from files and plug-ins: only a well-formed value in
  // the dialog's range is taken; a negative or endless gamma would make
  // the table's values meaningless.
  if (!state || parasite_data_size (state) != 8)
    return;
  const auto *bytes = static_cast<const guchar *> (parasite_data (state));
  guint64 bits = 0;
  // The first byte is the most significant whatever the machine's own order, matching gamma_save:
  // 1.0 is stored as 3F F0 and six zero bytes.
  for (int i = 0; i < 8; i++)
    bits = (bits << 8) | bytes[i];
  double value;
  std::memcpy (&value, &bits, sizeof value);
  // Zero passes because gamma_create_lut turns it into 1.0. A value such as 0.005 or 12 is
  // refused, and the present gamma and table stay.
  if (value != 0.0 && !(std::isfinite (value) && value >= GAMMA_MIN && value <= GAMMA_MAX))
    return;
  gamma->gamma = value;
  gamma_create_lut (gamma);
}

Parasite *
gamma_save (gpointer cd_ID)
{
  const auto *gamma = static_cast<GammaDisplay *> (cd_ID);
  guint64 bits;
  std::memcpy (&bits, &gamma->gamma, sizeof bits);
  guchar bytes[8];
  // Fills from the last byte back, taking the lowest eight bits each time.
  for (int i = 7; i >= 0; i--)
    {
      bytes[i] = guchar (bits & 0xff);
      bits >>= 8;
    }
  return parasite_new ("Display/Gamma", PARASITE_PERSISTENT, 8, bytes);
}

void
gamma_configure (gpointer cd_ID)
{
  auto *gamma = static_cast<GammaDisplay *> (cd_ID);
  // Built on first use and only hidden afterwards, so later calls just show it again.
  if (!gamma->shell)
    {
      gamma->shell = gtk_dialog_new ();
      gtk_window_set_title (GTK_WINDOW (gamma->shell), _("Gamma"));
      gtk_window_set_wmclass (GTK_WINDOW (gamma->shell), "gamma", "Vesk");
      g_signal_connect (gamma->shell, "delete_event", G_CALLBACK (gamma_delete), nullptr);

      GtkWidget *hbox = gtk_hbox_new (FALSE, 2);
      gtk_box_pack_start (GTK_BOX (GTK_DIALOG (gamma->shell)->vbox), hbox, FALSE, FALSE, 0);
      GtkWidget *label = gtk_label_new (_("Gamma:"));
      gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
      gtk_box_pack_start (GTK_BOX (hbox), label, FALSE, FALSE, 0);

      GtkObject *adjustment = gtk_adjustment_new (1.0, GAMMA_MIN, GAMMA_MAX, 0.01, 0.1, 0.0);
      gamma->spinner = gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 0.1, 3);
      gtk_widget_set_size_request (gamma->spinner, 100, -1);
      gtk_box_pack_start (GTK_BOX (hbox), gamma->spinner, FALSE, FALSE, 0);

      GtkWidget *bbox = gtk_hbutton_box_new ();
      gtk_button_box_set_layout (GTK_BUTTON_BOX (bbox), GTK_BUTTONBOX_END);
      gtk_box_set_spacing (GTK_BOX (bbox), 4);
      gtk_box_pack_end (GTK_BOX (GTK_DIALOG (gamma->shell)->action_area), bbox, FALSE, FALSE,
                        0);
      GtkWidget *ok = gtk_button_new_with_label (_("OK"));
      gtk_widget_set_can_default (ok, TRUE);
      g_signal_connect (ok, "clicked", G_CALLBACK (gamma_ok), gamma);
      gtk_box_pack_start (GTK_BOX (bbox), ok, FALSE, FALSE, 0);
      GtkWidget *cancel = gtk_button_new_with_label (_("Cancel"));
      gtk_widget_set_can_default (cancel, TRUE);
      g_signal_connect (cancel, "clicked", G_CALLBACK (gamma_cancel), gamma);
      gtk_box_pack_start (GTK_BOX (bbox), cancel, FALSE, FALSE, 0);
      // Works only once the button can be a default and sits inside the window, hence after the
      // packing.
      gtk_widget_grab_default (ok);
      g_object_set_data (G_OBJECT (gamma->shell), "ok_button", ok);
      g_object_set_data (G_OBJECT (gamma->shell), "cancel_button", cancel);
      gtk_widget_show_all (GTK_DIALOG (gamma->shell)->vbox);
      gtk_widget_show_all (GTK_DIALOG (gamma->shell)->action_area);
    }
  gtk_widget_show (gamma->shell);
}
