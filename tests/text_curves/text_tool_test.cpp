// The text tool: font-name rewrites, measuring, the core-font renderer and
// the tool's handlers.  Only the "fixed" font of the standard misc fonts is
// assumed (ascent 11, descent 2, 6 pixels a character).

#include "tools/text_tool.h"

#include "display/vdisplay.h"
#include "model/floating_sel.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "resources/palette.h"
#include "support/test_support.h"
#include "tools/tools.h"

#include "model/image_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using image_test::ImageTest;

// Tests text from the font name up to the tool's dialog. The functions for names and lines work on
// strings alone; measuring and text_render need a server with the fixed font, and what they draw
// is read back from the layers' pixels. The tool tests build GDK events by hand, call the handlers
// in the Tool record directly and then look at the layer, the cursor, the log or the dialog. The
// options in tool_info and the dialog can carry settings from one test to the next, so the tests
// put the options back with reset_func.
constexpr int FIXED_ASCENT = 11, FIXED_DESCENT = 2, FIXED_ADVANCE = 6;

VeskDrawable *D (VeskLayer *layer) { return VESK_DRAWABLE (layer); }

// The alpha bytes of a layer, row by row.
std::vector<int> alphas (VeskLayer *layer)
{
  VeskDrawable *d = D (layer);
  std::vector<int> out;
  for (int y = 0; y < d->height; y++)
    for (int x = 0; x < d->width; x++)
      out.push_back (image_test::byte_at (d, x, y, d->bytes - 1));
  return out;
}

TEST (TextFontNames, SizeMultiplyAndResolution)
{
  const std::string xlfd = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";
  // Pixel size and point size are both scaled, 13 to 39 and 120 to 360, while the resolution
  // fields stay as they are.
  EXPECT_EQ (text_size_multiply (xlfd, 3), "-misc-fixed-medium-r-normal--39-360-75-75-c-70-iso8859-1");
  EXPECT_EQ (text_size_multiply ("-a-b-c-d-e--*-*-*-*-p-*-iso8859-1", 3),
             "-a-b-c-d-e--*-*-*-*-p-*-iso8859-1");
  EXPECT_EQ (text_size_multiply ("-a-b-c-d-e--10-*-*-*-p-*-x-1", 3), "-a-b-c-d-e--30-*-*-*-p-*-x-1");
  // Aliases have no fields to rewrite.
  EXPECT_EQ (text_size_multiply ("fixed", 3), "fixed");
  EXPECT_EQ (text_set_resolution ("fixed", 72, 72), "fixed");

  EXPECT_EQ (text_set_resolution (xlfd, 300, 300),
             "-misc-fixed-medium-r-normal--13-120-300-300-c-70-iso8859-1");
  // A fractional vertical resolution moves its fraction into the point size.
  EXPECT_EQ (text_set_resolution (xlfd, 72, 72.5),
             "-misc-fixed-medium-r-normal--13-120-71-72-c-70-iso8859-1");
  // Below one dot per inch the point size shrinks instead.
  EXPECT_EQ (text_set_resolution (xlfd, 10, 0.5),
             "-misc-fixed-medium-r-normal--13-60-20-1-c-70-iso8859-1");
  // "*" point size survives both rewrites.
  const std::string star = "-a-b-c-d-e--*-*-*-*-p-*-iso8859-1";
  EXPECT_EQ (text_set_resolution (text_size_multiply (star, 3), 72, 72), star);
  // A resolution of zero in one direction leaves the whole name alone, the other field included.
  EXPECT_EQ (text_set_resolution (xlfd, 0, 72), xlfd);
}

TEST (TextFontNames, LinesDropEmptyPieces)
{
  using V = std::vector<std::string_view>;
  EXPECT_EQ (text_split_lines ("a\n\nbc\n"), (V { "a", "bc" }));
  EXPECT_EQ (text_split_lines ("\na"), (V { "a" }));
  EXPECT_TRUE (text_split_lines ("\n\n").empty ());
  EXPECT_TRUE (text_split_lines ("").empty ());
}

TEST (TextExtents, FixedFont)
{
  struct Case { const char *text; gboolean found; int width, height; };
  // The width is 6 for each character of the longest line, plus 5; the height is 13 for each line
  // that is not empty. The second case thus has two lines and measures 3 * 6 + 5 = 23 by 26.
  const Case cases[] = {
    { "ab", TRUE, 2 * FIXED_ADVANCE + 5, 13 },
    { "a\n\nbcd", TRUE, 3 * FIXED_ADVANCE + 5, 26 },
    { "\nabcd\n", TRUE, 4 * FIXED_ADVANCE + 5, 13 },
    { "\n\n\n", FALSE, -1, -1 },
    { "", FALSE, -1, -1 },
  };
  for (const Case &c : cases)
    {
      // Starting from -1 lets the failing cases show that width and height are left untouched.
      int w = -1, h = -1, a = -1, d = -1;
      EXPECT_EQ (text_get_extents ("fixed", c.text, &w, &h, &a, &d), c.found) << c.text;
      EXPECT_EQ (w, c.width) << c.text;
      EXPECT_EQ (h, c.height) << c.text;
      if (c.found)
        {
          EXPECT_EQ (a, FIXED_ASCENT);
          EXPECT_EQ (d, FIXED_DESCENT);
        }
    }
  int w, h, a, d;
  EXPECT_FALSE (text_get_extents ("-nosuch-font-that-is-not-there-*-*-*-*-*-*-*-*-*", "ab", &w,
                                  &h, &a, &d));
  // Not a font name at all: never sent to the server.
  EXPECT_FALSE (text_get_extents ("fixed\n", "ab", &w, &h, &a, &d));
  EXPECT_FALSE (text_get_extents (std::string (300, '*').c_str (), "ab", &w, &h, &a, &d));
}

class TextRenderTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    // Three different values, so that swapped colour channels would be noticed.
    palette_set_foreground (10, 20, 30);
  }
};

TEST_F (TextRenderTest, NewLayerAndCropping)
{
  VeskImage *img = image (64, 64);
  add_layer (img, 64, 64, RGB_IMAGE, "Background", { 255, 255, 255 });

  // Without a drawable the text becomes a layer of its own instead of a float, and border -1 keeps
  // the full measured box, here 17 by 13.
  VeskLayer *full = text_render (img, nullptr, 5, 7, "fixed", "ab", -1, FALSE);
  ASSERT_NE (full, nullptr);
  EXPECT_STREQ (layer_get_name (full), "Text Layer");
  EXPECT_FALSE (layer_is_floating_sel (full));
  EXPECT_EQ (vesk_image_get_layer_index (img, full), 0);
  EXPECT_EQ (D (full)->width, 2 * FIXED_ADVANCE + 5);
  EXPECT_EQ (D (full)->height, FIXED_ASCENT + FIXED_DESCENT);
  EXPECT_EQ (D (full)->offset_x, 5);
  EXPECT_EQ (D (full)->offset_y, 7);
  int inked = 0;
  for (int y = 0; y < D (full)->height; y++)
    for (int x = 0; x < D (full)->width; x++)
      {
        // The colour fills every pixel, transparent ones too, and alpha alone carries the letters;
        // without antialiasing it is either 0 or 255.
        std::vector<guchar> p = image_test::pixel (D (full), x, y);
        ASSERT_TRUE (p[3] == 0 || p[3] == 255);
        EXPECT_EQ (p[0], 10);
        EXPECT_EQ (p[1], 20);
        EXPECT_EQ (p[2], 30);
        inked += p[3] != 0;
      }
  EXPECT_GT (inked, 10);

  // Border 0 cuts to the ink: every edge row and column holds some.
  VeskLayer *tight = text_render (img, nullptr, 0, 0, "fixed", "ab", 0, FALSE);
  ASSERT_NE (tight, nullptr);
  VeskDrawable *t = D (tight);
  EXPECT_LT (t->width, D (full)->width);
  EXPECT_LT (t->height, D (full)->height);
  int top = 0, bottom = 0, left = 0, right = 0;
  for (int x = 0; x < t->width; x++)
    {
      top += image_test::byte_at (t, x, 0, 3) != 0;
      bottom += image_test::byte_at (t, x, t->height - 1, 3) != 0;
    }
  for (int y = 0; y < t->height; y++)
    {
      left += image_test::byte_at (t, 0, y, 3) != 0;
      right += image_test::byte_at (t, t->width - 1, y, 3) != 0;
    }
  EXPECT_TRUE (top && bottom && left && right);

  VeskLayer *framed = text_render (img, nullptr, 0, 0, "fixed", "ab", 3, FALSE);
  ASSERT_NE (framed, nullptr);
  EXPECT_EQ (D (framed)->width, t->width + 6);
  EXPECT_EQ (D (framed)->height, t->height + 6);

  // Only newlines: nothing to draw, no layer and no message.
  vesk_test::LogCapture log;
  EXPECT_EQ (text_render (img, nullptr, 0, 0, "fixed", "\n\n", 0, FALSE), nullptr);
  EXPECT_TRUE (log.messages ().empty ());
}

// Supersampling: every mask pixel is the share of inked pixels in its 3 × 3
// block of the same text drawn without it, across several mask tiles.
TEST_F (TextRenderTest, AntialiasAveragesThreeByThreeBlocks)
{
  VeskImage *img = image (64, 64);
  // Sixteen lines, the longest of 48 characters, give a bitmap of 293 by 208 pixels and so a mask
  // of 97 by 69, larger than 64 both ways. Cutting the start off most lines makes neighbouring
  // lines differ.
  std::string text;
  for (int line = 0; line < 16; line++)
    text += std::string ("The quick brown fox jumps over the lazy dog 0123").substr (line % 7) + "\n";

  VeskLayer *bitmap = text_render (img, nullptr, 0, 0, "fixed", text.c_str (), -1, FALSE);
  VeskLayer *smooth = text_render (img, nullptr, 0, 0, "fixed", text.c_str (), -1, TRUE);
  ASSERT_NE (bitmap, nullptr);
  ASSERT_NE (smooth, nullptr);
  const int bw = D (bitmap)->width, bh = D (bitmap)->height;
  ASSERT_EQ (D (smooth)->width, bw / 3);
  ASSERT_EQ (D (smooth)->height, bh / 3);
  ASSERT_GT (D (smooth)->width, 64);
  ASSERT_GT (D (smooth)->height, 64);

  std::vector<int> b = alphas (bitmap), s = alphas (smooth);
  bool partial = false;
  for (int y = 0; y < bh / 3; y++)
    for (int x = 0; x < bw / 3; x++)
      {
        int inked = 0;
        for (int j = 0; j < 3; j++)
          for (int i = 0; i < 3; i++)
            inked += b[size_t ((3 * y + j) * bw + 3 * x + i)] != 0;
        // The multiplication comes first and the division rounds down, so 4 of 9 gives 113 and 9
        // of 9 gives 255.
        ASSERT_EQ (s[size_t (y * (bw / 3) + x)], inked * 255 / 9) << x << "," << y;
        partial |= inked == 4 || inked == 5;
      }
  EXPECT_TRUE (partial);  // the 113 and 141 steps occur
}

// Lines wider than the protocol's 16-bit coordinates still draw their far
// end where it belongs.
TEST_F (TextRenderTest, InkBeyondSixteenBitCoordinates)
{
  VeskImage *img = image (64, 64);
  // 6000 spaces of 6 pixels put the letters at 36000, beyond the 32767 that a signed 16-bit
  // coordinate can hold. Cropping to the ink then removes the spaces, so both layers must come out
  // equal.
  std::string wide = std::string (6000, ' ') + "ab";
  VeskLayer *far = text_render (img, nullptr, 0, 0, "fixed", wide.c_str (), 0, FALSE);
  VeskLayer *near = text_render (img, nullptr, 0, 0, "fixed", "ab", 0, FALSE);
  ASSERT_NE (far, nullptr);
  ASSERT_NE (near, nullptr);
  EXPECT_EQ (D (far)->width, D (near)->width);
  EXPECT_EQ (D (far)->height, D (near)->height);
  EXPECT_EQ (alphas (far), alphas (near));
}

TEST_F (TextRenderTest, FloatsOverDrawableWithOneUndoStep)
{
  VeskImage *img = image (64, 64);
  VeskLayer *background = add_layer (img, 64, 64, RGB_IMAGE, "Background", { 255, 255, 255 });
  // A selection has to exist beforehand, or the check that the float clears it would prove
  // nothing.
  vimage_mask_all (img);
  ASSERT_FALSE (vimage_mask_is_empty (img));

  VeskLayer *text = text_render (img, D (background), 3, 4, "fixed", "Hi", 0, FALSE);
  ASSERT_NE (text, nullptr);
  EXPECT_TRUE (layer_is_floating_sel (text));
  EXPECT_EQ (vesk_image_floating_sel (img), text);
  EXPECT_TRUE (vimage_mask_is_empty (img));

  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
  EXPECT_FALSE (vimage_mask_is_empty (img));
}

TEST_F (TextRenderTest, MissingFontMessages)
{
  VeskImage *img = image (16, 16);
  const char *name = "-nosuch-font-that-is-not-there-*-*-*-*-*-*-*-*-*";
  const std::string plain = std::string ("Font '") + name + "' not found.";
  const std::string hint =
    "\nIf you don't have scalable fonts, try turning off antialiasing in the tool options.";
  {
    // Each block has a capture of its own, so the first call's message cannot satisfy the check on
    // the second.
    vesk_test::LogCapture log;
    EXPECT_EQ (text_render (img, nullptr, 0, 0, name, "ab", 0, FALSE), nullptr);
    EXPECT_TRUE (log.contains (plain));
    // The short message is the start of the long one, so only this negative check tells them
    // apart.
    EXPECT_FALSE (log.contains (plain + hint));
  }
  {
    vesk_test::LogCapture log;
    EXPECT_EQ (text_render (img, nullptr, 0, 0, name, "ab", 0, TRUE), nullptr);
    EXPECT_TRUE (log.contains (plain + hint));
  }
  EXPECT_EQ (vesk_image_get_active_layer (img), nullptr);
}

// The tool on a display record of its own (no window): the press decides
// between moving a float, the dynamic-text plug-in and the font dialog.
class TextToolTest : public TextRenderTest
{
protected:
  void SetUp () override
  {
    TextRenderTest::SetUp ();
    img_ = image (64, 64);
    background_ = add_layer (img_, 64, 64, RGB_IMAGE, "Background", { 255, 255, 255 });
    display_ = VDisplay {};
    display_.image = img_;
    display_.scale = 0x0101;
    // Not one of the cursors the tests expect, so a later match must come from the handler.
    display_.current_cursor = -1;
    tool_ = tools_new_text ();
  }
  void TearDown () override
  {
    tools_free_text (tool_);
    g_free (tool_);
    TextRenderTest::TearDown ();
  }

  void press (double x, double y)
  {
    GdkEventButton event {};
    event.type = GDK_BUTTON_PRESS;
    event.x = x;
    event.y = y;
    event.button = 1;
    tool_->button_press_func (tool_, &event, &display_);
  }

  static GtkWidget *dialog ()
  {
    // The list belongs to the caller, its windows do not. Each step frees the node it leaves and a
    // match frees the rest, so the widget comes back without a reference of its own. Null means
    // that no window has this title.
    for (GList *l = gtk_window_list_toplevels (); l; l = g_list_delete_link (l, l))
      if (gtk_window_get_title (GTK_WINDOW (l->data))
          && std::string (gtk_window_get_title (GTK_WINDOW (l->data))) == "Text Tool")
        {
          GtkWidget *w = GTK_WIDGET (l->data);
          g_list_free (l);
          return w;
        }
    return nullptr;
  }

  // The cast relies on the common tool options standing at the start of TextOptions.
  TextOptions *options () { return reinterpret_cast<TextOptions *> (tool_info[TEXT].options); }

  VeskImage *img_ = nullptr;
  VeskLayer *background_ = nullptr;
  VDisplay display_ {};
  Tool *tool_ = nullptr;
};

TEST_F (TextToolTest, RecordAndOptions)
{
  EXPECT_EQ (tool_->type, TEXT);
  EXPECT_TRUE (tool_->scroll_lock);
  ASSERT_NE (options (), nullptr);
  EXPECT_STREQ (options ()->tool_options.title, "Text Tool Options");
  EXPECT_TRUE (options ()->antialias);

  // Dynamic text greys out the renderer's own settings; antialiasing
  // alone leaves the border alone.
  GtkWidget *spin = nullptr;
  // The widgets are chained by object data under one key: the antialias button leads to the
  // border's label, and the label to the spin button.
  auto border_label = static_cast<GtkWidget *> (
    g_object_get_data (G_OBJECT (options ()->antialias_w), "inverse_sensitive"));
  ASSERT_NE (border_label, nullptr);
  spin = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (border_label), "inverse_sensitive"));
  ASSERT_NE (spin, nullptr);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options ()->antialias_w), FALSE);
  EXPECT_FALSE (options ()->antialias);
  EXPECT_TRUE (gtk_widget_get_sensitive (border_label));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options ()->use_dyntext_w), TRUE);
  EXPECT_FALSE (gtk_widget_get_sensitive (options ()->antialias_w));
  EXPECT_FALSE (gtk_widget_get_sensitive (border_label));
  EXPECT_FALSE (gtk_widget_get_sensitive (spin));
  gtk_adjustment_set_value (GTK_ADJUSTMENT (options ()->border_w), 12);
  EXPECT_EQ (options ()->border, 12);

  options ()->tool_options.reset_func ();
  EXPECT_TRUE (options ()->antialias);
  EXPECT_FALSE (options ()->use_dyntext);
  EXPECT_EQ (options ()->border, 0);
  EXPECT_TRUE (gtk_widget_get_sensitive (spin));
}

TEST_F (TextToolTest, PressOpensDialogOrRunsDynamicText)
{
  options ()->tool_options.reset_func ();
  press (10.7, 20.2);
  auto *record = static_cast<TextTool *> (tool_->private_data);
  // Truncated like every tool's event position, then converted.
  EXPECT_EQ (record->click_x, 10);
  EXPECT_EQ (record->click_y, 20);
  EXPECT_EQ (tool_->state, ACTIVE);
  ASSERT_NE (dialog (), nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (dialog ()));
  // The handler is called without an event here, so it must not read one.
  tool_->button_release_func (tool_, nullptr, &display_);
  EXPECT_EQ (tool_->state, INACTIVE);
  // Halt hides the dialog but does not destroy it, so dialog () still finds it on the next line.
  tool_->control_func (tool_, HALT, &display_);
  EXPECT_FALSE (gtk_widget_get_visible (dialog ()));

  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (options ()->use_dyntext_w), TRUE);
  vesk_test::LogCapture log;
  // The plug-in's procedure cannot be found in this program, so the press ends in the logged
  // failure and the dialog stays hidden.
  press (1, 1);
  EXPECT_TRUE (log.contains ("text_call_quillbar: quillbar procedure lookup failed"));
  EXPECT_FALSE (gtk_widget_get_visible (dialog ()));
  options ()->tool_options.reset_func ();
}

TEST_F (TextToolTest, FloatUnderPointerIsMovedNotTyped)
{
  options ()->tool_options.reset_func ();
  VeskLayer *text = text_render (img_, D (background_), 0, 0, "fixed", "MMMM", 0, FALSE);
  ASSERT_NE (text, nullptr);
  int cx = -1, cy = -1;
  // Looks for the first inked pixel, since a point in the float's box may be transparent; the
  // condition on cx ends both loops.
  for (int y = 0; y < D (text)->height && cx < 0; y++)
    for (int x = 0; x < D (text)->width && cx < 0; x++)
      if (image_test::byte_at (D (text), x, y, 3))
        cx = x, cy = y;
  ASSERT_EQ (vesk_image_pick_correlate_layer (img_, cx, cy), text);

  GdkEventMotion motion {};
  motion.x = cx;
  motion.y = cy;
  tool_->cursor_update_func (tool_, &motion, &display_);
  EXPECT_EQ (display_.current_cursor, 52);
  motion.x = 60;
  motion.y = 60;
  tool_->cursor_update_func (tool_, &motion, &display_);
  EXPECT_EQ (display_.current_cursor, 152);

  // A dialog left open by an earlier test would spoil the check after the press.
  if (dialog ())
    gtk_widget_hide (dialog ());
  press (cx, cy);
  EXPECT_TRUE (dialog () == nullptr || !gtk_widget_get_visible (dialog ()));
}

} // namespace

namespace {

void collect_entries (GtkWidget *widget, gpointer data)
{
  auto *entries = static_cast<std::vector<GtkWidget *> *> (data);
  // An entry ends the descent, while other containers are searched in depth. The data pointer is
  // handed on unchanged, so all levels fill the same vector.
  if (GTK_IS_ENTRY (widget))
    entries->push_back (widget);
  else if (GTK_IS_CONTAINER (widget))
    gtk_container_foreach (GTK_CONTAINER (widget), collect_entries, data);
}

// The dialog's OK renders its preview text at the click: antialiased on an
// RGB image, never on an indexed one.
TEST_F (TextToolTest, DialogOkRendersAtTheClick)
{
  options ()->tool_options.reset_func ();
  // The measured box is 13 pixels high. Antialiasing makes it 13 / 3 = 4, and the indexed image
  // keeps all 13 although the option is on for both.
  struct Case { int base_type; int drawable_type; int expected_height; };
  for (Case c : { Case { RGB, RGB_IMAGE, 13 / 3 }, Case { INDEXED, INDEXED_IMAGE, 13 } })
    {
      VeskImage *img = image (64, 64, c.base_type);
      VeskLayer *base = add_layer (img, 64, 64, c.drawable_type, "Background");
      display_.image = img;
      press (7, 9);
      ASSERT_NE (dialog (), nullptr);
      std::vector<GtkWidget *> entries;
      collect_entries (dialog (), &entries);
      // There must be exactly two, because the code below takes the one that is not the font name
      // to be the text.
      ASSERT_EQ (entries.size (), 2u);
      // The font name entry is the one limited to a name's length.
      bool first_is_font = gtk_entry_get_max_length (GTK_ENTRY (entries[0])) > 0;
      gtk_entry_set_text (GTK_ENTRY (entries[first_is_font ? 0 : 1]), "fixed");
      gtk_entry_set_text (GTK_ENTRY (entries[first_is_font ? 1 : 0]), "Hi");
      // Turns cropping off, so the height checked below is that of the font's line and not of the
      // letters' ink.
      options ()->border = -1;
      // The response signal runs its handlers before the call returns, so the results can be
      // checked at once.
      gtk_dialog_response (GTK_DIALOG (dialog ()), GTK_RESPONSE_OK);
      EXPECT_FALSE (gtk_widget_get_visible (dialog ()));
      VeskLayer *text = vesk_image_floating_sel (img);
      ASSERT_NE (text, nullptr) << c.base_type;
      EXPECT_NE (text, base);
      EXPECT_EQ (D (text)->offset_x, 7);
      EXPECT_EQ (D (text)->offset_y, 9);
      EXPECT_EQ (D (text)->height, c.expected_height) << c.base_type;
    }
  options ()->tool_options.reset_func ();
  display_.image = img_;
}

} // namespace
