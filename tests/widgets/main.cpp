// Test program of the reusable widgets.  The toolkit needs an X display;
// the suite runs inside Xvfb.  Toolkit warnings and failed checks that a
// test does not capture itself fail the running test.

#include "widget_test_support.h"

#include "platform/intl.h"
#include "support/private_dirs.h"
#include "support/test_support.h"
#include "support/x_test_main.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

// Texts of the widgets and the tests that the test catalogue translates.
static const std::vector<std::string> catalogue_texts = {
  "Pattern Selection", "Refresh", "Active", "failed to run pattern callback function",
  "Import Palette", "Import", "Preview", "Name:", "Source:", "Sample Size:", "Interval:",
  "Gradient", "Image", "new_import", "Untitled",
  "OK", "Cancel", "Close", "Open", "Save", "Undo", "Redo", "Raise layer",
  "Brush Selection", "Active", "Opacity:", "Mode:", "Spacing:", "New", "Edit", "Refresh",
  "We are all fresh out of brush editors today,\nplease write your own or try back tomorrow\n",
  "failed to run brush callback function", "Brush Editor", "Radius:", "Hardness:",
  "Aspect Ratio:", "Angle:",
  "Select File", "Select", "More...", "Unit Selection", "Unit ", "Factor", "General",
  "Offset", "Wrap-Around", "Background", "Transparent", "Offset by (x/2),(y/2)",
  "Paste Named Buffer", "Select a buffer to paste:", "Paste", "Paste Into", "Paste As New",
  "Delete", "Cut Named", "Copy Named", "Enter a name for this buffer",
  "Indexed Color Conversion", "General Palette Options", "Generate optimal palette: ",
  "# of colors: ", "Use custom palette", "Use WWW-optimised palette",
  "Use black/white (1-bit) palette", "Dither Options", "No colour dithering",
  "Positioned colour dithering", "Floyd-Steinberg colour dithering (reduced colour bleeding)",
  "Floyd-Steinberg colour dithering (normal)", "Enable dithering of transparency",
  "Custom Palette Options", "Remove unused colours from final palette", " [ Warning ] ",
  "Color Palette", "Color Palette Edit", "Palette", "Edit", "New", "Import", "Merge",
  "Refresh", "Palette Ops", "Undefined", "Ncols", "Name", "New Palette",
  "Enter a name for new palette", "Merge Palette", "Enter a name for merged palette",
  "Black", "Untitled", "Palette Selection",
  "Gradients", "Gradient Selection", "Edit", "Gradient", "Name", "Gradient Editor",
  "Gradient Ops", "New Gradient", "Copy Gradient", "Delete Gradient", "Rename Gradient",
  "Save as POV-Ray", "Zoom all", "Instant update", "Refresh", "Delete gradient",
  "Split segment uniformly", "Split", "Replicate segment", "Replicate", "failed to run gradient callback function",
  "ed_do_new_gradient_callback(): oops, received NULL in call_data",
  "ed_do_rename_gradient_callback(): oops, can't find gradient to rename",
  "VESK Tip of the day", "Show tip next time", "Previous Tip", "Next Tip",
  "About the VESK", "Version ", " brought to you by",
  "VESK Installation", "Installation Log", "Install", "Ignore", "Quit", "Continue",
  "Personal VESK Installation\n\n",
  " needs to be created.  This\nsubdirectory will contain a number of important files:\n\n",
  "User Installation Log\n\n", "\nInstallation successful!\n",
  "\nInstallation failed.  Contact system administrator.\n",
  " does not exist.  Cannot install.\n", " has invalid permissions.\nCannot install.",
  "No selection.", "generate\npreview", "(this thumbnail may be out of date)",
  "(no information)", "(thumbnail saving is disabled)", "(could not write thumbnail file)",
  "(thumbnail file not written)", "no preview available", "(could not make preview)",
  "New Image", "Image Size: %s", "Confirm Image Size", "Reset",
  "[ base image ]", "%s: undo history", "<< Undo", "Redo >>",
  "Image Scale", "Scale Layer", "Image Resize", "Resize Layer", "Pixel Dimensions", "Size",
  "Print Size & Display Unit", "Original Width:", "Height:", "New Width:", "Ratio X:", "Y:",
  "X:", "Resolution X:", "pixels/%a",
  "Preferences", "New File Settings", "Modules Directories", "Interface", "Directories",
  "Gradients Directories", "Resource Consumption", "Bytes", "KiloBytes", "MegaBytes",
  "Default Image Resolution and Resolution Unit", "Get Monitor Resolution", "From X Server",
  "Manually:", "(Currently %d x %d dpi)", "8-Bit Displays", "Show Rulers", "Transparency",
  "Appearance",
  "The VESK", "VESK Error console", "Clear", "Write all errors to file...",
  "Write selection to file...", "Save error log to file...", "VESK Startup",
  "Shrink Selection", "Shrink selection by:", "Shrink from image border",
  "Red", "Green", "Blue", "Gray", "Indexed", "New Channel Options", "New Channel",
  "Edit Channel Attributes", "Empty Channel Copy", "Channel name:", "Fill Opacity:",
  "Path %d", "Rename path", "Enter a new name for the path",
  "Color Selection", "Revert to Old Color", "Hex Triplet:",
  "Indexed Color Palette", "Image:", "Operations", "Add", "Index:", "none",
  "Color Display Filters", "Available Filters", "Active Filters", "Remove", "Up", "Down",
  "Configure",
  "Document Index", "GTK successfully started", "Open a file",
  "Move the selected entry up in the index", "Move the selected entry down in the index",
  "Remove the selected entry from the index", "Close the Document Index",
  "This file cannot be moved up.", "There's no selection to move up.",
  "This file cannot be moved down.", "There's no selection to move down.",
  "There's no selection to remove.",
  "Layers & Channels", "none", "Layers", "Channels", "Paths", "Auto", "Image:",
  "New Layer Options", "New Layer", "Edit Layer Attributes", "Add Mask Options",
  "Floating Selection",
  "Load/Store Bezier Curves", "Load Path", "Store Path",
};

// The order of the steps below matters. Test options are read first, since listing the tests needs
// no display; then come the display, the handler that turns warnings into failures, the private
// folders and the message catalogue, and the tests run last. The exit status tells the causes
// apart: 1 for a display that cannot be opened, 2 for private folders that cannot be set up,
// otherwise the result of the test run, which is 1 too when a test fails.
int
main (int argc, char **argv)
{
  // Takes the test library's own options out of argv, so that the toolkit sees just what is left.
  testing::InitGoogleTest (&argc, argv);
  // With --gtest_list_tests this call prints the names and returns without running a test body, so
  // a build step can list the tests where no X server runs.
  if (GTEST_FLAG_GET (list_tests))
    return RUN_ALL_TESTS ();

  // Ends the run at once, as without a display the tests would fail one after the other at their
  // first widget.
  if (!vesk_test::open_x_display (&argc, &argv))
    {
      std::fprintf (stderr, "test_widgets: cannot open the X display\n");
      return 1;
    }
  // From here on, a test that provokes a warning on purpose has to hold a vesk_test::LogCapture
  // while it does so, as the menu tests do.
  vesk_test::fail_tests_on_warnings ();

  // Dialogs read the data directory and write personal files: both are
  // private folders of the run.
  if (!vesk_test::use_private_dirs ("widgets"))
    return 2;

  // A local of main, so it outlives the test run. That is needed because gettext opens a catalogue
  // at the first lookup and not when the folder is bound.
  vesk_test::TempDir catalogue;
  // Some texts, such as "Refresh" and "Edit", stand in the list more than once because several
  // dialogs use them. A text without an entry in the catalogue comes back from gettext unchanged.
  widget_test::install_test_catalogue (catalogue.path (), catalogue_texts);
  // gettext ignores LANGUAGE while the message locale is plain "C", so a locale of another name
  // has to be in force for the next line to count.
  std::setlocale (LC_MESSAGES, "C.UTF-8");
  // Makes gettext look in the folder xx/LC_MESSAGES below a bound directory; the menu tests write
  // their plug-in catalogue to the same place. The last argument replaces a LANGUAGE inherited
  // from the user's shell, which would choose other translations.
  setenv ("LANGUAGE", "xx", 1);
  bindtextdomain (VESK_TEXT_DOMAIN, catalogue.path ().c_str ());
  // GTK takes its texts in UTF-8, so translations are asked for in that encoding whatever the
  // locale says.
  bind_textdomain_codeset (VESK_TEXT_DOMAIN, "UTF-8");
  // Makes this the domain for gettext calls that name none.
  textdomain (VESK_TEXT_DOMAIN);

  // Gives 0 when all tests pass and 1 otherwise, and the catalogue folder still exists while it
  // runs.
  return RUN_ALL_TESTS ();
}
