// Line forming, size request and layout of the wrap boxes, written once for
// rows and mirrored for columns.

#include "widgets/gtkwrapboxflow.h"

#include <cmath>
#include <vector>

namespace {

// One line as formed for a given length along it.
struct FlowLine
{
  GSList *children = nullptr;  // only when collected, in order
  guint n = 0;
  gint along = 0;              // children plus the spacing between them
  gint across = 0;             // the largest child across the line
  gboolean expand = FALSE;     // some child expands across the line
  bool at_limit = false;       // ended because it holds child_limit children
};

// A rectangle in line coordinates.
struct FlowRect
{
  gint along_pos, across_pos, along, across;
};

} // namespace

static guint
along_spacing (const WrapBoxFlow &flow)
{
  return flow.columns ? flow.wbox->vspacing : flow.wbox->hspacing;
}

static guint
across_spacing (const WrapBoxFlow &flow)
{
  return flow.columns ? flow.wbox->hspacing : flow.wbox->vspacing;
}

static void
child_size (const WrapBoxFlow &flow, const WrapBoxChild *child, gint *along, gint *across)
{
  gint width, height;
  if (flow.wbox->homogeneous)
    {
      width = gint (flow.max_child_width);
      height = gint (flow.max_child_height);
    }
  else
    {
      GtkRequisition requisition;
      gtk_widget_get_child_requisition (child->widget, &requisition);
      width = requisition.width;
      height = requisition.height;
    }
  *along = flow.columns ? height : width;
  *across = flow.columns ? width : height;
}

static bool along_expand (const WrapBoxFlow &f, const WrapBoxChild *c) { return f.columns ? c->vexpand : c->hexpand; }
static bool along_fill (const WrapBoxFlow &f, const WrapBoxChild *c) { return f.columns ? c->vfill : c->hfill; }
static bool across_expand (const WrapBoxFlow &f, const WrapBoxChild *c) { return f.columns ? c->hexpand : c->vexpand; }
static bool across_fill (const WrapBoxFlow &f, const WrapBoxChild *c) { return f.columns ? c->hfill : c->vfill; }

static bool
child_visible (const WrapBoxChild *child)
{
  return gtk_widget_get_visible (child->widget);
}

// Forms the line that starts at *cursor for a line length of area_along.
// The first visible child is taken whatever its size; *cursor is left at
// the first child that did not fit.  FALSE when no visible child is left.
static bool
form_line (const WrapBoxFlow &flow, WrapBoxChild **cursor, gint area_along,
           bool collect, FlowLine *line)
{
  *line = FlowLine ();
  WrapBoxChild *child = *cursor;
  while (child && !child_visible (child))
    child = child->next;
  if (!child)
    {
      *cursor = nullptr;
      return false;
    }

  const gint spacing = gint (along_spacing (flow));
  gint along, across;
  child_size (flow, child, &along, &across);
  line->n = 1;
  line->along = along;
  line->across = across;
  line->expand = across_expand (flow, child);
  if (collect)
    line->children = g_slist_prepend (nullptr, child);

  for (child = child->next; child; child = child->next)
    {
      if (!child_visible (child))
        continue;
      if (line->n >= flow.wbox->child_limit)
        {
          line->at_limit = true;
          break;
        }
      child_size (flow, child, &along, &across);
      if (line->along + spacing + along > area_along)
        break;
      line->n++;
      line->along += spacing + along;
      line->across = MAX (line->across, across);
      line->expand = line->expand || across_expand (flow, child);
      if (collect)
        line->children = g_slist_prepend (line->children, child);
    }

  *cursor = child;
  line->children = g_slist_reverse (line->children);
  return true;
}

// The size across all lines for a line length, and the least growth of the
// line length that lets some line take one more child (0 when no longer
// line would change anything).  A line takes one more child after growing
// by at most that child's size plus the spacing before it, so anything
// above that bound means no line can take one.  (Bounding by the child
// size alone would end the search at once in a box with spacing.)
static gint
across_for_along (const WrapBoxFlow &flow, gint along, gint *increment)
{
  const gint spacing = gint (along_spacing (flow));
  const gint max_growth = gint (flow.columns ? flow.max_child_height : flow.max_child_width)
                          + spacing;
  gint best = max_growth + 1;
  gint total = 0;
  guint n_lines = 0;

  WrapBoxChild *cursor = flow.wbox->children;
  FlowLine line;
  while (form_line (flow, &cursor, along, false, &line))
    {
      if (n_lines++)
        total += gint (across_spacing (flow));
      total += line.across;
      if (!line.at_limit && cursor)
        {
          gint next_along, next_across;
          child_size (flow, cursor, &next_along, &next_across);
          gint room = along - (line.along + spacing);
          best = MIN (best, MAX (1, next_along - room));
        }
    }

  *increment = best > max_growth ? 0 : best;
  return MAX (1, total);
}

static void
allocate_child (const WrapBoxFlow &flow, GtkWidget *widget, gint along_pos,
                gint across_pos, gint along, gint across)
{
  GtkAllocation allocation;
  if (flow.columns)
    allocation = { across_pos, along_pos, across, along };
  else
    allocation = { along_pos, across_pos, along, across };
  allocation.width = MAX (1, allocation.width);
  allocation.height = MAX (1, allocation.height);
  gtk_widget_size_allocate (widget, &allocation);
}

// Places the children of one line in its rectangle.
static void
layout_line (const WrapBoxFlow &flow, const FlowLine &line, const FlowRect &rect,
             guint children_per_line)
{
  GtkWrapBox *wbox = flow.wbox;
  const gint spacing = gint (along_spacing (flow));
  const gint n = gint (line.n);
  gint x = rect.along_pos;

  if (wbox->homogeneous)
    {
      const gint per_line = gint (MAX (1u, children_per_line));
      const gint width = MAX (1, (rect.along - (per_line - 1) * spacing) / per_line);
      for (GSList *l = line.children; l; l = l->next)
        {
          auto *child = static_cast<WrapBoxChild *> (l->data);
          allocate_child (flow, child->widget, x, rect.across_pos, width, rect.across);
          x += width + spacing;
        }
      return;
    }

  gint total = 0;
  guint n_expand = 0;
  for (GSList *l = line.children; l; l = l->next)
    {
      auto *child = static_cast<WrapBoxChild *> (l->data);
      gint along, across;
      child_size (flow, child, &along, &across);
      total += along;
      n_expand += along_expand (flow, child);
    }

  gint room = rect.along - (n - 1) * spacing;
  if (room == 0)
    room = 1;
  const gint free_space = MAX (0, room - total);

  // Children with the expand flag share the free space; without any, a
  // filled line shares it among all children.  With both, only the
  // expanding children take a share.
  bool share_expanding = n_expand > 0 && free_space > 0;
  guint n_share = share_expanding ? n_expand
                  : wbox->justify == GTK_JUSTIFY_FILL ? guint (n) : 0;
  if (n_share == 0)
    {
      if (wbox->justify == GTK_JUSTIFY_CENTER)
        x += free_space / 2;
      else if (wbox->justify == GTK_JUSTIFY_RIGHT)
        x += free_space;
    }

  gint free_left = free_space;
  guint share_left = n_share;
  const gint line_end = rect.along_pos + rect.along;

  for (GSList *l = line.children; l; l = l->next)
    {
      auto *child = static_cast<WrapBoxChild *> (l->data);
      gint along, across;
      child_size (flow, child, &along, &across);

      // Across the line.
      gint child_across = rect.across;
      gint across_pos = rect.across_pos;
      if (across < rect.across)
        {
          if (wbox->line_justify == GTK_JUSTIFY_FILL || across_fill (flow, child))
            ;
          else if (across_expand (flow, child) || wbox->line_justify == GTK_JUSTIFY_CENTER)
            {
              child_across = across;
              across_pos += (rect.across - across) / 2;
            }
          else if (wbox->line_justify == GTK_JUSTIFY_RIGHT)
            {
              child_across = across;
              across_pos += rect.across - across;
            }
          else
            child_across = across;
        }

      // Along it.  Shares are rounded so that they add up to the free
      // space exactly.
      const bool shares = n_share > 0 && (!share_expanding || along_expand (flow, child));
      if (shares)
        {
          const gint share = gint (std::floor (free_left
                                               - double (share_left - 1) * free_space / n_share
                                               + 0.5));
          free_left -= share;
          share_left--;
          if (along_fill (flow, child))
            {
              allocate_child (flow, child->widget, x, across_pos, along + share, child_across);
              x += along + share + spacing;
            }
          else
            {
              allocate_child (flow, child->widget, x + share / 2, across_pos, along,
                              child_across);
              x += along + share + spacing;
            }
        }
      else
        {
          const gint width = MIN (along, line_end - x);
          allocate_child (flow, child->widget, x, across_pos, width, child_across);
          x += width + spacing;
        }
    }
}

GSList *
gtk_wrap_box_flow_next_line (const WrapBoxFlow &flow, WrapBoxChild **cursor,
                             const GtkAllocation &area, guint *line_size,
                             gboolean *expand_line)
{
  FlowLine line;
  if (!form_line (flow, cursor, flow.columns ? area.height : area.width, true, &line))
    return nullptr;
  if (line_size)
    *line_size = guint (line.across);
  if (expand_line)
    *expand_line = line.expand;
  return line.children;
}

void
gtk_wrap_box_flow_size_request (WrapBoxFlow &flow, GtkRequisition *requisition)
{
  GtkWrapBox *wbox = flow.wbox;
  const gint border = gint (GTK_CONTAINER (wbox)->border_width);

  guint max_width = 0, max_height = 0;
  bool any_visible = false;
  for (WrapBoxChild *child = wbox->children; child; child = child->next)
    if (child_visible (child))
      {
        GtkRequisition child_requisition;
        gtk_widget_size_request (child->widget, &child_requisition);
        max_width = MAX (max_width, guint (MAX (0, child_requisition.width)));
        max_height = MAX (max_height, guint (MAX (0, child_requisition.height)));
        any_visible = true;
      }
  flow.max_child_width = max_width;
  flow.max_child_height = max_height;

  requisition->width = border * 2;
  requisition->height = border * 2;
  if (!any_visible)
    return;

  // Try every line length at which the layout changes and keep the one
  // whose shape comes closest to the aspect ratio.
  gint along = gint (flow.columns ? max_height : max_width);
  gint increment = 0;
  gint best_along = along, best_across = 1;
  double best_diff = 32768.0;
  do
    {
      along += increment;
      const gint across = across_for_along (flow, along, &increment);
      const double ratio = flow.columns ? double (across) / MAX (1, along)
                                        : double (along) / across;
      const double diff = std::fabs (ratio - double (wbox->aspect_ratio));
      if (diff < best_diff)
        {
          best_diff = diff;
          best_along = along;
          best_across = across;
        }
    }
  while (increment);

  requisition->width += flow.columns ? best_across : best_along;
  requisition->height += flow.columns ? best_along : best_across;
}

void
gtk_wrap_box_flow_size_allocate (const WrapBoxFlow &flow, const GtkAllocation &allocation)
{
  GtkWrapBox *wbox = flow.wbox;
  const gint border = gint (GTK_CONTAINER (wbox)->border_width);
  const gint x = allocation.x + border, y = allocation.y + border;
  const gint width = MAX (1, allocation.width - border * 2);
  const gint height = MAX (1, allocation.height - border * 2);

  const gint area_along_pos = flow.columns ? y : x;
  const gint area_across_pos = flow.columns ? x : y;
  const gint area_along = flow.columns ? height : width;
  const gint area_across = flow.columns ? width : height;

  std::vector<FlowLine> lines;
  WrapBoxChild *cursor = wbox->children;
  FlowLine line;
  while (form_line (flow, &cursor, area_along, true, &line))
    lines.push_back (line);
  if (lines.empty ())
    return;

  const guint children_per_line = lines.front ().n;
  gint total = 0;
  guint n_expand = 0;
  for (const FlowLine &l : lines)
    {
      total += l.across;
      n_expand += l.expand ? 1 : 0;
    }

  const gint n_lines = gint (lines.size ());

  // Too little room: the lines give it up from the last to the first, none
  // below one pixel.
  if (total > area_across)
    {
      gint excess = total - area_across;
      for (gint i = n_lines - 1; i >= 0; i--)
        {
          const gint take = gint (0.5 + double (excess) / (i + 1));
          if (take < lines[i].across)
            {
              lines[i].across -= take;
              excess -= take;
            }
          else
            {
              excess -= lines[i].across - 1;
              lines[i].across = 1;
            }
        }
    }

  const gint spacing = gint (across_spacing (flow));
  const gint available = MAX (area_across - (n_lines - 1) * spacing, n_lines);
  if (wbox->homogeneous)
    for (FlowLine &l : lines)
      l.across = available / n_lines;
  else if (n_expand)
    {
      const gint extra = MAX (0, available - total) / gint (n_expand);
      for (FlowLine &l : lines)
        if (l.expand)
          l.across += extra;
    }

  gint pos = area_across_pos;
  for (FlowLine &l : lines)
    {
      layout_line (flow, l, FlowRect { area_along_pos, pos, area_along, l.across },
                   children_per_line);
      pos += l.across + spacing;
      g_slist_free (l.children);
    }
}
