// The context manager: the editor's contexts from start-up to exit, and
// the paint values moved between them as tools and the global paint
// options change.

#include "model/context_manager.h"

#include "config/settings.h"
#include "model/context.h"
#include "model/display_hooks.h"
#include "model/tool_hooks.h"
#include "model/veskimage.h"

// Keeps the global paint values while the paint options are per tool.
static VeskContext *global_tool_context = nullptr;

// The set of open images whose "remove" the manager follows; cleared by
// the set itself when it goes.
static VeskSet *watched_images = nullptr;
// Meaningful only while watched_images is set: the two are assigned together in
// context_manager_init, and context_manager_free disconnects this handler only when the set is
// still there.
static gulong image_removed_handler = 0;

// A new context comes back floating, so nobody owns it yet. Sinking turns that floating reference
// into the manager's own, which is the one context_manager_free gives back.
static VeskContext *owned (VeskContext *context)
{
  g_object_ref_sink (context);
  return context;
}

// Without an installed hook the answer is FALSE for row 0 already, so the loops over the tool rows
// end before they touch the unfilled row.
static gboolean tool_row (int row, ToolRow *out)
{
  return tool_hooks.tool_row && tool_hooks.tool_row (row, out);
}

// None for a negative type, for a row that does not exist, and for a tool that
// context_manager_init gave no context. Callers must test the result.
static VeskContext *tool_context (int tool_type)
{
  ToolRow row;
  return tool_type >= 0 && tool_row (tool_type, &row) ? *row.context : nullptr;
}

// The painting tools: Bucket Fill to Smudge.
static bool is_paint_tool (int id)
{
  return id >= 16 && id <= 26;
}

static void user_display_changed (VeskContext *, VDisplay *display, gpointer)
{
  if (display_hooks.set_menu_sensitivity)
    display_hooks.set_menu_sensitivity (display);
}

// A context holds no reference to its image, so User must let go of an image that leaves the set,
// or it would keep a pointer to something that may soon be gone.
static void image_removed (VeskSet *, VeskImage *image, gpointer)
{
  VeskContext *user = vesk_context_get_user ();
  if (user && vesk_context_get_image (user) == image)
    vesk_context_set_image (user, nullptr);
}

// TRUE freezes the values the context sees at this moment, User's if it was following User. FALSE
// drops its own values from view, so it follows its parent again.
static void define_paint_values (VeskContext *context, gboolean defined)
{
  vesk_context_define_opacity (context, defined);
  vesk_context_define_paint_mode (context, defined);
}

// User takes the opacity and paint mode the context sees.
static void user_takes_paint_values (VeskContext *user, VeskContext *context)
{
  // User must define both values itself for this to work. The getters look up the parent chain, so
  // a context that merely follows User would only hand User its own values back.
  vesk_context_set_opacity (user, vesk_context_get_opacity (context));
  vesk_context_set_paint_mode (user, vesk_context_get_paint_mode (context));
}

void context_manager_init ()
{
  vesk_context_get_standard ();

  vesk_context_set_default (owned (vesk_context_new ("Default", nullptr, nullptr)));

  VeskContext *user = owned (vesk_context_new ("User", nullptr, nullptr));
  vesk_context_set_user (user);
  vesk_context_set_current (user);

  if (global_tool_context)
    g_object_unref (global_tool_context);
  // A child of User with nothing defined, so it mirrors User until
  // context_manager_set_global_paint_options freezes it.
  global_tool_context = owned (vesk_context_new ("Don't use :)", nullptr, user));

  g_signal_connect (user, "display_changed", G_CALLBACK (user_display_changed), nullptr);

  if (open_images)
    {
      watched_images = open_images;
      // Should the set die first, the weak pointer turns watched_images to null, and
      // context_manager_free then skips a disconnect on a dead object.
      g_object_add_weak_pointer (G_OBJECT (watched_images),
                                 reinterpret_cast<gpointer *> (&watched_images));
      image_removed_handler =
        g_signal_connect (open_images, "remove", G_CALLBACK (image_removed), nullptr);
    }

  ToolRow row;
  // Every row's slot is written, with null for tools that do not paint. The new tool contexts
  // define nothing and so start out following User.
  for (int i = 0; tool_row (i, &row); i++)
    *row.context =
      is_paint_tool (row.id) ? owned (vesk_context_new (row.help_page, nullptr, user)) : nullptr;
}

void context_manager_free ()
{
  ToolRow row;
  for (int i = 0; tool_row (i, &row); i++)
    if (VeskContext *context = *row.context)
      {
        *row.context = nullptr;
        g_object_unref (context);
      }

  if (watched_images)
    {
      // The set can outlive the manager, so both the handler and the weak pointer must come off;
      // otherwise the set would go on calling image_removed and writing to watched_images.
      g_signal_handler_disconnect (watched_images, image_removed_handler);
      g_object_remove_weak_pointer (G_OBJECT (watched_images),
                                    reinterpret_cast<gpointer *> (&watched_images));
      watched_images = nullptr;
    }

  // The hidden context outlives User, its parent.
  if (global_tool_context)
    vesk_context_set_parent (global_tool_context, nullptr);

  if (VeskContext *user = vesk_context_get_user ())
    {
      // The slots are emptied before the reference is dropped, so whatever runs during the unref
      // finds no context rather than a dying one.
      vesk_context_set_user (nullptr);
      vesk_context_set_current (nullptr);
      g_object_unref (user);
    }
  if (VeskContext *def = vesk_context_get_default ())
    {
      vesk_context_set_default (nullptr);
      g_object_unref (def);
    }
}

// Must be called while the old tool is still the active one, since its context is looked up
// through the active tool type. If User is at opacity 0.5 and the next tool keeps 1.0, the old
// tool is left with 0.5 and User goes to 1.0.
void context_manager_tool_changed (int tool_type)
{
  if (global_paint_options)
    return;
  VeskContext *user = vesk_context_get_user ();
  if (!user)
    return;

  // Freeze the old tool before User changes, or it would pick up the next tool's values through
  // its parent.
  if (VeskContext *old = tool_context (tool_hooks_active_tool_type ()))
    define_paint_values (old, TRUE);

  if (VeskContext *next = tool_context (tool_type))
    {
      // Read the next tool's values while they are still defined. Once the flags are cleared it
      // sees only what User has.
      user_takes_paint_values (user, next);
      define_paint_values (next, FALSE);
    }
}

void context_manager_set_global_paint_options (gboolean global)
{
  // Switching to what is already set would save the wrong values.
  if (!global == !global_paint_options)
    return;
  if (tool_hooks.set_global_paint_options)
    tool_hooks.set_global_paint_options (global);
  else
    global_paint_options = global ? 1 : 0;

  VeskContext *user = vesk_context_get_user ();
  if (!user || !global_tool_context)
    return;
  VeskContext *tool = tool_context (tool_hooks_active_tool_type ());

  if (global)
    {
      // The tool saves what User has now before User is overwritten with the stored global values;
      // only then may the hidden context follow User again.
      if (tool)
        define_paint_values (tool, TRUE);
      user_takes_paint_values (user, global_tool_context);
      define_paint_values (global_tool_context, FALSE);
    }
  else
    {
      // The mirror of the branch above: the hidden context saves the global values first. With no
      // painting tool active User keeps them, until context_manager_tool_changed brings another
      // tool's.
      define_paint_values (global_tool_context, TRUE);
      if (tool)
        {
          user_takes_paint_values (user, tool);
          define_paint_values (tool, FALSE);
        }
    }
}
