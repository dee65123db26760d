// Every item of the image window's popup menu, chosen with the pointer on
// an image of two layers and a selection; the dialogs they open are filled
// in and confirmed with the pointer and keys.  An item that changes the
// image is one step: ctrl+z gives back the state before, ctrl+r the state
// after.

#include "editor/editor_host.h"

#include "app/app_procs.h"
#include "app/interface.h"
#include "app/kel.h"
#include "app/menus.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "model/edit_buffer.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "resources/palette.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace editor_test;

using Step = void (*) (Session &s, VDisplay *d);
using Effect = std::string (*) (const Seen &v);

// Decides what the test does once an item's effect has been checked. KEPT only compares the number
// of history steps; the other values send two key strokes to the display and compare the image
// after each one, so a wrong value here fails a case whose item works.
enum class History
{
  STEP,      // one undoable step: ctrl+z gives back before, ctrl+r after
  UNDONE,    // the item undid a step: ctrl+r gives back before, ctrl+z after
  KEPT,      // the change is not in the history: no step is added
  CANT_UNDO, // a step that cannot be undone: ctrl+z says so and keeps the change
};

// One row of the table below, filled by position, so a new field belongs at the end with a
// default. The function members are plain pointers: a lambda in a row can't capture anything, and
// whatever it needs has to come through Session, VDisplay or Seen.
struct MenuCase
{
  // Becomes the last part of the test's name. GoogleTest accepts only letters, digits and
  // underscores there, and each name may occur once in the table.
  const char *name;
  // Written without the "<Image>" prefix that menus_find_item takes; it also names the failures of
  // the item.
  const char *path;
  // Runs before the state "before" is taken, so whatever it changes counts as the starting point
  // and must not be expected to vanish on ctrl+z.
  Step setup;          // before the item, or none
  // Called only when the popup reported that the item was chosen.
  Step dialog;         // fills and confirms what the item opens, or none
  // Answers the empty string when the item did its work, otherwise one line for each thing that is
  // wrong.
  Effect effect;
  History history;
  const char *message = nullptr;   // a message the item is expected to report
  const char *step = nullptr;      // the name of a step that cannot be undone
};

// GoogleTest prints the parameter of a failing case through this; without it the output would be
// the raw bytes of the struct. It has to stay in the namespace of MenuCase to be found by
// argument-dependent lookup.
std::ostream &operator<< (std::ostream &out, const MenuCase &c)
{
  return out << c.path;
}

// The image every case starts from: the pattern, the layer "Top" (60 x 45
// at the origin, transparent, a green square at 5, 5 of 20 x 20) active
// above it, and a selection of 60 x 40 at 20, 20.
VeskImage *menu_image ()
{
  // The pattern is 120 x 90, so "Top" covers 60 x 45 of it. The green square reaches from 5 to 25
  // and the selection starts at 20, which leaves a 5 x 5 corner in both: pixel 22, 22 is green and
  // selected, 10, 10 is green and not selected, and 40, 30 is selected and transparent.
  VeskImage *image = make_pattern (Kind::RGB);
  add_top_layer (image);
  static const guchar green[3] = { 0, 255, 0 };
  paint_rectangle (VESK_DRAWABLE (image->active_layer), 5, 5, 20, 20, green);
  select_rectangle (image, 20, 20, 60, 40);
  // Building the image may have marked it changed. Cases that need a changed image, such as
  // FileSave and FileClose, make one with /Edit/Clear in their setup, and the quit test relies on
  // a clean one.
  vesk_image_clean_all (image);
  return image;
}

// The building block of the effects. A check that holds gives an empty string and a failed one
// gives a line ending in a newline, so several checks can be joined with + and the sum is empty
// only if all of them hold. The text is built in either case, so its expression must be valid even
// when the check passes.
std::string expect (bool ok, const std::string &what)
{
  return ok ? std::string () : what + "\n";
}

// The pixel of a layer (0 Top, 1 Background) changed, or kept.
std::string layer_changed (const Seen &v, int layer, int x, int y)
{
  // A point outside the layer gives an empty pixel. If it is outside both before and after, the
  // two are equal and the check fails, so a badly chosen point can't pass unnoticed.
  const auto was = state_pixel (v.before, x, y, layer), is = state_pixel (v.after, x, y, layer);
  return expect (was != is, "pixel " + std::to_string (x) + "," + std::to_string (y)
                              + " of layer " + std::to_string (layer) + " stays " + pixel_text (is));
}

// The second corner is exclusive: the starting selection of 60 x 40 at 20, 20 has the bounds 20,
// 20, 80, 60. Shrinking it by 5 therefore gives 25, 25, 75, 55 and growing it by 5 gives 15, 15,
// 85, 65.
std::string bounds_are (const Seen &v, int x1, int y1, int x2, int y2)
{
  int a = 0, b = 0, c = 0, d = 0;
  // Asks the live image and not v.after. Both agree as long as the effect runs directly after the
  // state was taken. An answer of false fails the check whatever the four numbers are.
  const bool some = vimage_mask_bounds (v.image, &a, &b, &c, &d);
  return expect (some && a == x1 && b == y1 && c == x2 && d == y2,
                 "selection bounds " + std::to_string (a) + "," + std::to_string (b) + " "
                   + std::to_string (c) + "," + std::to_string (d));
}

// Covers what ImageState holds, such as pixels, layers, channels, masks, selection and colormap.
// Zoom, windows and the undo stacks are not part of it; the test looks at the history separately.
std::string nothing (const Seen &v)
{
  const std::string d = state_differences (v.before, v.after);
  return expect (d.empty (), "the image changed: " + d);
}

// Counts every open display of the editor, so it is only meaningful relative to the count taken
// before the item (displays_before in Seen).
int display_count ()
{
  return int (g_slist_length (display_list));
}

// The display opened last (the list holds the oldest first).
VDisplay *newest_display ()
{
  // Null when no display is open. While nothing new has been opened this is the display the case
  // started with, which is why effects pair it with new_display.
  GSList *last = g_slist_last (display_list);
  return last ? static_cast<VDisplay *> (last->data) : nullptr;
}

// Exactly one more than before: an item that opens two windows fails as well as one that opens
// none.
std::string new_display (const Seen &v)
{
  return expect (display_count () == v.displays_before + 1, "no new display");
}

// Reads the environment at each call, so it has to be called where VESK_DIRECTORY is set, that is
// inside the script. The cases pass no folder of their own and get a fresh one, so equal file
// names in different cases don't meet.
std::string personal_file (const char *name)
{
  return std::string (std::getenv ("VESK_DIRECTORY")) + "/" + name;
}

// A query box: the value typed into its spin button or entry, then OK.
void answer (Session &s, const char *title, const char *value)
{
  // A GtkSpinButton is a GtkEntry, so a search for the first entry serves both kinds of query box.
  GtkWidget *dialog = s.window_titled (title);
  GtkWidget *entry = nth_widget (dialog, GTK_TYPE_ENTRY, 0);
  // Leaves the box open when there is nothing to type into; the failure recorded by check names
  // the box.
  if (!s.check (entry != nullptr, std::string ("no entry in ") + title))
    return;
  s.fill_entry (entry, value);
  s.press_button (dialog, "OK");
}

// The file selection: the name typed into its entry, then OK.
void choose_file (Session &s, const char *title, const std::string &path)
{
  GtkWidget *dialog = s.window_titled (title);
  // Takes the first entry in depth-first order, and types a full path so that the folder the
  // dialog shows doesn't matter.
  s.fill_entry (nth_widget (dialog, GTK_TYPE_ENTRY, 0), path);
  s.press_button (dialog, "OK");
}

// Also used to confirm a dialog with its values as they stand, by giving "OK" as the button.
// press_button waits until the window has gone, so a dialog that stays open shows up here.
void close_window (Session &s, const char *title, const char *button = "Close")
{
  s.press_button (s.window_titled (title), button);
}

// The spin button or entry that shows the text.
GtkWidget *entry_showing (GtkWidget *dialog, const std::string &shown)
{
  // Compares the text exactly as displayed, decimals included: "1.00" finds the gamma of Levels
  // where "1.0" would not. Unmapped entries, such as those on a notebook page that isn't showing,
  // are passed over even if their text fits.
  return vesk_test::first_widget (dialog, [&] (GtkWidget *w) {
    return GTK_IS_ENTRY (w) && gtk_widget_get_mapped (w) && gtk_entry_get_text (GTK_ENTRY (w)) == shown;
  });
}

// Fills the entry that shows `shown` with `value` and confirms the dialog.
void change_and_confirm (Session &s, const char *title, const char *shown, const char *value,
                         const char *confirm = "OK")
{
  // Finding the field by its present value spares the cases from knowing its position. It works
  // only while that value is the first of its kind in the dialog: for the 120 x 90 image "120"
  // picks the width and not the height.
  GtkWidget *dialog = s.window_titled (title);
  GtkWidget *entry = entry_showing (dialog, shown);
  if (!s.check (entry != nullptr, std::string ("no entry showing ") + shown + " in " + title))
    return;
  s.fill_entry (entry, value);
  s.press_button (dialog, confirm);
}

// Setups through the menu itself.
void background_active (Session &s, VDisplay *d)
{
  // Layer 0 is the top of the stack, so "next" goes down, from Top (0) to Background (1).
  s.popup (d, "/Layers/Stack/Next Layer");
}

// Used by the colour dialogs. The grey rectangle spans 5 to 25 by 65 to 85 and lies outside the
// starting selection, so without Select All its pixels would not be touched and the checks at 15,
// 75 would fail.
void background_active_all_selected (Session &s, VDisplay *d)
{
  s.popup (d, "/Layers/Stack/Next Layer");
  s.popup (d, "/Select/All");
}

// The background gains alpha, so Top may go below it.
void alpha_below (Session &s, VDisplay *d)
{
  // The order matters because Add Alpha Channel works on the active layer: go down to the
  // background, give it alpha, then come back so that Top is the layer the tested item moves.
  s.popup (d, "/Layers/Stack/Next Layer");
  s.popup (d, "/Layers/Add Alpha Channel");
  s.popup (d, "/Layers/Stack/Previous Layer");
}

void copied (Session &s, VDisplay *d)
{
  // Done as a setup so that the paste is the only change between "before" and "after".
  s.popup (d, "/Edit/Copy");
}

void saved (Session &, VDisplay *d)
{
  // Writes the file by a direct call instead of the menu, so no dialog has to be answered.
  // FileRevert sets the image's file name itself afterwards.
  kel_save_file (d->image, personal_file ("saved.kel").c_str (), 0);
}

// Scales as the display stores them: the high byte is the screen side of the ratio and the low
// byte the image side. 0x0201 is 2:1, 0x0102 is 1:2 and 0x0110 is 1:16. The order is that of the
// zoomed<0> to zoomed<8> rows, from 16:1 down to 1:16.
constexpr unsigned ZOOM[] = { 0x1001, 0x0801, 0x0401, 0x0201, 0x0101, 0x0102, 0x0104, 0x0108,
                              0x0110 };

// The index is a template argument because Effect is a plain function pointer and can't carry a
// value; each instantiation is a function of its own.
template <int I>
std::string zoomed (const Seen &v)
{
  // The scale is printed in decimal, so a failure reading "the scale is 513" means 0x0201, or 2:1.
  return expect (unsigned (v.display->scale) == ZOOM[I],
                 "the scale is " + std::to_string (v.display->scale));
}

// The table is built once, on the first call, and handed out by reference. Each row runs in an
// editor of its own, so rows may come in any order and leave buffers, colours or files behind. A
// row for a new item needs a setup that makes the item usable, a dialog step if it opens a window,
// and the History value that fits.
const std::vector<MenuCase> &menu_cases ()
{
  static const std::vector<MenuCase> cases = {
    // File.
    { "FileNew", "/File/New", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "New Image", "OK"); },
      [] (const Seen &v) {
        // The dialog is confirmed without typing, so 120 x 90, the size of the pattern, has to be
        // what it offers.
        VeskImage *made = newest_display ()->image;
        return new_display (v) + expect (made->width == 120 && made->height == 90,
                                         "the new image has another size");
      },
      History::KEPT },
    { "FileOpen", "/File/Open", saved,
      [] (Session &s, VDisplay *) { choose_file (s, "Load Image", personal_file ("saved.kel")); },
      [] (const Seen &v) {
        // A different pointer shows that the file was really loaded and not just the old image
        // shown again; equal layers show that it survived the trip through the file.
        VeskImage *opened = newest_display ()->image;
        const ImageState state = image_state (opened);
        return new_display (v)
               + expect (opened != v.image && state.layers == v.before.layers,
                         "the opened image is not the saved one: "
                           + state_differences (v.before, state));
      },
      History::KEPT },
    // A clean image is not saved again.
    { "FileSave", "/File/Save", [] (Session &s, VDisplay *d) { s.popup (d, "/Edit/Clear"); },
      [] (Session &s, VDisplay *) { choose_file (s, "Save Image", personal_file ("new.kel")); },
      [] (const Seen &v) {
        // The image has no file name yet, so Save asks for one in the same "Save Image" window
        // that Save as uses.
        return expect (std::filesystem::exists (personal_file ("new.kel")), "no file")
               + expect (v.image->dirty == 0, "the image is not clean");
      },
      History::KEPT },
    { "FileSaveAs", "/File/Save as", nullptr,
      [] (Session &s, VDisplay *) { choose_file (s, "Save Image", personal_file ("as.kel")); },
      [] (const Seen &v) {
        // Save as has to leave the full path as the image's name, not only write the file.
        return expect (std::filesystem::exists (personal_file ("as.kel")), "no file")
               + expect (std::string (vesk_image_filename (v.image)) == personal_file ("as.kel"),
                         "the image is not named after the file");
      },
      History::KEPT },
    // Saved, named, then cleared: Revert shows the saved pixels again.
    { "FileRevert", "/File/Revert",
      [] (Session &s, VDisplay *d) {
        // The order makes the case: save the intact pixels, tell the image which file is its own,
        // and only then clear, so that the file and the image differ when Revert is chosen.
        saved (s, d);
        vesk_image_set_filename (d->image, personal_file ("saved.kel").c_str ());
        s.popup (d, "/Edit/Clear");
      },
      nullptr,
      [] (const Seen &v) {
        // After a revert the display shows another image object, so the display is asked and not
        // v.image, which is still the cleared one. A newly built menu_image serves as the model of
        // what was saved, since "before" was taken after the clear.
        const ImageState shown = image_state (v.display->image);
        return expect (v.display->image != v.image && shown.layers != v.before.layers
                         && shown.layers[0].pixels == image_state (menu_image ()).layers[0].pixels,
                       "the display does not show the saved image");
      },
      History::KEPT },
    { "FileRevertUnnamed", "/File/Revert", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "VESK Message", "OK"); }, nothing,
      History::KEPT, "Can't revert. No filename associated with this image" },
    { "FilePreferences", "/File/Preferences...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Preferences", "OK"); }, nothing,
      History::KEPT },
    // A changed image asks first.
    { "FileClose", "/File/Close", [] (Session &s, VDisplay *d) { s.popup (d, "/Edit/Clear"); },
      [] (Session &s, VDisplay *) { close_window (s, "Untitled", "Close"); },
      [] (const Seen &v) { return expect (display_count () == v.displays_before - 1, "the display stays"); },
      History::KEPT },
    { "FileQuitCancelled", "/File/Quit", [] (Session &s, VDisplay *d) { s.popup (d, "/Edit/Clear"); },
      [] (Session &s, VDisplay *) { close_window (s, "Really Quit?", "Cancel"); },
      [] (const Seen &) {
        // Cancelling must also make the item usable again, or the editor could not be quit from
        // the menu any more. The lookup takes the full path with its "<Image>" prefix.
        const MenuItem *quit = menus_find_item ("<Image>/File/Quit");
        return expect (!app_is_exiting (), "the editor quits")
               + expect (quit && quit->sensitive, "Quit stays greyed out");
      },
      History::KEPT },

    // Edit: the active layer is Top, whose green square overlaps the
    // selection from 20, 20 to 25, 25.
    { "EditCut", "/Edit/Cut", nullptr, nullptr,
      [] (const Seen &v) {
        // Index 3 is the alpha byte of an RGBA pixel. 22, 22 is green inside the selection and
        // must become transparent; 10, 10 is green outside it and must stay opaque.
        return expect (state_pixel (v.after, 22, 22, 0)[3] == 0, "the selected part stays")
               + expect (state_pixel (v.after, 10, 10, 0)[3] == 255, "more than the selection went")
               + expect (edit_buffer != nullptr, "nothing in the buffer");
      },
      History::STEP },
    { "EditCopy", "/Edit/Copy", nullptr, nullptr,
      [] (const Seen &v) { return nothing (v) + expect (edit_buffer != nullptr, "nothing in the buffer"); },
      History::KEPT },
    { "EditPaste", "/Edit/Paste", copied, nullptr,
      [] (const Seen &v) { return expect (v.after.floating && v.after.layers.size () == 3, "nothing pasted"); },
      History::STEP },
    { "EditPasteInto", "/Edit/Paste Into", copied, nullptr,
      [] (const Seen &v) { return expect (v.after.floating && v.after.layers.size () == 3, "nothing pasted"); },
      History::STEP },
    { "EditPasteAsNew", "/Edit/Paste As New", copied, nullptr,
      [] (const Seen &v) { return new_display (v) + nothing (v); }, History::KEPT },
    { "EditClear", "/Edit/Clear", nullptr, nullptr,
      [] (const Seen &v) { return expect (state_pixel (v.after, 22, 22, 0)[3] == 0, "nothing cleared"); },
      History::STEP },
    // The background colour, black after the swap, fills the selection.
    { "EditFill", "/Edit/Fill", [] (Session &s, VDisplay *d) { s.popup (d, "/Tools/Swap Colors"); },
      nullptr,
      [] (const Seen &v) {
        // 40, 30 is selected but was transparent, so opaque black there shows that the fill set
        // both the colour and the alpha.
        return expect (state_pixel (v.after, 40, 30, 0) == std::vector<guchar> { 0, 0, 0, 255 },
                       "the selection is " + pixel_text (state_pixel (v.after, 40, 30, 0)));
      },
      History::STEP },
    { "EditStroke", "/Edit/Stroke", nullptr, nullptr,
      [] (const Seen &v) { return layer_changed (v, 0, 40, 20) + expect (state_pixel (v.after, 40, 35, 0)[3] == 0, "the inside was painted"); },
      History::STEP },
    { "EditUndo", "/Edit/Undo", [] (Session &s, VDisplay *d) { s.popup (d, "/Select/None"); },
      nullptr, [] (const Seen &v) { return bounds_are (v, 20, 20, 80, 60); }, History::UNDONE },
    { "EditRedo", "/Edit/Redo",
      [] (Session &s, VDisplay *d) {
        // Leaves one step on the redo stack. "before" is then the state with the selection, which
        // is what ctrl+z must bring back after the redo.
        s.popup (d, "/Select/None");
        s.popup (d, "/Edit/Undo");
      },
      nullptr, [] (const Seen &v) { return expect (vimage_mask_is_empty (v.image), "the selection stays"); },
      History::STEP },
    { "EditUndoHistory", "/Edit/Undo history...",
      [] (Session &s, VDisplay *d) { s.popup (d, "/Select/None"); },
      [] (Session &s, VDisplay *) {
        // Undo in this window leaves it open, hence keep_open for the first button; without it the
        // wait for the window to go would not be met. Close then ends the dialog.
        GtkWidget *dialog = s.window_titled ("Untitled: undo history");
        s.press_button (dialog, "<< Undo", true);
        s.press_button (dialog, "Close");
      },
      [] (const Seen &v) { return bounds_are (v, 20, 20, 80, 60); }, History::UNDONE },
    { "EditCutNamed", "/Edit/Cut Named", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Cut Named", "piece"); },
      [] (const Seen &v) {
        // The list is tested before its head is read, since it is null when nothing was stored. A
        // fresh editor has no named buffers, so the head must be the one just cut.
        return expect (state_pixel (v.after, 22, 22, 0)[3] == 0, "nothing cut")
               + expect (named_buffers && std::string (static_cast<NamedBuffer *> (named_buffers->data)->name) == "piece",
                         "no buffer \"piece\"");
      },
      History::STEP },
    { "EditCopyNamed", "/Edit/Copy Named", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Copy Named", "piece"); },
      [] (const Seen &v) {
        // Copying must leave the image alone and store exactly one buffer.
        return nothing (v) + expect (g_slist_length (named_buffers) == 1, "no named buffer");
      },
      History::KEPT },
    { "EditPasteNamed", "/Edit/Paste Named",
      [] (Session &s, VDisplay *d) {
        // The setup has to answer the name box itself, because the dialog step of a row belongs to
        // the tested item only.
        s.popup (d, "/Edit/Copy Named");
        answer (s, "Copy Named", "piece");
      },
      [] (Session &s, VDisplay *) {
        // The row is selected with a click first, so that Paste has a buffer to work on; row "0"
        // is the only one the setup made.
        GtkWidget *dialog = s.window_titled ("Paste Named Buffer");
        s.click (s.tree_row (nth_widget (dialog, GTK_TYPE_TREE_VIEW, 0), "0"));
        s.press_button (dialog, "Paste");
      },
      [] (const Seen &v) { return expect (v.after.floating, "nothing pasted"); }, History::STEP },

    // Select.
    { "SelectInvert", "/Select/Invert", nullptr, nullptr,
      [] (const Seen &v) {
        // One point from each side of the old edge: 10, 10 was outside and must be fully selected,
        // 30, 30 was inside and must be free.
        return expect (state_selected (v.after, 10, 10) == 255 && state_selected (v.after, 30, 30) == 0,
                       "the selection is not inverted");
      },
      History::STEP },
    { "SelectAll", "/Select/All", nullptr, nullptr,
      [] (const Seen &v) { return bounds_are (v, 0, 0, 120, 90); }, History::STEP },
    { "SelectNone", "/Select/None", nullptr, nullptr,
      [] (const Seen &v) { return expect (vimage_mask_is_empty (v.image), "the selection stays"); },
      History::STEP },
    { "SelectFloat", "/Select/Float", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.after.floating, "nothing floats"); }, History::STEP },
    { "SelectFeather", "/Select/Feather", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Feather Selection", "4"); },
      [] (const Seen &v) {
        // 20, 40 is in the first selected column, halfway down. Feathering must make it partly
        // selected, so both 0 and 255 are wrong.
        const int edge = state_selected (v.after, 20, 40);
        return expect (edge > 0 && edge < 255, "the edge is " + std::to_string (edge));
      },
      History::STEP },
    { "SelectSharpen", "/Select/Sharpen",
      [] (Session &s, VDisplay *d) {
        // The soft edge is made in the setup, so ctrl+z after Sharpen has to bring back the
        // feathered selection and not the original rectangle.
        s.popup (d, "/Select/Feather");
        answer (s, "Feather Selection", "4");
      },
      nullptr,
      [] (const Seen &v) {
        // Checks every value of the mask and stops at the first one that is neither free nor fully
        // selected.
        for (guchar value : v.after.selection.pixels)
          if (value != 0 && value != 255)
            return std::string ("a soft edge stays\n");
        return std::string ();
      },
      History::STEP },
    { "SelectShrink", "/Select/Shrink", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Shrink Selection", "5"); },
      [] (const Seen &v) { return bounds_are (v, 25, 25, 75, 55); }, History::STEP },
    { "SelectGrow", "/Select/Grow", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Grow Selection", "5"); },
      [] (const Seen &v) { return bounds_are (v, 15, 15, 85, 65); }, History::STEP },
    { "SelectBorder", "/Select/Border", nullptr,
      [] (Session &s, VDisplay *) { answer (s, "Border Selection", "4"); },
      [] (const Seen &v) {
        // 50, 40 is the middle of the selection and must now be free, while 20, 40 on its left
        // edge must keep at least some selection.
        return expect (state_selected (v.after, 50, 40) == 0 && state_selected (v.after, 20, 40) > 0,
                       "the selection is not a border");
      },
      History::STEP },
    { "SelectSaveToChannel", "/Select/Save To Channel", nullptr, nullptr,
      [] (const Seen &v) {
        // Compared with the selection after the item, so the case holds only if the channel is an
        // exact copy; ctrl+z must remove the channel again.
        return expect (v.after.channels.size () == 1
                         && v.after.channels[0].pixels == v.after.selection.pixels,
                       "no channel holding the selection");
      },
      History::STEP },
    // The red of the background, clicked on the canvas while the dialog is
    // open.
    { "SelectByColor", "/Select/By Color...", background_active,
      [] (Session &s, VDisplay *d) {
        // The window has to be up before the canvas is clicked. 50, 40 is the middle of RED_RECT,
        // which spans 30 to 70 by 20 to 60, and those are the bounds the effect expects. The
        // background was made active because Top is transparent at that point.
        GtkWidget *dialog = s.window_titled ("By Color Selection");
        s.click (s.canvas_point (d, 50, 40));
        s.press_button (dialog, "Close");
      },
      [] (const Seen &v) { return bounds_are (v, 30, 20, 70, 60); }, History::STEP },

    // View.
    { "ViewZoomIn", "/View/Zoom In", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.display->scale == 0x0201, "not zoomed in"); },
      History::KEPT },
    { "ViewZoomOut", "/View/Zoom Out", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.display->scale == 0x0102, "not zoomed out"); },
      History::KEPT },
    { "ViewZoom16To1", "/View/Zoom/16:1", nullptr, nullptr, zoomed<0>, History::KEPT },
    { "ViewZoom8To1", "/View/Zoom/8:1", nullptr, nullptr, zoomed<1>, History::KEPT },
    { "ViewZoom4To1", "/View/Zoom/4:1", nullptr, nullptr, zoomed<2>, History::KEPT },
    { "ViewZoom2To1", "/View/Zoom/2:1", nullptr, nullptr, zoomed<3>, History::KEPT },
    { "ViewZoom1To1", "/View/Zoom/1:1", [] (Session &s, VDisplay *d) { s.popup (d, "/View/Zoom In"); },
      nullptr, zoomed<4>, History::KEPT },
    { "ViewZoom1To2", "/View/Zoom/1:2", nullptr, nullptr, zoomed<5>, History::KEPT },
    { "ViewZoom1To4", "/View/Zoom/1:4", nullptr, nullptr, zoomed<6>, History::KEPT },
    { "ViewZoom1To8", "/View/Zoom/1:8", nullptr, nullptr, zoomed<7>, History::KEPT },
    { "ViewZoom1To16", "/View/Zoom/1:16", nullptr, nullptr, zoomed<8>, History::KEPT },
    { "ViewDotForDot", "/View/Dot for dot", nullptr, nullptr,
      [] (const Seen &v) { return expect (!v.display->dot_for_dot, "still dot for dot"); },
      History::KEPT },
    { "ViewWindowInfo", "/View/Window Info...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Untitled: Window Info"); }, nothing,
      History::KEPT },
    { "ViewWindowNav", "/View/Window Nav...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Untitled: Window Navigation"); }, nothing,
      History::KEPT },
    { "ViewToggleSelection", "/View/Toggle Selection", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.display->select->hidden, "the outline is shown"); },
      History::KEPT },
    { "ViewToggleRulers", "/View/Toggle Rulers", nullptr, nullptr,
      [] (const Seen &v) { return expect (!gtk_widget_get_visible (v.display->hruler), "the rulers are shown"); },
      History::KEPT },
    { "ViewToggleStatusbar", "/View/Toggle Statusbar", nullptr, nullptr,
      [] (const Seen &v) { return expect (!gtk_widget_get_visible (v.display->status_area), "the status bar is shown"); },
      History::KEPT },
    { "ViewToggleGuides", "/View/Toggle Guides", nullptr, nullptr,
      [] (const Seen &v) { return expect (!v.display->draw_guides, "guides are drawn"); },
      History::KEPT },
    { "ViewSnapToGuides", "/View/Snap To Guides", nullptr, nullptr,
      [] (const Seen &v) { return expect (!v.display->snap_to_guides, "still snapping"); },
      History::KEPT },
    { "ViewNewView", "/View/New View", nullptr, nullptr,
      [] (const Seen &v) {
        // The same pointer is required: a view shares the image, whereas Duplicate makes another
        // one.
        return new_display (v) + expect (newest_display ()->image == v.image, "the view shows another image");
      },
      History::KEPT },
    // Zoomed in, the window grows to show the whole image.
    { "ViewShrinkWrap", "/View/Shrink Wrap", [] (Session &s, VDisplay *d) { s.popup (d, "/View/Zoom/2:1"); },
      nullptr,
      [] (const Seen &v) {
        // At 2:1 the 120 x 90 image needs 240 x 180 canvas pixels, so anything else means that the
        // window didn't fit itself to the image.
        return expect (v.display->canvas_width == 240 && v.display->canvas_height == 180,
                       "the canvas is " + std::to_string (v.display->canvas_width) + "x"
                         + std::to_string (v.display->canvas_height));
      },
      History::KEPT },

    // Image.
    { "ImageEqualize", "/Image/Colors/Equalize", background_active_all_selected, nullptr,
      [] (const Seen &v) { return layer_changed (v, 1, 10, 70); }, History::STEP },
    { "ImageInvert", "/Image/Colors/Invert", nullptr, nullptr,
      [] (const Seen &v) {
        // Green 0, 255, 0 becomes 255, 0, 255. The alpha stays 255, as inverting it would make the
        // pixel transparent.
        return expect (state_pixel (v.after, 22, 22, 0) == std::vector<guchar> { 255, 0, 255, 255 },
                       "the green is " + pixel_text (state_pixel (v.after, 22, 22, 0)));
      },
      History::STEP },
    { "ImageDesaturate", "/Image/Colors/Desaturate", nullptr, nullptr,
      [] (const Seen &v) {
        // Three equal channels make a grey; the test against 0 keeps a pixel that was merely
        // blacked out from passing.
        const auto p = state_pixel (v.after, 22, 22, 0);
        return expect (p[0] == p[1] && p[1] == p[2] && p[0] != 0, "the green is " + pixel_text (p));
      },
      History::STEP },
    { "ImageDuplicate", "/Image/Channel Ops/Duplicate", nullptr, nullptr,
      [] (const Seen &v) {
        // Only the layers are compared, so differences in the selection or the active layer don't
        // count against the copy.
        return new_display (v)
               + expect (image_state (newest_display ()->image).layers == v.before.layers,
                         "the copy differs");
      },
      History::KEPT },
    { "ImageOffset", "/Image/Channel Ops/Offset", nullptr,
      [] (Session &s, VDisplay *) {
        // The first two spin buttons are the horizontal and the vertical offset; both get 10, so
        // their order doesn't matter here.
        GtkWidget *dialog = s.window_titled ("Offset");
        for (int i = 0; i < 2; i++)
          s.fill_entry (nth_widget (dialog, GTK_TYPE_SPIN_BUTTON, i), "10");
        s.press_button (dialog, "OK");
      },
      [] (const Seen &v) {
        // The green pixel at 10, 8 must arrive at 20, 18. What lands on 10, 8 would come from 0,
        // -2, above the layer; wrapped round that is row 43, which is transparent, so the old
        // place can't stay green either way.
        return expect (state_pixel (v.after, 20, 18, 0) == state_pixel (v.before, 10, 8, 0)
                         && state_pixel (v.after, 10, 8, 0) != state_pixel (v.before, 10, 8, 0),
                       "the layer is not offset by 10, 10");
      },
      History::STEP },
    { "ImageAddAlpha", "/Image/Alpha/Add Alpha Channel", background_active, nullptr,
      [] (const Seen &v) { return expect (v.after.layers[1].type == RGBA_IMAGE, "no alpha"); },
      History::STEP },
    { "ImageToRgb", "/Image/RGB", [] (Session &s, VDisplay *d) { s.popup (d, "/Image/Grayscale"); },
      nullptr, [] (const Seen &v) { return expect (v.after.base_type == RGB, "not RGB"); },
      History::STEP },
    { "ImageToGrey", "/Image/Grayscale", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.after.base_type == GRAY, "not grey"); }, History::STEP },
    { "ImageToIndexed", "/Image/Indexed", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Indexed Color Conversion", "OK"); },
      [] (const Seen &v) { return expect (v.after.base_type == INDEXED, "not indexed"); },
      History::STEP },
    { "ImageResize", "/Image/Resize", nullptr,
      [] (Session &s, VDisplay *) { change_and_confirm (s, "Image Resize", "120", "100"); },
      [] (const Seen &v) { return expect (v.after.width == 100, "the width is " + std::to_string (v.after.width)); },
      History::STEP },
    { "ImageScale", "/Image/Scale", nullptr,
      [] (Session &s, VDisplay *) { change_and_confirm (s, "Image Scale", "120", "60"); },
      [] (const Seen &v) {
        // Only the width is typed. The dialog keeps the proportions, so the height follows: 90 *
        // 60 / 120 = 45.
        return expect (v.after.width == 60 && v.after.height == 45,
                       "the image is " + std::to_string (v.after.width) + "x"
                         + std::to_string (v.after.height));
      },
      History::STEP },
    { "ImageColorBalance", "/Image/Colors/Color Balance", background_active_all_selected,
      [] (Session &s, VDisplay *) {
        // The grey pixel at 15, 75 is checked because it has room to move up and down; a white one
        // is already at 255 and could not get brighter.
        GtkWidget *dialog = s.window_titled ("Color Balance");
        s.fill_entry (nth_widget (dialog, GTK_TYPE_ENTRY, 0), "60");
        s.press_button (dialog, "OK");
      },
      [] (const Seen &v) { return layer_changed (v, 1, 15, 75); }, History::STEP },
    { "ImageBrightnessContrast", "/Image/Colors/Brightness-Contrast", background_active_all_selected,
      [] (Session &s, VDisplay *) {
        // Both fields are set, since the first two entries are the two values the window is named
        // after.
        GtkWidget *dialog = s.window_titled ("Brightness-Contrast");
        for (int i = 0; i < 2; i++)
          s.fill_entry (nth_widget (dialog, GTK_TYPE_ENTRY, i), "50");
        s.press_button (dialog, "OK");
      },
      [] (const Seen &v) { return layer_changed (v, 1, 15, 75); }, History::STEP },
    { "ImageHueSaturation", "/Image/Colors/Hue-Saturation", background_active_all_selected,
      [] (Session &s, VDisplay *) {
        // Looks at the red rectangle and not at the grey one as its neighbours do: a grey has no
        // hue, so turning the hue would not show on it.
        GtkWidget *dialog = s.window_titled ("Hue-Saturation");
        for (int i = 0; i < 3; i++)
          s.fill_entry (nth_widget (dialog, GTK_TYPE_ENTRY, i), "50");
        s.press_button (dialog, "OK");
      },
      [] (const Seen &v) { return layer_changed (v, 1, 50, 40); }, History::STEP },
    { "ImagePosterize", "/Image/Colors/Posterize", background_active_all_selected,
      [] (Session &s, VDisplay *) { change_and_confirm (s, "Posterize", "3", "2"); },
      [] (const Seen &v) { return layer_changed (v, 1, 15, 75); }, History::STEP },
    { "ImageThreshold", "/Image/Colors/Threshold", background_active_all_selected,
      [] (Session &s, VDisplay *) { change_and_confirm (s, "Threshold", "127", "200"); },
      [] (const Seen &v) {
        // With the lower limit raised from 127 to 200 the mid-grey falls out of the range and
        // turns black, while the red stays in it and turns white. Checking both tells a real
        // threshold from a layer that was simply filled. The pixels have three bytes because the
        // background has no alpha.
        return expect (state_pixel (v.after, 15, 75, 1) == std::vector<guchar> { 0, 0, 0 }
                         && state_pixel (v.after, 50, 40, 1) == std::vector<guchar> { 255, 255, 255 },
                       "the grey is " + pixel_text (state_pixel (v.after, 15, 75, 1)) + ", the red "
                         + pixel_text (state_pixel (v.after, 50, 40, 1)));
      },
      History::STEP },
    // The curve is dragged up from its middle.
    { "ImageCurves", "/Image/Colors/Curves", background_active_all_selected,
      [] (Session &s, VDisplay *) {
        // The graph has no label to find it by, so it is recognised as a drawing area of at least
        // 256 pixels each way, enough for one pixel per input value; smaller drawing areas in the
        // window are passed over.
        GtkWidget *dialog = s.window_titled ("Curves");
        GtkWidget *graph = vesk_test::first_widget (dialog, [] (GtkWidget *w) {
          GtkAllocation a;
          gtk_widget_get_allocation (w, &a);
          return GTK_IS_DRAWING_AREA (w) && a.width >= 256 && a.height >= 256;
        });
        const Point c = s.centre (graph);
        // Root-window y grows downwards, so 40 less pulls the curve up. The mid-grey lies near the
        // middle of the curve, where the pull is strongest, which makes 15, 75 a good pixel to
        // check.
        s.drag ({ c, { c.x, c.y - 40 } });
        s.press_button (dialog, "OK");
      },
      [] (const Seen &v) { return layer_changed (v, 1, 15, 75); }, History::STEP },
    { "ImageLevels", "/Image/Colors/Levels", background_active_all_selected,
      [] (Session &s, VDisplay *) { change_and_confirm (s, "Levels", "1.00", "2.0"); },
      [] (const Seen &v) { return layer_changed (v, 1, 15, 75); }, History::STEP },
    { "ImageHistogram", "/Image/Histogram", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Histogram"); }, nothing, History::KEPT },

    // Layers.
    { "LayersDialog", "/Layers/Layers & Channels...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Layers & Channels"); }, nothing,
      History::KEPT },
    { "LayersPrevious", "/Layers/Stack/Previous Layer", background_active, nullptr,
      [] (const Seen &v) { return expect (v.after.active_layer == 0, "Top is not active"); },
      History::KEPT },
    { "LayersNext", "/Layers/Stack/Next Layer", nullptr, nullptr,
      [] (const Seen &v) { return expect (v.after.active_layer == 1, "the background is not active"); },
      History::KEPT },
    // Only layers with alpha move in the stack.
    { "LayersRaise", "/Layers/Stack/Raise Layer",
      [] (Session &s, VDisplay *d) {
        // The alpha goes to the active layer, so the background must be chosen first; it also
        // remains active, and so is the layer that gets raised.
        background_active (s, d);
        s.popup (d, "/Layers/Add Alpha Channel");
      },
      nullptr,
      [] (const Seen &v) { return expect (v.after.layers[0].name == "Background", "not raised"); },
      History::CANT_UNDO, nullptr, "raise layer" },
    { "LayersLower", "/Layers/Stack/Lower Layer", alpha_below, nullptr,
      [] (const Seen &v) { return expect (v.after.layers[1].name == "Top", "not lowered"); },
      History::CANT_UNDO, nullptr, "lower layer" },
    { "LayersToTop", "/Layers/Stack/Layer to Top",
      [] (Session &s, VDisplay *d) {
        // With two layers, going to the top and going up by one give the same stack. The step name
        // "raise layer to top" is what differs from the Raise case.
        background_active (s, d);
        s.popup (d, "/Layers/Add Alpha Channel");
      },
      nullptr,
      [] (const Seen &v) { return expect (v.after.layers[0].name == "Background", "not raised"); },
      History::CANT_UNDO, nullptr, "raise layer to top" },
    { "LayersToBottom", "/Layers/Stack/Layer to Bottom", alpha_below, nullptr,
      [] (const Seen &v) { return expect (v.after.layers[1].name == "Top", "not lowered"); },
      History::CANT_UNDO, nullptr, "lower layer to bottom" },
    { "LayersAnchor", "/Layers/Anchor Layer", [] (Session &s, VDisplay *d) { s.popup (d, "/Select/Float"); },
      nullptr,
      [] (const Seen &v) {
        // Floating added a third layer in the setup; anchoring has to merge it back, which leaves
        // Top and the background.
        return expect (!v.after.floating && v.after.layers.size () == 2, "still floating");
      },
      History::STEP },
    // Undoing a merge puts the bottom layer back last, which leaves it the
    // active one: the merges start from it.
    { "LayersMergeVisible", "/Layers/Merge Visible Layers", background_active,
      [] (Session &s, VDisplay *) { close_window (s, "Layer Merge Options", "OK"); },
      [] (const Seen &v) { return expect (v.after.layers.size () == 1, "the layers are not merged"); },
      History::STEP },
    { "LayersFlatten", "/Layers/Flatten Image", background_active, nullptr,
      [] (const Seen &v) {
        // One layer alone isn't enough: it must also be without alpha, which sets a flattened
        // image apart from a merged one.
        return expect (v.after.layers.size () == 1 && v.after.layers[0].type == RGB_IMAGE,
                       "the image is not flat");
      },
      History::STEP },
    { "LayersAlphaToSelection", "/Layers/Alpha To Selection", nullptr, nullptr,
      [] (const Seen &v) { return bounds_are (v, 5, 5, 25, 25); }, History::STEP },
    { "LayersMaskToSelection", "/Layers/Mask To Selection",
      [] (Session &s, VDisplay *d) {
        // The mask is put on by direct calls rather than through the menu. A white mask shows the
        // whole layer, so the selection must become the size of Top, 60 x 45 at the origin.
        VeskLayer *top = d->image->active_layer;
        vesk_image_add_layer_mask (d->image, top, layer_create_mask (top, WHITE_MASK));
        // Direct calls bypass the pointer and keys, which wait by themselves, so the editor is
        // given time here to handle what they caused before the popup is opened.
        s.settle ();
      },
      nullptr, [] (const Seen &v) { return bounds_are (v, 0, 0, 60, 45); }, History::STEP },
    { "LayersAddAlpha", "/Layers/Add Alpha Channel", background_active, nullptr,
      [] (const Seen &v) { return expect (v.after.layers[1].type == RGBA_IMAGE, "no alpha"); },
      History::STEP },

    // Tools.
    { "ToolsToolbox", "/Tools/Toolbox", nullptr, nullptr,
      [] (const Seen &v) { return nothing (v) + expect (gtk_widget_get_mapped (toolbox_window ()), "no toolbox"); },
      History::KEPT },
    { "ToolsDefaultColors", "/Tools/Default Colors",
      [] (Session &s, VDisplay *d) { s.popup (d, "/Tools/Swap Colors"); }, nullptr,
      [] (const Seen &) {
        // Comparing the red byte is enough to tell black (0) from white (255). The setup swapped
        // the two, so an item that does nothing leaves 255 and 0 and fails.
        guchar f[3], b[3];
        palette_get_foreground (&f[0], &f[1], &f[2]);
        palette_get_background (&b[0], &b[1], &b[2]);
        return expect (f[0] == 0 && b[0] == 255, "the colours are not black on white");
      },
      History::KEPT },
    { "ToolsSwapColors", "/Tools/Swap Colors", nullptr, nullptr,
      [] (const Seen &) {
        // A fresh editor starts with black on white, so a single swap must give white on black.
        guchar f[3], b[3];
        palette_get_foreground (&f[0], &f[1], &f[2]);
        palette_get_background (&b[0], &b[1], &b[2]);
        return expect (f[0] == 255 && b[0] == 0, "the colours are not swapped");
      },
      History::KEPT },

    // Filters: no plug-in has run, so there is nothing to repeat.
    { "FiltersRepeatLast", "/Filters/Repeat last", nullptr, nullptr, nothing, History::KEPT },
    { "FiltersReshowLast", "/Filters/Re-show last", nullptr, nullptr, nothing, History::KEPT },

    // Dialogs.
    { "DialogsBrushes", "/Dialogs/Brushes...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Brush Selection"); }, nothing, History::KEPT },
    { "DialogsPatterns", "/Dialogs/Patterns...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Pattern Selection"); }, nothing, History::KEPT },
    { "DialogsPalette", "/Dialogs/Palette...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Color Palette"); }, nothing, History::KEPT },
    { "DialogsGradient", "/Dialogs/Gradient...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Gradients"); }, nothing, History::KEPT },
    { "DialogsLayersChannels", "/Dialogs/Layers & Channels...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Layers & Channels"); }, nothing, History::KEPT },
    { "DialogsIndexedPalette", "/Dialogs/Indexed Palette...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Indexed Color Palette"); }, nothing,
      History::KEPT },
    { "DialogsToolOptions", "/Dialogs/Tool Options...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Tool Options"); }, nothing, History::KEPT },
    { "DialogsInputDevices", "/Dialogs/Input Devices...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Input"); }, nothing, History::KEPT },
    { "DialogsDeviceStatus", "/Dialogs/Device Status...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Device Status"); }, nothing, History::KEPT },
    { "DialogsDisplayFilters", "/Dialogs/Display Filters...", nullptr,
      [] (Session &s, VDisplay *) { close_window (s, "Color Display Filters", "OK"); }, nothing,
      History::KEPT },
  };
  return cases;
}

// Empty because nothing is shared between cases: the class only carries the parameter type for
// TEST_P, and all state lives in the editor that each case starts.
class ImageMenu : public testing::TestWithParam<MenuCase>
{
};

// The course of every row: show the image, run the setup, take the state, choose the item and
// answer its window, take the state again, check the effect, then check the history. Nothing in
// the script may use EXPECT or ASSERT, because it runs in the child process and the parent's
// GoogleTest would not learn of it; failures go through Session and come back in the result.
TEST_P (ImageMenu, Item)
{
  // The script holds this copy by reference, which is fine because run_editor returns only when
  // the run is over.
  const MenuCase c = GetParam ();
  RunResult result = run_editor ({}, [&c] (Session &s) {
    VDisplay *display = s.open_display (menu_image ());
    if (!display)
      return;
    // Kept apart from the display, since Revert gives the display another image and Close takes
    // the display away.
    VeskImage *image = display->image;
    if (c.setup)
      {
        // Failures up to the next begin are listed under this heading. The log is checked before
        // going on, so a warning from the setup isn't blamed on the item.
        s.begin ("setting up");
        c.setup (s, display);
        s.check_log ();
      }
    s.begin (c.path);
    // Announced before the item is chosen, because a message that nobody expects counts as a
    // failure.
    if (c.message)
      s.expect_message (c.message);
    // Taken after the setup and before the popup; taken any earlier, the setup's own changes would
    // look like the item's.
    const ImageState before = image_state (image);
    const int displays = display_count ();
    // The sum of both stacks stays the same when a step is undone or redone, as it only moves from
    // one to the other. An item that pushes a step on top of an empty redo stack raises it by one.
    const guint steps = g_slist_length (image->undo_stack) + g_slist_length (image->redo_stack);
    // The display may go, and its image with it.
    const int id = display->ID;
    // Holds the image for the later checks: FileClose destroys its display, and the states and
    // undo stacks are still read from the image afterwards. Released at the end of the script.
    g_object_ref (image);
    // If the item could not be chosen no window will appear, so the dialog step is left out
    // instead of waiting for it in vain.
    if (s.popup (display, c.path) && c.dialog)
      c.dialog (s, display);
    // The item may leave work to idle tasks; without this wait "after" could be taken halfway
    // through the change.
    s.settle ();
    const ImageState after = image_state (image);
    // The display is passed on even if the item closed it. An effect whose item closes the
    // display, as in FileClose, must not read anything through v.display and should count displays
    // instead.
    const std::string wrong = c.effect ({ s, display, image, before, after, displays });
    s.check (wrong.empty (), wrong);
    s.check_log ();
    // Looks the display up by its number and compares only the pointer, so a closed one is
    // recognised without being read. The key strokes below need a window to go to and are skipped
    // when it is null.
    if (vdisplay_get_by_ID (id) != display)
      display = nullptr;
    if (c.history == History::KEPT)
      s.check (g_slist_length (image->undo_stack) + g_slist_length (image->redo_stack) == steps,
               "the item added to the history");
    else if (display)
      {
        // Undo, then redo; after an item that undid, the other way round.
        const bool undone = c.history == History::UNDONE;
        // What the first key stroke must show. For a normal step that is the state before the
        // item; for a step that can't be undone ctrl+z changes nothing, so it is the state after
        // it. EditUndo runs the same way with ctrl+r, since redoing the undone step leads back to
        // "before".
        const ImageState &back = c.history == History::CANT_UNDO ? after : before;
        // Has to come before the key stroke that brings up the message, for example "Can't undo
        // raise layer".
        if (c.step)
          s.expect_message (std::string ("Can't undo ") + c.step);
        s.begin (undone ? "ctrl+r" : "ctrl+z");
        undone ? s.redo (display) : s.undo (display);
        const ImageState one = image_state (image);
        s.check (one == back, state_differences (back, one));
        // The opposite key must lead to "after" in every case. For a step that can't be undone
        // this means that ctrl+r has nothing to change.
        s.begin (undone ? "ctrl+z" : "ctrl+r");
        undone ? s.undo (display) : s.redo (display);
        const ImageState two = image_state (image);
        s.check (two == after, state_differences (after, two));
      }
    // Gives back the reference taken before the item; from here on the image may be gone.
    g_object_unref (image);
  });
  // Compared with an empty text rather than tested for true or false, so that GoogleTest prints
  // every failure line of the run.
  EXPECT_EQ (run_failures (result), "");
}

INSTANTIATE_TEST_SUITE_P (Editor, ImageMenu, testing::ValuesIn (menu_cases ()),
                          [] (const testing::TestParamInfo<MenuCase> &info) {
                            // Names the cases after their rows instead of numbering them, so one
                            // can be run alone with a filter such as
                            // Editor/ImageMenu.Item/EditCut, and adding a row doesn't rename the
                            // others.
                            return std::string (info.param.name);
                          });

// Quitting with nothing unsaved ends the editor at once.
TEST (ImageMenuQuit, EndsTheEditor)
{
  // Apart from the table, because after a successful quit there is no display left to try the
  // history on. The image comes clean from menu_image, so no question is asked; FileQuitCancelled
  // covers the changed image.
  RunResult result = run_editor ({}, [] (Session &s) {
    VDisplay *display = s.open_display (menu_image ());
    s.popup (display, "/File/Quit");
    s.check (app_is_exiting (), "the editor goes on");
  });
  EXPECT_EQ (run_failures (result), "");
}

// Every tool item chooses its tool.
TEST (ImageMenuTools, EveryItemChoosesItsTool)
{
  // One editor serves all tools, so each item is chosen while the tool before it is still active,
  // as happens in normal use.
  RunResult result = run_editor ({}, [] (Session &s) {
    VDisplay *display = s.open_display (menu_image ());
    // PATH_TOOL is included and is the last one visited, so a tool numbered above it would need
    // this bound raised. Tools without a menu path are skipped, as there is no item to choose.
    for (int tool = 0; tool <= PATH_TOOL; tool++)
      if (tool_info[tool].menu_path)
        {
          // Names the item for the failures that follow; without it the run would not tell which
          // of the tools went wrong.
          s.begin (tool_info[tool].menu_path);
          s.popup (display, tool_info[tool].menu_path);
          s.check (active_tool && active_tool->type == (tool == ROTATE ? active_tool->type : tool),
                   "the tool is not chosen");
          // Choosing from the menu must also press the button in the toolbox, so that the two
          // never show different tools.
          s.check (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (tool_info[tool].button)),
                   "its toolbox button is not down");
        }
  });
  EXPECT_EQ (run_failures (result), "");
}

} // namespace
