/*
 * Fills the procedure database with the groups that the tests run by name, and uses a lookup of
 * one known procedure to tell whether that still has to be done.
 */
#include "cmd_test_support.h"

#include "procedure_defs/brush_ui_cmds.h"
#include "procedure_defs/brushes_cmds.h"
#include "procedure_defs/fileops_cmds.h"
#include "procedure_defs/gradient_ui_cmds.h"
#include "procedure_defs/gradients_cmds.h"
#include "procedure_defs/interface_cmds.h"
#include "procedure_defs/misc_cmds.h"
#include "procedure_defs/palette_cmds.h"
#include "procedure_defs/parasite_cmds.h"
#include "procedure_defs/pattern_ui_cmds.h"
#include "procedure_defs/patterns_cmds.h"
#include "procedure_defs/plug_in_cmds.h"
#include "procedure_defs/procedural_db_cmds.h"

namespace cmd_test {

void register_groups ()
{
  procedural_db_init ();
  // The database can hold several records under one name, so a second pass would add duplicates.
  // Asking the database instead of keeping a static flag also means that the groups register again
  // after procedural_db_free.
  if (procedural_db_lookup ("vesk_procedural_db_dump"))
    return;
  register_brush_ui_procedures ();
  register_brushes_procedures ();
  register_fileops_procedures ();
  register_gradients_procedures ();
  register_gradient_ui_procedures ();
  register_interface_procedures ();
  register_misc_procedures ();
  register_palette_procedures ();
  register_parasite_procedures ();
  register_pattern_ui_procedures ();
  register_patterns_procedures ();
  register_plug_in_procedures ();
  register_procedural_db_procedures ();
}

} // namespace cmd_test
