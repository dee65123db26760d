#pragma once

// The fixture of the opening and saving tests: the native file's handlers
// and two recording handlers ("rec" files, and the "test:" prefix for
// loading), an active display that is a plain record, and every image
// dropped at the end.

#include "app/fileops.h"
#include "app/menus.h"
#include "display/vdisplay.h"
#include "model/image_support.h"
#include "model/pdb_id.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace file_test {

struct LoadCall
{
  int run_mode;
  std::string filename, raw_filename;
  bool operator== (const LoadCall &) const = default;
};

struct SaveCall
{
  int run_mode, image_ID, drawable_ID;
  std::string filename, raw_filename;
};

// What the recording handlers were asked, and whether they fail.
inline std::vector<LoadCall> load_calls;
inline std::vector<SaveCall> save_calls;
inline bool load_fails = false;
inline bool save_fails = false;

class FileOpenSave : public ::testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;

  VeskImage *image (int width, int height, int base_type = RGB);
  // With one layer of a byte pattern.
  VeskImage *image_with_layer (int width, int height, int base_type = RGB);
  // file_open, answering the image it opened (none when it failed).
  VeskImage *open_new (const std::string &filename, const std::string &raw_filename);
  // The active display, showing the image (which it then holds).
  VDisplay &show (VeskImage *image);

  vesk_test::TempDir dir_;
  PlugInProcDef *kel_load_ = nullptr;
  PlugInProcDef *kel_save_ = nullptr;
  PlugInProcDef record_load_ = {};
  PlugInProcDef record_save_ = {};
  VDisplay display_ = {};

private:
  GSList *saved_load_procs_ = nullptr;
  GSList *saved_save_procs_ = nullptr;
};

} // namespace file_test
