#pragma once

// Contexts: named bundles of the current painting and viewing state
// (opacity, paint mode, image and display).  Each value is either defined
// in the context itself or taken from its parent, so per-tool settings can
// hold their own values or follow a shared context.
//
// For each value the effective context of a context is the first one up
// the parent chain that defines it, or the root of the chain when none
// does.  Getters read the effective context and setters write it.  A
// context argument of none means the current context.
//
// Signals (run first): "opacity_changed" (double), "paint_mode_changed"
// (int), "image_changed" (pointer), "display_changed" (pointer), emitted on
// the context whose value changed.  Properties "opacity", "paint_mode",
// "image" and "display" read and write through the getters and setters.

#include "model/veskobject.h"

struct VDisplay;
struct VeskImage;

struct VeskContext
{
  VeskObject object;

  char *name;                   // owned; "Unnamed" when none was given
  VeskContext *parent;          // not a reference

  int opacity_defined;
  double opacity;               // 0.0 .. 1.0
  int paint_mode_defined;
  int paint_mode;               // a LayerMode
  int image_defined;
  VeskImage *image;             // not a reference
  int display_defined;
  VDisplay *display;            // not a reference
};

struct VeskContextClass
{
  VeskObjectClass parent_class;

  void (*opacity_changed) (VeskContext *context, double opacity);
  void (*paint_mode_changed) (VeskContext *context, int paint_mode);
  void (*image_changed) (VeskContext *context, VeskImage *image);
  void (*display_changed) (VeskContext *context, VDisplay *display);
};

#define VESK_TYPE_CONTEXT (vesk_context_get_type ())
#define VESK_CONTEXT(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_CONTEXT, VeskContext))
#define VESK_IS_CONTEXT(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_CONTEXT))

GType vesk_context_get_type ();

// A new, floating context named `name` (a copy) below `parent`.  With a
// template, the template's four effective values and its four defined
// flags are copied.  None when template or parent is not a context.
VeskContext *vesk_context_new (const char *name, VeskContext *template_context,
                               VeskContext *parent);

// The editor's contexts; none until set.
VeskContext *vesk_context_get_current ();
void vesk_context_set_current (VeskContext *context);
VeskContext *vesk_context_get_user ();
void vesk_context_set_user (VeskContext *context);
VeskContext *vesk_context_get_default ();
void vesk_context_set_default (VeskContext *context);
// The built-in context "Standard", made on the first call and destroyed
// when the outermost main loop quits.
VeskContext *vesk_context_get_standard ();

const char *vesk_context_get_name (VeskContext *context);
VeskContext *vesk_context_get_parent (VeskContext *context);
// A parent that would make the context its own ancestor is refused with a
// warning, and the context keeps its parent.
void vesk_context_set_parent (VeskContext *context, VeskContext *parent);

// Each value: the getter and setter act on the effective context; the own
// flag is the context's own; defining copies the value the context sees
// now before setting the flag, undefining only clears it.  Opacity and
// paint mode signal every set, image and display only a change.  Setting a
// display also sets its image on the given context.
double vesk_context_get_opacity (VeskContext *context);
void vesk_context_set_opacity (VeskContext *context, double opacity);
gboolean vesk_context_opacity_defined (VeskContext *context);
void vesk_context_define_opacity (VeskContext *context, gboolean defined);

int vesk_context_get_paint_mode (VeskContext *context);
void vesk_context_set_paint_mode (VeskContext *context, int paint_mode);
gboolean vesk_context_paint_mode_defined (VeskContext *context);
void vesk_context_define_paint_mode (VeskContext *context, gboolean defined);

VeskImage *vesk_context_get_image (VeskContext *context);
void vesk_context_set_image (VeskContext *context, VeskImage *image);
gboolean vesk_context_image_defined (VeskContext *context);
void vesk_context_define_image (VeskContext *context, gboolean defined);

VDisplay *vesk_context_get_display (VeskContext *context);
void vesk_context_set_display (VeskContext *context, VDisplay *display);
gboolean vesk_context_display_defined (VeskContext *context);
void vesk_context_define_display (VeskContext *context, gboolean defined);
