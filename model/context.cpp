// Contexts and the editor's current, user, default and standard contexts.

#include "model/context.h"

#include "config/vesk_check.h"
#include "model/display_hooks.h"

// These values index vesk_context_signals. LAST_SIGNAL gives the array its size, so a new signal
// goes before it.
enum
{
  OPACITY_CHANGED,
  PAINT_MODE_CHANGED,
  IMAGE_CHANGED,
  DISPLAY_CHANGED,
  LAST_SIGNAL
};

// GObject reserves property id 0, so PROP_0 takes that value and the real properties start at 1.
enum
{
  PROP_0,
  PROP_OPACITY,
  PROP_PAINT_MODE,
  PROP_IMAGE,
  PROP_DISPLAY
};

// Filled in by vesk_context_class_init, which runs before the first context is created, so the
// setters can count on valid ids.
static guint vesk_context_signals[LAST_SIGNAL];

// Plain pointers: the setters for the current, user and default contexts take no reference, so
// whoever sets one must keep it alive or reset it. Only the standard context is held by a
// reference of its own.
static VeskContext *current_context = nullptr;
static VeskContext *user_context = nullptr;
static VeskContext *default_context = nullptr;
static VeskContext *standard_context = nullptr;

static void vesk_context_class_init (VeskContextClass *klass);
static void vesk_context_init (VeskContext *context);

G_DEFINE_TYPE (VeskContext, vesk_context, VESK_TYPE_OBJECT)

// The context that holds a value for `context`: the first one up the
// chain that defines it, else the root.  Chains have no cycles
// (vesk_context_set_parent refuses them).
template <int VeskContext::*Defined> static VeskContext *effective (VeskContext *context)
{
  // Ends at the root even if the root does not define the value. With a child and its parent both
  // undefined, the parent's stored field is the answer, so callers get a context, not null.
  while (!(context->*Defined) && context->parent)
    context = context->parent;
  return context;
}

// ---------------------------------------------------------------------------
// Class.

static void vesk_context_set_property (GObject *object, guint id, const GValue *value,
                                       GParamSpec *pspec)
{
  // Goes through the public setters, so g_object_set has the same effects as a direct call: the
  // value may land in an ancestor, and the change signal is emitted.
  VeskContext *context = VESK_CONTEXT (object);
  switch (id)
    {
    case PROP_OPACITY:
      vesk_context_set_opacity (context, g_value_get_double (value));
      break;
    case PROP_PAINT_MODE:
      vesk_context_set_paint_mode (context, g_value_get_int (value));
      break;
    case PROP_IMAGE:
      vesk_context_set_image (context, static_cast<VeskImage *> (g_value_get_pointer (value)));
      break;
    case PROP_DISPLAY:
      vesk_context_set_display (context, static_cast<VDisplay *> (g_value_get_pointer (value)));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
      break;
    }
}

static void vesk_context_get_property (GObject *object, guint id, GValue *value,
                                       GParamSpec *pspec)
{
  // Reads effective values, so a property may show what an ancestor holds rather than this
  // context's own field.
  VeskContext *context = VESK_CONTEXT (object);
  switch (id)
    {
    case PROP_OPACITY:
      g_value_set_double (value, vesk_context_get_opacity (context));
      break;
    case PROP_PAINT_MODE:
      g_value_set_int (value, vesk_context_get_paint_mode (context));
      break;
    case PROP_IMAGE:
      g_value_set_pointer (value, vesk_context_get_image (context));
      break;
    case PROP_DISPLAY:
      g_value_set_pointer (value, vesk_context_get_display (context));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
      break;
    }
}

// Destroy may run more than once.
static void vesk_context_destroy (GtkObject *object)
{
  VeskContext *context = VESK_CONTEXT (object);
  // Clearing the pointer makes a second run harmless, since g_free accepts null. From here on
  // vesk_context_get_name returns null for this context.
  g_free (context->name);
  context->name = nullptr;

  // The parent class must be called too, or its own part of the destruction would not take place.
  GTK_OBJECT_CLASS (vesk_context_parent_class)->destroy (object);
}

static void vesk_context_class_init (VeskContextClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = vesk_context_set_property;
  gobject_class->get_property = vesk_context_get_property;
  GTK_OBJECT_CLASS (klass)->destroy = vesk_context_destroy;

  // "paint_mode" is stored in the canonical form "paint-mode"; both names work.
  const auto rw = GParamFlags (G_PARAM_READWRITE | G_PARAM_STATIC_NICK | G_PARAM_STATIC_BLURB);
  // The range spans nearly all doubles and the setter does not clamp, so nothing here confines
  // opacity to 0 to 1; callers must pass a sensible value.
  g_object_class_install_property (
    gobject_class, PROP_OPACITY,
    g_param_spec_double ("opacity", "Opacity", "Paint opacity", -G_MAXDOUBLE, G_MAXDOUBLE, 1.0, rw));
  g_object_class_install_property (
    gobject_class, PROP_PAINT_MODE,
    g_param_spec_int ("paint_mode", "Paint mode", "Paint mode", G_MININT, G_MAXINT, 0, rw));
  g_object_class_install_property (
    gobject_class, PROP_IMAGE, g_param_spec_pointer ("image", "Image", "Current image", rw));
  g_object_class_install_property (
    gobject_class, PROP_DISPLAY,
    g_param_spec_pointer ("display", "Display", "Current display", rw));

  GType type = G_TYPE_FROM_CLASS (klass);
  // The offset ties the signal to a slot in the class structure. With G_SIGNAL_RUN_FIRST a class
  // handler placed there runs before ordinary connected handlers.
  vesk_context_signals[OPACITY_CHANGED] =
    vesk_signal_new ("opacity_changed", G_SIGNAL_RUN_FIRST, type,
                     G_STRUCT_OFFSET (VeskContextClass, opacity_changed), vesk_sigtype_double);
  vesk_context_signals[PAINT_MODE_CHANGED] =
    vesk_signal_new ("paint_mode_changed", G_SIGNAL_RUN_FIRST, type,
                     G_STRUCT_OFFSET (VeskContextClass, paint_mode_changed), vesk_sigtype_int);
  vesk_context_signals[IMAGE_CHANGED] =
    vesk_signal_new ("image_changed", G_SIGNAL_RUN_FIRST, type,
                     G_STRUCT_OFFSET (VeskContextClass, image_changed), vesk_sigtype_pointer);
  vesk_context_signals[DISPLAY_CHANGED] =
    vesk_signal_new ("display_changed", G_SIGNAL_RUN_FIRST, type,
                     G_STRUCT_OFFSET (VeskContextClass, display_changed), vesk_sigtype_pointer);

  // No default handlers; a subclass can set these slots in its own class init to react before
  // connected handlers do.
  klass->opacity_changed = nullptr;
  klass->paint_mode_changed = nullptr;
  klass->image_changed = nullptr;
  klass->display_changed = nullptr;
}

static void vesk_context_init (VeskContext *context)
{
  context->name = nullptr;
  context->parent = nullptr;
  // Opacity and paint mode start as defined, image and display as undefined. A new context with a
  // parent therefore follows it for image and display at once, but for the other two only after
  // they are undefined.
  context->opacity_defined = TRUE;
  context->opacity = 1.0;
  context->paint_mode_defined = TRUE;
  context->paint_mode = 0;
  context->image_defined = FALSE;
  context->image = nullptr;
  context->display_defined = FALSE;
  context->display = nullptr;
}

// ---------------------------------------------------------------------------
// Construction and the editor's contexts.

VeskContext *vesk_context_new (const char *name, VeskContext *template_context,
                               VeskContext *parent)
{
  // The system's own precondition texts name the arguments "template" and
  // "parent".
  if (!(!template_context || VESK_IS_CONTEXT (template_context)))
    {
      // Reported by hand because the macro would print the parameter's C++ name; template is a
      // keyword and cannot be used for it.
      vesk_check_failed (__FILE__, __LINE__, __func__, "!template || VESK_IS_CONTEXT (template)");
      return nullptr;
    }
  vesk_return_val_if_fail (!parent || VESK_IS_CONTEXT (parent), nullptr);

  VeskContext *context = VESK_CONTEXT (g_object_new (VESK_TYPE_CONTEXT, nullptr));
  context->name = g_strdup (name ? name : "Unnamed");
  // Stored without a reference, so the parent has to outlive the child or be replaced first. No
  // cycle check is needed, as a context just created is nobody's ancestor.
  context->parent = parent;

  if (VeskContext *t = template_context)
    {
      // The getters give effective values while the flags below are the template's own. If the
      // template inherits image X, the new context stores X but leaves it undefined: X shows if it
      // has no parent, otherwise the value found up its chain does. The fields are written
      // directly, so no change signals are sent.
      context->opacity = vesk_context_get_opacity (t);
      context->paint_mode = vesk_context_get_paint_mode (t);
      context->image = vesk_context_get_image (t);
      context->display = vesk_context_get_display (t);
      context->opacity_defined = t->opacity_defined;
      context->paint_mode_defined = t->paint_mode_defined;
      context->image_defined = t->image_defined;
      context->display_defined = t->display_defined;
    }
  return context;
}

VeskContext *vesk_context_get_current ()
{
  return current_context;
}

void vesk_context_set_current (VeskContext *context)
{
  // Null is accepted. Calls that pass no context then fail their type check and return their
  // fallback, such as 1.0 for opacity.
  current_context = context;
}

VeskContext *vesk_context_get_user ()
{
  return user_context;
}

void vesk_context_set_user (VeskContext *context)
{
  user_context = context;
}

VeskContext *vesk_context_get_default ()
{
  return default_context;
}

void vesk_context_set_default (VeskContext *context)
{
  default_context = context;
}

static void standard_context_destroyed (GtkObject *object, gpointer)
{
  // Destroy may run more than once. The comparison lets only the first run drop the reference, and
  // clearing the pointer beforehand makes a later vesk_context_get_standard build a new context.
  if (standard_context == VESK_CONTEXT (object))
    {
      standard_context = nullptr;
      g_object_unref (object);
    }
}

VeskContext *vesk_context_get_standard ()
{
  if (!standard_context)
    {
      standard_context = vesk_context_new ("Standard", nullptr, nullptr);
      // Turns the floating reference of the new object into one owned here, which
      // standard_context_destroyed gives back.
      g_object_ref_sink (standard_context);
      g_signal_connect (standard_context, "destroy", G_CALLBACK (standard_context_destroyed),
                        nullptr);
      // Has GTK destroy the context when the main loop at level 1 ends, which triggers the handler
      // connected above.
      gtk_quit_add_destroy (1, GTK_OBJECT (standard_context));
    }
  return standard_context;
}

// A context argument of none is the current context.
static VeskContext *context_or_current (VeskContext *context)
{
  return context ? context : current_context;
}

const char *vesk_context_get_name (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), nullptr);
  return context->name;
}

VeskContext *vesk_context_get_parent (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), nullptr);
  return context->parent;
}

void vesk_context_set_parent (VeskContext *context, VeskContext *parent)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  vesk_return_if_fail (!parent || VESK_IS_CONTEXT (parent));

  // Every value would be looked for around the cycle for ever.
  for (VeskContext *c = parent; c; c = c->parent)
    if (c == context)
      {
        // If B has parent A, making B the parent of A walks from B to A and stops here; a context
        // named as its own parent is caught at the first step. The old parent stays in place.
        g_warning ("vesk_context_set_parent: \"%s\" cannot be a parent of its own ancestor "
                   "\"%s\"",
                   context->name, parent->name);
        return;
      }
  // No signal is sent, although the effective value of every undefined field may change with the
  // new parent.
  context->parent = parent;
}

// ---------------------------------------------------------------------------
// Values.

double vesk_context_get_opacity (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), 1.0);
  return effective<&VeskContext::opacity_defined> (context)->opacity;
}

void vesk_context_set_opacity (VeskContext *context, double opacity)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // The value is written where it is held, which may be an ancestor. Setting opacity on a child
  // that leaves it undefined changes it for all contexts that inherit from the same holder.
  VeskContext *holder = effective<&VeskContext::opacity_defined> (context);
  holder->opacity = opacity;
  // Emitted on the holder, so a handler connected to an inheriting child is not called. It is sent
  // even if the value is the same as before.
  g_signal_emit (holder, vesk_context_signals[OPACITY_CHANGED], 0, opacity);
}

gboolean vesk_context_opacity_defined (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), FALSE);
  return context->opacity_defined;
}

void vesk_context_define_opacity (VeskContext *context, gboolean defined)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // The inherited value is copied before the flag is set; afterwards the lookup would stop at this
  // context and return its stale field. Defining thus keeps the visible value, while undefining
  // may switch to the parent's, in both cases without a signal.
  if (defined)
    context->opacity = vesk_context_get_opacity (context);
  context->opacity_defined = defined;
}

int vesk_context_get_paint_mode (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), 0);
  return effective<&VeskContext::paint_mode_defined> (context)->paint_mode;
}

void vesk_context_set_paint_mode (VeskContext *context, int paint_mode)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // As with opacity, the holder is written and emits the signal, also for an unchanged mode.
  VeskContext *holder = effective<&VeskContext::paint_mode_defined> (context);
  holder->paint_mode = paint_mode;
  g_signal_emit (holder, vesk_context_signals[PAINT_MODE_CHANGED], 0, paint_mode);
}

gboolean vesk_context_paint_mode_defined (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), FALSE);
  return context->paint_mode_defined;
}

void vesk_context_define_paint_mode (VeskContext *context, gboolean defined)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // Must come before the flag changes, so that the lookup still reaches the ancestor's mode.
  if (defined)
    context->paint_mode = vesk_context_get_paint_mode (context);
  context->paint_mode_defined = defined;
}

VeskImage *vesk_context_get_image (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), nullptr);
  return effective<&VeskContext::image_defined> (context)->image;
}

void vesk_context_set_image (VeskContext *context, VeskImage *image)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  VeskContext *holder = effective<&VeskContext::image_defined> (context);
  // Unlike opacity and paint mode, an unchanged image sends no signal. This also stops a handler
  // that sets the same image again from recursing.
  if (holder->image == image)
    return;
  holder->image = image;
  g_signal_emit (holder, vesk_context_signals[IMAGE_CHANGED], 0, image);
}

gboolean vesk_context_image_defined (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), FALSE);
  return context->image_defined;
}

void vesk_context_define_image (VeskContext *context, gboolean defined)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // Takes over the inherited image while the flag still lets the lookup pass this context.
  if (defined)
    context->image = vesk_context_get_image (context);
  context->image_defined = defined;
}

VDisplay *vesk_context_get_display (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), nullptr);
  return effective<&VeskContext::display_defined> (context)->display;
}

void vesk_context_set_display (VeskContext *context, VDisplay *display)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  VeskContext *holder = effective<&VeskContext::display_defined> (context);
  // Setting the same display again ends here, so it does not set the context's image back to that
  // of the display either.
  if (holder->display == display)
    return;
  // Stored before the image is set, so handlers of image_changed on the way already find the new
  // display.
  holder->display = display;
  // The context shows the display's image too.
  if (display && display_hooks.image_of)
    vesk_context_set_image (context, display_hooks.image_of (display));
  // Sent last, after any image_changed from the call above. The two may come from different
  // contexts, since image and display each have their own holder: a child defining only its image
  // emits image_changed itself, while its parent emits this one. A null display leaves the image
  // as it was.
  g_signal_emit (holder, vesk_context_signals[DISPLAY_CHANGED], 0, display);
}

gboolean vesk_context_display_defined (VeskContext *context)
{
  context = context_or_current (context);
  vesk_return_val_if_fail (VESK_IS_CONTEXT (context), FALSE);
  return context->display_defined;
}

void vesk_context_define_display (VeskContext *context, gboolean defined)
{
  context = context_or_current (context);
  vesk_return_if_fail (VESK_IS_CONTEXT (context));
  // Copied while the lookup can still go up the chain, so the display seen through this context
  // stays the same.
  if (defined)
    context->display = vesk_context_get_display (context);
  context->display_defined = defined;
}
