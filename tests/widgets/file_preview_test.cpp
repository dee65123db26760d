// The open dialog's thumbnail preview: the picture and the information line
// for a thumbnail, an outdated one, a given picture under each
// "thumbnail-mode", no picture at all, and the generate button's failures.

#include "app/file_preview.h"
#include "widget_test_support.h"

#include "config/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

using widget_test::translated;

namespace {

// Gives the preview an image path, with or without a thumbnail under .xvpics or RGB data, and
// reads back the information label and whether a picture shows. The helpers use the preview
// returned by file_preview_get, so the fixture first builds the area inside a shown window. Each
// test has its own temporary directory, and the global thumbnail_mode is put back afterwards.
std::string info_text ()
{
  return gtk_label_get_text (GTK_LABEL (file_preview_get ()->info_label));
}

// The generate label takes the picture's place when there is none, so both flags are needed. They
// are the widgets' own flags and do not tell whether the window is on the screen yet.
bool picture_shown ()
{
  return gtk_widget_get_visible (file_preview_get ()->preview)
         && !gtk_widget_get_visible (file_preview_get ()->generate_label);
}

class FilePreviewArea : public ::testing::Test
{
protected:
  void SetUp () override
  {
    saved_mode_ = thumbnail_mode;
    gtk_container_add (GTK_CONTAINER (window_.widget ()), file_preview_area_new ());
    window_.show_and_wait ();
    std::filesystem::create_directories (dir_.file (".xvpics"));
    // The content is plain text, not a real PNG: thumbnails and given pictures do not need it
    // decoded, and generating from it has to fail.
    image_ = dir_.write ("a.png", "image");
  }

  void TearDown () override { thumbnail_mode = saved_mode_; }

  // A 2 × 1 thumbnail of red and blue, written after the image file.
  void write_thumbnail (const std::string &comment = "#IMGINFO:8x4 RGB (5 bytes)\n")
  {
    // One byte holds a pixel as 3 bits red, 3 green and 2 blue: 0xe0 is 111 000 00, full red, and
    // 0x03 is 000 000 11, full blue. The size line "2 1 255" puts them side by side.
    dir_.write (".xvpics/a.png", "P7 332\n" + comment + "2 1 255\n\xe0\x03");
  }

  widget_test::Toplevel window_;
  vesk_test::TempDir dir_;
  std::string image_;
  int saved_mode_ = 1;
};

TEST_F (FilePreviewArea, StartsWithoutSelectionAndShowsAThumbnailWithItsInformation)
{
  file_preview_reset ();
  const FilePreview *preview = file_preview_get ();
  EXPECT_EQ (std::string (gtk_frame_get_label (GTK_FRAME (preview->frame))),
             translated ("Preview"));
  EXPECT_EQ (info_text (), translated ("No selection."));
  // The frame stays insensitive until a file is chosen.
  EXPECT_FALSE (gtk_widget_is_sensitive (preview->frame));
  EXPECT_FALSE (picture_shown ());

  write_thumbnail ();
  file_preview_update (image_.c_str (), nullptr, 0, 0);
  EXPECT_STREQ (gtk_frame_get_label (GTK_FRAME (preview->frame)), "a.png");
  EXPECT_STREQ (preview->filename, image_.c_str ());
  EXPECT_EQ (info_text (), "8x4 RGB (5 bytes)");
  ASSERT_TRUE (picture_shown ());

  widget_test::process_events ();
  GtkWidget *picture = preview->preview;
  // Pixels can be read only after the picture is mapped, which may take more than one round of
  // events.
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (picture); }));
  // GtkPreview centres what it shows in its allocation.
  const int x = picture->allocation.x + (picture->allocation.width - 2) / 2;
  // A height of 97 leaves 96 rows around the one-row picture, so it lies 48 below the top of the
  // allocation.
  const int y = picture->allocation.y + (picture->allocation.height - 1) / 2;
  EXPECT_EQ (widget_test::window_pixel (window_.widget (), x, y), 0xff0000u);
  EXPECT_EQ (widget_test::window_pixel (window_.widget (), x + 1, y), 0x0000ffu);

  // This comment has no #IMGINFO: line, so the picture is still valid but there is nothing to say
  // about it.
  write_thumbnail ("#END_OF_COMMENTS\n");
  file_preview_update (image_.c_str (), nullptr, 0, 0);
  EXPECT_EQ (info_text (), translated ("(no information)"));
}

TEST_F (FilePreviewArea, AThumbnailOlderThanItsImageMayBeOutOfDate)
{
  write_thumbnail ();
  // Access and modification time both become second 1000 of the epoch, long before the image was
  // written. An outdated thumbnail is still shown, only with a warning.
  const timespec old_times[2] = { { 1000, 0 }, { 1000, 0 } };
  ASSERT_EQ (utimensat (AT_FDCWD, dir_.file (".xvpics/a.png").c_str (), old_times, 0), 0);
  file_preview_update (image_.c_str (), nullptr, 0, 0);
  EXPECT_EQ (info_text (), translated ("(this thumbnail may be out of date)"));
  EXPECT_TRUE (picture_shown ());
}

TEST_F (FilePreviewArea, AGivenPictureWithoutThumbnailSaysWhyNoneWasWritten)
{
  // Two pixels in one row at three bytes each, matching the 2 and 1 passed below.
  const guchar rgb[6] = { 1, 2, 3, 4, 5, 6 };
  const struct
  {
    int mode;
    const char *info;
  } cases[] = {
    { 0, "(thumbnail saving is disabled)" },
    { 1, "(could not write thumbnail file)" },
    { 2, "(thumbnail file not written)" },
  };
  // No thumbnail is written in this test, so the given pixels are the picture in every mode and
  // only the information line changes.
  for (const auto &c : cases)
    {
      thumbnail_mode = c.mode;
      file_preview_update (image_.c_str (), rgb, 2, 1);
      EXPECT_EQ (info_text (), translated (c.info)) << c.mode;
      EXPECT_TRUE (picture_shown ()) << c.mode;
    }

  // With neither a thumbnail nor pixels the picture from the loop above must disappear.
  file_preview_update (dir_.file ("other.png").c_str (), nullptr, 0, 0);
  EXPECT_EQ (info_text (), translated ("no preview available"));
  EXPECT_FALSE (picture_shown ());
}

TEST_F (FilePreviewArea, SelectingAFileShowsItsThumbnail)
{
  write_thumbnail ();
  file_preview_reset ();
  GtkWidget *selection = gtk_file_selection_new ("Load Image");
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (selection), image_.c_str ());
  // The callback takes the file name from the dialog passed as its data. The test makes no update
  // call itself, so the information shown can come only from here.
  file_open_select_row_callback (nullptr, selection);
  EXPECT_TRUE (gtk_widget_is_sensitive (file_preview_get ()->frame));
  EXPECT_EQ (info_text (), "8x4 RGB (5 bytes)");
  gtk_widget_destroy (selection);
}

TEST_F (FilePreviewArea, GeneratingNeedsAFileThatLoads)
{
  {
    vesk_test::LogCapture log;
    // No file has been given to the preview in this test yet, so there is no name to load.
    file_preview_generate_callback (nullptr, nullptr);
    EXPECT_TRUE (log.contains ("Tried to generate thumbnail for NULL filename."));
  }

  // No load handler takes the file.
  file_preview_update (image_.c_str (), nullptr, 0, 0);
  gtk_button_clicked (GTK_BUTTON (file_preview_get ()->button));
  EXPECT_EQ (info_text (), translated ("(could not make preview)"));
  // A failed attempt leaves the area usable and no thumbnail file behind.
  EXPECT_TRUE (gtk_widget_is_sensitive (file_preview_get ()->frame));
  EXPECT_FALSE (std::filesystem::exists (dir_.file (".xvpics/a.png")));
}

} // namespace
