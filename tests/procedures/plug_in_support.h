#pragma once

// The plug-in manager against the project's test plug-ins: a fixture that
// copies the plug-ins into a folder of its own, registers the editor-side
// procedures they call, makes real images whose drawables the plug-ins
// read and write, and checks after every test that no child process is
// left.

#include "procedures/plug_in.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct TileManager;
struct VeskImage;

namespace plug_in_test {

// The build's folder of test plug-ins ("good", "hostile", "silent").
std::string plug_in_folder (const std::string &name);
bool have_python ();
// TRUE when this process has no child left, reaped or not.
bool no_children ();
// TRUE when the children of this process are exactly the running plug-ins
// (the extensions), none of them a zombie.
bool only_running_plug_ins ();

// Drawables the plug-ins may ask for: layers of images of their own (so
// each has a shadow buffer of its own), found by their IDs.
class Drawables
{
public:
  Drawables () = default;
  ~Drawables ();
  Drawables (const Drawables &) = delete;
  Drawables &operator= (const Drawables &) = delete;
  // A new layer of that size and bytes per pixel, its bytes filled from the
  // seed, its shadow blank; answers its ID.
  int add (int width, int height, int bpp, unsigned seed);
  // A size "test_drawable_info" reports for an ID that names no drawable.
  void add_size_only (int ID, int width, int height, int bpp);
  // The drawable's bytes (or its shadow's), tile after tile.
  std::vector<guint8> pixels (int ID, bool shadow) const;

  struct Entry
  {
    VeskImage *image = nullptr;   // none for a size only
    int width = 0, height = 0, bpp = 0;
  };
  static std::map<int, Entry> entries;
};

// What the editor-side "vesk_register_magic_load_handler" was called with.
struct HandlerCall
{
  std::string name, extensions, prefixes, magics;
};
extern std::vector<HandlerCall> handler_calls;

// One argument of every type, as the testers' echo procedures take them,
// and a check that a value array holds the same values after the status.
std::vector<Argument> every_type_args ();
void free_every_type_args (std::vector<Argument> &args);
void expect_every_type_values (const Argument *values, int nvalues,
                               const std::vector<Argument> &args);

class Manager : public testing::Test
{
protected:
  vesk_test::TempDir dir;
  Drawables drawables;
  std::string output;         // what plug_in_init printed

  void SetUp () override;
  void TearDown () override;

  // A folder of copies of the good testers (and of the named hostile
  // ones), which the test may touch.
  std::string copy_plug_ins (const std::vector<std::string> &hostile = {});
  // Copies the named programs of a build folder of test plug-ins into the
  // test's folder `to`; answers that folder.
  std::string copy_programs (const std::string &from, const std::vector<std::string> &names,
                             const std::string &to);
  // Starts the manager on that plug-in path, with "pluginrc" in the test's
  // folder; the output goes to `output`.
  void init (const std::string &path);
  // Ends every plug-in and forgets every procedure, as between two runs of
  // the editor.
  void restart ();
  std::string pluginrc () const { return dir.file ("pluginrc"); }

  // Runs a procedure; the values stay the caller's to destroy.
  Argument *run (const char *name, std::vector<Argument> args, gint *nvalues);
  // The status of a run of a procedure of one INT32 argument.
  gint run_status (const char *name, gint arg);
};

Argument int32_arg (gint32 value, gint32 type = PDB_INT32);
Argument string_arg (const char *text);

} // namespace plug_in_test
