// Registration of the built-in procedure groups, in their fixed order.

#include "procedure_defs/internal_procs.h"

#include "config/startup.h"
#include "platform/intl.h"
#include "procedure_defs/brush_ui_cmds.h"
#include "procedure_defs/brushes_cmds.h"
#include "procedure_defs/channel_cmds.h"
#include "procedure_defs/channel_ops_cmds.h"
#include "procedure_defs/color_cmds.h"
#include "procedure_defs/convert_cmds.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/edit_cmds.h"
#include "procedure_defs/fileops_cmds.h"
#include "procedure_defs/floating_sel_cmds.h"
#include "procedure_defs/gradient_ui_cmds.h"
#include "procedure_defs/gradients_cmds.h"
#include "procedure_defs/guide_cmds.h"
#include "procedure_defs/image_cmds.h"
#include "procedure_defs/image_mask_cmds.h"
#include "procedure_defs/interface_cmds.h"
#include "procedure_defs/layer_cmds.h"
#include "procedure_defs/misc_cmds.h"
#include "procedure_defs/palette_cmds.h"
#include "procedure_defs/parasite_cmds.h"
#include "procedure_defs/paths_cmds.h"
#include "procedure_defs/pattern_ui_cmds.h"
#include "procedure_defs/patterns_cmds.h"
#include "procedure_defs/plug_in_cmds.h"
#include "procedure_defs/procedural_db_cmds.h"
#include "procedure_defs/text_tool_cmds.h"
#include "procedure_defs/tools_cmds.h"
#include "procedure_defs/undo_cmds.h"
#include "procedure_defs/unit_cmds.h"
#include "procedure_defs/vdisplay_cmds.h"
#include "procedure_defs/veskrc_cmds.h"

namespace {

// Registers the built-in procedure groups one after another while reporting progress at start-up.
// A constant table pairs each group's label with a progress fraction and a registration function,
// and internal_procs_init walks it from top to bottom. For each row the label and fraction are
// shown first and the group's function runs after, so the progress shown is the work done before
// that group. Row order therefore sets both the registration order and the rising fractions.
struct ProcedureGroup
{
  // Marked with N_ for the translators but stored untranslated, since the table is built at
  // compile time; the lookup with _() happens when the label is shown.
  const char *label;
  // For example, "Image mask" has 0.466, about 144 of 309. Its 17 procedures bring the count to
  // 161, and 161 ÷ 309 is about 0.521, the fraction of the next row. Adding a procedure to a group
  // changes the total and so shifts the fractions of other rows as well.
  float fraction;            // procedures registered before the group ÷ 309
  void (*register_group) ();
};

// A group without a registration function is shown but registers nothing.
constexpr ProcedureGroup procedure_groups[] = {
  { N_("Brush UI"), 0.0f, register_brush_ui_procedures },
  { N_("Brushes"), 0.01f, register_brushes_procedures },
  { N_("Channel"), 0.045f, register_channel_procedures },
  { N_("Channel Ops"), 0.091f, register_channel_ops_procedures },
  { N_("Color"), 0.097f, register_color_procedures },
  { N_("Convert"), 0.136f, register_convert_procedures },
  { N_("Drawable procedures"), 0.146f, register_drawable_procedures },
  { N_("Edit procedures"), 0.217f, register_edit_procedures },
  { N_("File Operations"), 0.236f, register_fileops_procedures },
  { N_("Floating selections"), 0.256f, register_floating_sel_procedures },
  { N_("VDisplay procedures"), 0.275f, register_vdisplay_procedures },
  { N_("Image"), 0.285f, register_image_procedures },
  { N_("Image mask"), 0.466f, register_image_mask_procedures },
  { N_("Veskrc procedures"), 0.521f, register_veskrc_procedures },
  { N_("Gradients"), 0.531f, register_gradients_procedures },
  { N_("Gradient UI"), 0.547f, register_gradient_ui_procedures },
  { N_("Guide procedures"), 0.56f, register_guide_procedures },
  { N_("Interface"), 0.579f, register_interface_procedures },
  { N_("Layer"), 0.589f, register_layer_procedures },
  { N_("Miscellaneous"), 0.686f, register_misc_procedures },
  { N_("Palette"), 0.693f, register_palette_procedures },
  { N_("Parasite procedures"), 0.715f, register_parasite_procedures },
  { N_("Paths"), 0.757f, register_paths_procedures },
  { N_("Pattern UI"), 0.79f, register_pattern_ui_procedures },
  { N_("Patterns"), 0.799f, register_patterns_procedures },
  { N_("Plug-in"), 0.812f, register_plug_in_procedures },
  { N_("Procedural database"), 0.825f, register_procedural_db_procedures },
  { N_("Text procedures"), 0.851f, register_text_procedures },
  { N_("Tool procedures"), 0.864f, register_tools_procedures },
  { N_("Undo"), 0.958f, register_undo_procedures },
  { N_("Units"), 0.964f, register_unit_procedures },
};

} // namespace

void internal_procs_init ()
{
  // Marks the first pass, the one that sends the title; later passes send nullptr in its place.
  bool first = true;
  for (const ProcedureGroup &group : procedure_groups)
    {
      // The title is given once and then stays.
      app_init_update_status (first ? _("Internal Procedures") : nullptr, _(group.label),
                              group.fraction);
      // Cleared outside the registration test, so the title is not sent twice even if the first
      // row had no function.
      first = false;
      if (group.register_group)
        group.register_group ();
    }
}
