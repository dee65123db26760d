// The wrap box base: child list and packing flags, properties, container
// plumbing and the query of line lengths.

#include "widgets/gtkwrapbox.h"

#include "config/vesk_check.h"

// Keeps an ordered, singly linked list of child records and the packing settings that the flow
// code of the concrete boxes reads. Property calls end in setters that clamp or check a value,
// compare it with the stored one and queue a resize only on a change. Packing, removing and
// reordering relink the list, whose order is the layout order. No sizes or positions are computed
// here: the class leaves next_line_children empty for a subclass, and the line length query runs
// that slot over the current allocation until no visible child is left.
enum
{
  PROP_0,
  PROP_HOMOGENEOUS,
  PROP_JUSTIFY,
  PROP_HSPACING,
  PROP_VSPACING,
  PROP_LINE_JUSTIFY,
  PROP_ASPECT_RATIO,
  PROP_CURRENT_RATIO,
  PROP_CHILD_LIMIT
};

// Child properties are installed on the container class and numbered apart from the object
// properties, so equal values in the two enums do not clash. Id 0 stays unused in both because
// GObject does not accept it for a property.
enum
{
  CHILD_PROP_0,
  CHILD_PROP_POSITION,
  CHILD_PROP_HEXPAND,
  CHILD_PROP_HFILL,
  CHILD_PROP_VEXPAND,
  CHILD_PROP_VFILL
};

static constexpr gfloat min_aspect_ratio = 1.0f / 256.0f;
static constexpr gfloat max_aspect_ratio = 256.0f;
// Upper bound and also the default of child_limit, so a fresh box in practice breaks its lines by
// size alone.
static constexpr guint max_child_limit = 32767;

// Linear search by widget. On a hit, *previous receives the record before it, or null when the
// child is first, which is what unlinking needs; on a miss *previous is left as it was.
static WrapBoxChild *
find_child (GtkWrapBox *wbox, GtkWidget *widget, WrapBoxChild **previous = nullptr)
{
  WrapBoxChild *last = nullptr;
  for (WrapBoxChild *child = wbox->children; child; last = child, child = child->next)
    if (child->widget == widget)
      {
        if (previous)
          *previous = last;
        return child;
      }
  return nullptr;
}

// Counts from 0 over all records, hidden children included, so the result is a place in the list
// and not in the visible layout. Answers -1 for a widget that is not in the box.
static gint
child_position (GtkWrapBox *wbox, GtkWidget *widget)
{
  gint position = 0;
  for (WrapBoxChild *child = wbox->children; child; child = child->next, position++)
    if (child->widget == widget)
      return position;
  return -1;
}

// Reached through the max_children_per_line property. The lower bound matters as much as the
// upper: a request of 0 is stored as 1, and 100000 as 32767.
static void
set_max_children_per_line (GtkWrapBox *wbox, guint limit)
{
  limit = CLAMP (limit, 1u, max_child_limit);
  if (wbox->child_limit != limit)
    {
      wbox->child_limit = limit;
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

static void
gtk_wrap_box_set_property (GObject *object, guint prop_id, const GValue *value,
                           GParamSpec *pspec)
{
  GtkWrapBox *wbox = GTK_WRAP_BOX (object);

  switch (prop_id)
    {
    case PROP_HOMOGENEOUS:
      gtk_wrap_box_set_homogeneous (wbox, g_value_get_boolean (value));
      break;
    case PROP_JUSTIFY:
      gtk_wrap_box_set_justify (wbox, GtkJustification (g_value_get_enum (value)));
      break;
    case PROP_LINE_JUSTIFY:
      gtk_wrap_box_set_line_justify (wbox, GtkJustification (g_value_get_enum (value)));
      break;
    case PROP_HSPACING:
      gtk_wrap_box_set_hspacing (wbox, g_value_get_uint (value));
      break;
    case PROP_VSPACING:
      gtk_wrap_box_set_vspacing (wbox, g_value_get_uint (value));
      break;
    case PROP_ASPECT_RATIO:
      gtk_wrap_box_set_aspect_ratio (wbox, g_value_get_float (value));
      break;
    case PROP_CHILD_LIMIT:
      set_max_children_per_line (wbox, g_value_get_uint (value));
      break;
    // current_ratio ends up here if it ever arrives, since it is derived from the allocation and
    // has nothing to store.
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      break;
    }
}

static void
gtk_wrap_box_get_property (GObject *object, guint prop_id, GValue *value,
                           GParamSpec *pspec)
{
  GtkWrapBox *wbox = GTK_WRAP_BOX (object);
  GtkWidget *widget = GTK_WIDGET (object);

  switch (prop_id)
    {
    case PROP_HOMOGENEOUS:
      g_value_set_boolean (value, wbox->homogeneous);
      break;
    case PROP_JUSTIFY:
      g_value_set_enum (value, wbox->justify);
      break;
    case PROP_LINE_JUSTIFY:
      g_value_set_enum (value, wbox->line_justify);
      break;
    case PROP_HSPACING:
      g_value_set_uint (value, wbox->hspacing);
      break;
    case PROP_VSPACING:
      g_value_set_uint (value, wbox->vspacing);
      break;
    case PROP_ASPECT_RATIO:
      g_value_set_float (value, wbox->aspect_ratio);
      break;
    // Taken from the allocation the box has now, not from the wanted ratio: 300 by 150 pixels
    // gives 2.0, whatever aspect_ratio says.
    case PROP_CURRENT_RATIO:
      // An allocation without height has no shape to report.
      g_value_set_float (value, widget->allocation.height > 0
                                  ? gfloat (widget->allocation.width)
                                      / gfloat (widget->allocation.height)
                                  : 0.0f);
      break;
    case PROP_CHILD_LIMIT:
      g_value_set_uint (value, wbox->child_limit);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID (object, prop_id, pspec);
      break;
    }
}

// The packing setter takes all four flags at once, so a change of one flag first reads the present
// four and passes the other three back unchanged. Setting hexpand on a child with only hfill set
// thus calls the setter with TRUE, TRUE, FALSE, FALSE.
static void
gtk_wrap_box_set_child_property (GtkContainer *container, GtkWidget *child,
                                 guint property_id, const GValue *value,
                                 GParamSpec *pspec)
{
  GtkWrapBox *wbox = GTK_WRAP_BOX (container);
  // The query writes nothing for a widget that is not in the box, so these starting values keep
  // the flags defined in that case.
  gboolean hexpand = FALSE, hfill = FALSE, vexpand = FALSE, vfill = FALSE;

  if (property_id != CHILD_PROP_POSITION)
    gtk_wrap_box_query_child_packing (wbox, child, &hexpand, &hfill, &vexpand, &vfill);

  switch (property_id)
    {
    case CHILD_PROP_POSITION:
      // The position counts places after the child has been taken out of the list; -1 moves it to
      // the end.
      gtk_wrap_box_reorder_child (wbox, child, g_value_get_int (value));
      break;
    case CHILD_PROP_HEXPAND:
      gtk_wrap_box_set_child_packing (wbox, child, g_value_get_boolean (value),
                                      hfill, vexpand, vfill);
      break;
    case CHILD_PROP_HFILL:
      gtk_wrap_box_set_child_packing (wbox, child, hexpand, g_value_get_boolean (value),
                                      vexpand, vfill);
      break;
    case CHILD_PROP_VEXPAND:
      gtk_wrap_box_set_child_packing (wbox, child, hexpand, hfill,
                                      g_value_get_boolean (value), vfill);
      break;
    case CHILD_PROP_VFILL:
      gtk_wrap_box_set_child_packing (wbox, child, hexpand, hfill, vexpand,
                                      g_value_get_boolean (value));
      break;
    default:
      GTK_CONTAINER_WARN_INVALID_CHILD_PROPERTY_ID (container, property_id, pspec);
      break;
    }
}

static void
gtk_wrap_box_get_child_property (GtkContainer *container, GtkWidget *child,
                                 guint property_id, GValue *value, GParamSpec *pspec)
{
  GtkWrapBox *wbox = GTK_WRAP_BOX (container);
  // Stay FALSE when the widget has no record here, because the query then returns without writing.
  gboolean hexpand = FALSE, hfill = FALSE, vexpand = FALSE, vfill = FALSE;

  if (property_id != CHILD_PROP_POSITION)
    gtk_wrap_box_query_child_packing (wbox, child, &hexpand, &hfill, &vexpand, &vfill);

  switch (property_id)
    {
    case CHILD_PROP_POSITION:
      g_value_set_int (value, child_position (wbox, child));
      break;
    case CHILD_PROP_HEXPAND:
      g_value_set_boolean (value, hexpand);
      break;
    case CHILD_PROP_HFILL:
      g_value_set_boolean (value, hfill);
      break;
    case CHILD_PROP_VEXPAND:
      g_value_set_boolean (value, vexpand);
      break;
    case CHILD_PROP_VFILL:
      g_value_set_boolean (value, vfill);
      break;
    default:
      GTK_CONTAINER_WARN_INVALID_CHILD_PROPERTY_ID (container, property_id, pspec);
      break;
    }
}

static GType
gtk_wrap_box_child_type (GtkContainer *)
{
  return GTK_TYPE_WIDGET;
}

// Plain gtk_container_add: the child fills the space it is given in both directions but does not
// ask for a share of any extra space.
static void
gtk_wrap_box_add (GtkContainer *container, GtkWidget *widget)
{
  gtk_wrap_box_pack (GTK_WRAP_BOX (container), widget, FALSE, TRUE, FALSE, TRUE);
}

static void
gtk_wrap_box_remove (GtkContainer *container, GtkWidget *widget)
{
  GtkWrapBox *wbox = GTK_WRAP_BOX (container);
  WrapBoxChild *previous = nullptr;
  WrapBoxChild *child = find_child (wbox, widget, &previous);
  if (!child)
    return;

  // Has to be read before unparenting, which drops the box's reference and may destroy the widget.
  // After that call the widget pointer must not be used.
  gboolean was_visible = gtk_widget_get_visible (widget);
  gtk_widget_unparent (widget);

  // Without a previous record the child was the head of the list, so the head itself moves on.
  if (previous)
    previous->next = child->next;
  else
    wbox->children = child->next;
  g_free (child);
  wbox->n_children--;

  // A hidden child took no room in the layout, so its removal needs no new one.
  if (was_visible)
    gtk_widget_queue_resize (GTK_WIDGET (wbox));
}

// The unnamed flag asks for internal children too; the box has none, so both kinds of walk visit
// the same list.
static void
gtk_wrap_box_forall (GtkContainer *container, gboolean, GtkCallback callback,
                     gpointer callback_data)
{
  WrapBoxChild *child = GTK_WRAP_BOX (container)->children;
  while (child)
    {
      // The callback may remove the current child.
      GtkWidget *widget = child->widget;
      child = child->next;
      callback (widget, callback_data);
    }
}

// The box has no window whose mapping would bring the children onto the screen, so it sets its own
// flag and maps each visible child itself.
static void
gtk_wrap_box_map (GtkWidget *widget)
{
  gtk_widget_set_mapped (widget, TRUE);
  for (WrapBoxChild *child = GTK_WRAP_BOX (widget)->children; child; child = child->next)
    if (gtk_widget_get_visible (child->widget) && !gtk_widget_get_mapped (child->widget))
      gtk_widget_map (child->widget);
}

// Mirror of the map handler: with no window of its own to withdraw, the box must unmap its
// children one by one or they would stay on the screen.
static void
gtk_wrap_box_unmap (GtkWidget *widget)
{
  gtk_widget_set_mapped (widget, FALSE);
  for (WrapBoxChild *child = GTK_WRAP_BOX (widget)->children; child; child = child->next)
    if (gtk_widget_get_visible (child->widget) && gtk_widget_get_mapped (child->widget))
      gtk_widget_unmap (child->widget);
}

static gboolean
gtk_wrap_box_expose (GtkWidget *widget, GdkEventExpose *event)
{
  vesk_return_val_if_fail (event != NULL, FALSE);

  // Children without a window of their own draw through ours; the toolkit
  // clips each to the part of the exposed area it covers.
  if (gtk_widget_is_drawable (widget))
    for (WrapBoxChild *child = GTK_WRAP_BOX (widget)->children; child; child = child->next)
      if (gtk_widget_is_drawable (child->widget) && !gtk_widget_get_has_window (child->widget))
        gtk_container_propagate_expose (GTK_CONTAINER (widget), child->widget, event);
  // FALSE lets the other handlers of the expose event run.
  return FALSE;
}

// Abstract, so the type itself cannot be instantiated; the macro also defines
// gtk_wrap_box_get_type and hooks up the two init functions below.
G_DEFINE_ABSTRACT_TYPE (GtkWrapBox, gtk_wrap_box, GTK_TYPE_CONTAINER)

static void
gtk_wrap_box_class_init (GtkWrapBoxClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS (klass);
  GtkContainerClass *container_class = GTK_CONTAINER_CLASS (klass);

  object_class->set_property = gtk_wrap_box_set_property;
  object_class->get_property = gtk_wrap_box_get_property;

  widget_class->map = gtk_wrap_box_map;
  widget_class->unmap = gtk_wrap_box_unmap;
  widget_class->expose_event = gtk_wrap_box_expose;

  // These slots let the generic container calls work on the record list. Size request and
  // allocation are not set here, as they depend on the direction of the lines and belong to the
  // concrete class.
  container_class->add = gtk_wrap_box_add;
  container_class->remove = gtk_wrap_box_remove;
  container_class->forall = gtk_wrap_box_forall;
  container_class->child_type = gtk_wrap_box_child_type;
  container_class->set_child_property = gtk_wrap_box_set_child_property;
  container_class->get_child_property = gtk_wrap_box_get_child_property;

  // A concrete class puts its line former here; while the slot is empty, the line length query
  // answers no array.
  klass->next_line_children = nullptr;

  // None of the properties is a construct property, so their defaults are not applied when a box
  // is created; gtk_wrap_box_init has to set the same values by hand.
  const auto rw = G_PARAM_READWRITE;
  const auto ro = G_PARAM_READABLE;

  // Setters clamp out-of-range values rather than refuse them, so the
  // ranges here are wide.
  g_object_class_install_property (object_class, PROP_HOMOGENEOUS,
    g_param_spec_boolean ("homogeneous", nullptr, nullptr, FALSE, rw));
  g_object_class_install_property (object_class, PROP_JUSTIFY,
    g_param_spec_enum ("justify", nullptr, nullptr, GTK_TYPE_JUSTIFICATION,
                       GTK_JUSTIFY_LEFT, rw));
  g_object_class_install_property (object_class, PROP_HSPACING,
    g_param_spec_uint ("hspacing", nullptr, nullptr, 0, G_MAXUINT, 0, rw));
  g_object_class_install_property (object_class, PROP_VSPACING,
    g_param_spec_uint ("vspacing", nullptr, nullptr, 0, G_MAXUINT, 0, rw));
  g_object_class_install_property (object_class, PROP_LINE_JUSTIFY,
    g_param_spec_enum ("line_justify", nullptr, nullptr, GTK_TYPE_JUSTIFICATION,
                       GTK_JUSTIFY_RIGHT, rw));
  g_object_class_install_property (object_class, PROP_ASPECT_RATIO,
    g_param_spec_float ("aspect_ratio", nullptr, nullptr, -G_MAXFLOAT, G_MAXFLOAT,
                        1.0f, rw));
  g_object_class_install_property (object_class, PROP_CURRENT_RATIO,
    g_param_spec_float ("current_ratio", nullptr, nullptr, 0.0f, G_MAXFLOAT, 1.0f, ro));
  g_object_class_install_property (object_class, PROP_CHILD_LIMIT,
    g_param_spec_uint ("max_children_per_line", nullptr, nullptr, 0, G_MAXUINT,
                       max_child_limit, rw));

  // The minimum of -1 admits both the request to append and the answer for a widget that is not
  // found.
  gtk_container_class_install_child_property (container_class, CHILD_PROP_POSITION,
    g_param_spec_int ("position", nullptr, nullptr, -1, G_MAXINT, 0, rw));
  gtk_container_class_install_child_property (container_class, CHILD_PROP_HEXPAND,
    g_param_spec_boolean ("hexpand", nullptr, nullptr, FALSE, rw));
  gtk_container_class_install_child_property (container_class, CHILD_PROP_HFILL,
    g_param_spec_boolean ("hfill", nullptr, nullptr, FALSE, rw));
  gtk_container_class_install_child_property (container_class, CHILD_PROP_VEXPAND,
    g_param_spec_boolean ("vexpand", nullptr, nullptr, FALSE, rw));
  gtk_container_class_install_child_property (container_class, CHILD_PROP_VFILL,
    g_param_spec_boolean ("vfill", nullptr, nullptr, FALSE, rw));
}

static void
gtk_wrap_box_init (GtkWrapBox *wbox)
{
  // The box draws in its parent's window, which is why the map, unmap and expose handlers have to
  // look after the children themselves.
  gtk_widget_set_has_window (GTK_WIDGET (wbox), FALSE);

  // Keep these equal to the defaults given in the property specs of the class.
  wbox->homogeneous = FALSE;
  wbox->justify = GTK_JUSTIFY_LEFT;
  wbox->line_justify = GTK_JUSTIFY_RIGHT;
  wbox->hspacing = 0;
  wbox->vspacing = 0;
  wbox->n_children = 0;
  wbox->children = nullptr;
  wbox->aspect_ratio = 1.0f;
  wbox->child_limit = max_child_limit;
}

void
gtk_wrap_box_set_homogeneous (GtkWrapBox *wbox, gboolean homogeneous)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));

  // The field is one bit wide: a caller's TRUE-like value of 2 would be stored as 0 without this
  // reduction to 0 or 1.
  homogeneous = homogeneous != FALSE;
  if (wbox->homogeneous != guint (homogeneous))
    {
      wbox->homogeneous = homogeneous;
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

void
gtk_wrap_box_set_hspacing (GtkWrapBox *wbox, guint hspacing)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));

  // The field holds eight bits. A spacing of 300 becomes 255 here; the bare cast below would turn
  // it into 44.
  hspacing = MIN (hspacing, guint (G_MAXUINT8));
  if (wbox->hspacing != hspacing)
    {
      wbox->hspacing = guint8 (hspacing);
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

void
gtk_wrap_box_set_vspacing (GtkWrapBox *wbox, guint vspacing)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));

  // Capped before the comparison, so that asking for 300 twice finds 255 already stored and queues
  // no second resize.
  vspacing = MIN (vspacing, guint (G_MAXUINT8));
  if (wbox->vspacing != vspacing)
    {
      wbox->vspacing = guint8 (vspacing);
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

void
gtk_wrap_box_set_justify (GtkWrapBox *wbox, GtkJustification justify)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  // The value goes into a four-bit field and selects a branch of the layout, so only the
  // GtkJustification values up to FILL may pass.
  vesk_return_if_fail (justify <= GTK_JUSTIFY_FILL);

  if (wbox->justify != guint (justify))
    {
      wbox->justify = justify;
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

// Places children across a line, where justify works along it. The flow code consults it for
// children smaller than the line that do not have the fill flag in that direction.
void
gtk_wrap_box_set_line_justify (GtkWrapBox *wbox, GtkJustification line_justify)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  vesk_return_if_fail (line_justify <= GTK_JUSTIFY_FILL);

  if (wbox->line_justify != guint (line_justify))
    {
      wbox->line_justify = line_justify;
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

void
gtk_wrap_box_set_aspect_ratio (GtkWrapBox *wbox, gfloat aspect_ratio)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));

  // Zero and negative requests end at 1/256 and 1000 at 256. The size request compares each
  // candidate shape with this value.
  aspect_ratio = CLAMP (aspect_ratio, min_aspect_ratio, max_aspect_ratio);
  if (wbox->aspect_ratio != aspect_ratio)
    {
      wbox->aspect_ratio = aspect_ratio;
      gtk_widget_queue_resize (GTK_WIDGET (wbox));
    }
}

// Appends the child, so the order of the calls is the order of the layout. The child must have no
// parent yet, which also keeps one widget from getting two records.
void
gtk_wrap_box_pack (GtkWrapBox *wbox, GtkWidget *child, gboolean hexpand,
                   gboolean hfill, gboolean vexpand, gboolean vfill)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  vesk_return_if_fail (GTK_IS_WIDGET (child));
  vesk_return_if_fail (child->parent == NULL);

  WrapBoxChild *record = g_new0 (WrapBoxChild, 1);
  record->widget = child;
  // One-bit fields again, hence the reduction of each flag to 0 or 1.
  record->hexpand = hexpand != FALSE;
  record->hfill = hfill != FALSE;
  record->vexpand = vexpand != FALSE;
  record->vfill = vfill != FALSE;
  record->next = nullptr;

  // Walking the links rather than the records makes an empty list no special case: tail then still
  // points at the head pointer of the box.
  WrapBoxChild **tail = &wbox->children;
  while (*tail)
    tail = &(*tail)->next;
  *tail = record;
  wbox->n_children++;

  // Setting the parent realizes the child when the box is realized, maps it
  // when both are visible and the box is mapped, and queues its resize.
  gtk_widget_set_parent (child, GTK_WIDGET (wbox));
}

// Only relinks the record; the widget keeps its parent throughout, so it is neither unmapped nor
// unreferenced. A widget without a record, or the only child, is left alone.
void
gtk_wrap_box_reorder_child (GtkWrapBox *wbox, GtkWidget *child, gint position)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  vesk_return_if_fail (GTK_IS_WIDGET (child));

  WrapBoxChild *previous = nullptr;
  WrapBoxChild *record = find_child (wbox, child, &previous);
  if (!record || (wbox->children == record && !record->next))
    return;

  if (previous)
    previous->next = record->next;
  else
    wbox->children = record->next;

  // Insert before the child now at the position; past the end (or a
  // negative position) appends.
  WrapBoxChild **link = &wbox->children;
  // With A, B, C, D and A moved to 2, the list is B, C, D at this point; two steps pass B and C,
  // giving B, C, A, D. A negative position moves away from 0, so the walk runs to the end.
  while (*link && position != 0)
    {
      link = &(*link)->next;
      position--;
    }
  record->next = *link;
  *link = record;

  // The order shows only when both child and box are visible, so otherwise no resize is queued.
  if (gtk_widget_get_visible (child) && gtk_widget_get_visible (GTK_WIDGET (wbox)))
    gtk_widget_queue_resize (child);
}

// Each output pointer may be null when that flag is not wanted. For a widget that is not in the
// box nothing is written, so callers have to preset their variables.
void
gtk_wrap_box_query_child_packing (GtkWrapBox *wbox, GtkWidget *child,
                                  gboolean *hexpand, gboolean *hfill,
                                  gboolean *vexpand, gboolean *vfill)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  vesk_return_if_fail (GTK_IS_WIDGET (child));

  WrapBoxChild *record = find_child (wbox, child);
  if (!record)
    return;
  if (hexpand)
    *hexpand = record->hexpand;
  if (hfill)
    *hfill = record->hfill;
  if (vexpand)
    *vexpand = record->vexpand;
  if (vfill)
    *vfill = record->vfill;
}

void
gtk_wrap_box_set_child_packing (GtkWrapBox *wbox, GtkWidget *child,
                                gboolean hexpand, gboolean hfill,
                                gboolean vexpand, gboolean vfill)
{
  vesk_return_if_fail (GTK_IS_WRAP_BOX (wbox));
  vesk_return_if_fail (GTK_IS_WIDGET (child));

  WrapBoxChild *record = find_child (wbox, child);
  if (!record)
    return;

  // Reduced to 0 or 1 first, so that the comparison with the one-bit fields is exact and repeating
  // the same flags causes no resize.
  const guint he = hexpand != FALSE, hf = hfill != FALSE;
  const guint ve = vexpand != FALSE, vf = vfill != FALSE;
  if (record->hexpand == he && record->hfill == hf
      && record->vexpand == ve && record->vfill == vf)
    return;

  record->hexpand = he;
  record->hfill = hf;
  record->vexpand = ve;
  record->vfill = vf;

  if (gtk_widget_get_visible (child) && gtk_widget_get_visible (GTK_WIDGET (wbox)))
    gtk_widget_queue_resize (child);
}

// Forms the lines again for the present allocation instead of reading a stored layout. The lines
// depend on the children's last requisitions, so the answer is meaningful once the box has been
// requested and allocated.
guint *
gtk_wrap_box_query_line_lengths (GtkWrapBox *wbox, guint *n_lines)
{
  // Cleared before any check, so each early return leaves a count of 0 beside the null array.
  if (n_lines)
    *n_lines = 0;
  vesk_return_val_if_fail (GTK_IS_WRAP_BOX (wbox), nullptr);

  GtkWidget *widget = GTK_WIDGET (wbox);
  const gint border = gint (GTK_CONTAINER (wbox)->border_width);
  GtkAllocation area = widget->allocation;
  area.x += border;
  area.y += border;
  // The border is taken off both sides: 100 pixels with a border of 5 leave 90. An allocation
  // smaller than its borders still gives a length of 1, and each line takes its first visible
  // child whatever its size, so the loop below advances.
  area.width = MAX (1, area.width - border * 2);
  area.height = MAX (1, area.height - border * 2);

  auto next_line = GTK_WRAP_BOX_GET_CLASS (wbox)->next_line_children;
  if (!next_line)
    return nullptr;

  GArray *lengths = g_array_new (FALSE, FALSE, sizeof (guint));
  // The line former moves this local cursor; passing the head pointer of the box instead would
  // lose the list.
  WrapBoxChild *cursor = wbox->children;
  guint max_child_size = 0;
  gboolean expand_line = FALSE;
  while (GSList *line = next_line (wbox, &cursor, &area, &max_child_size, &expand_line))
    {
      guint length = g_slist_length (line);
      // g_array_append_val takes the address of its argument, so the length needs a variable of
      // its own.
      g_array_append_val (lengths, length);
      // Frees the list cells only; the records they point to still belong to the box.
      g_slist_free (line);
    }

  // Read before the array is released, since its length goes with it.
  if (n_lines)
    *n_lines = lengths->len;
  // An empty array is freed together with its data and gives null; otherwise only the wrapper goes
  // and the data passes to the caller.
  return reinterpret_cast<guint *> (g_array_free (lengths, lengths->len == 0));
}
