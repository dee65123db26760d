#pragma once

// Generated brushes: an elliptical spot computed from radius, hardness,
// angle and aspect ratio.  They are the brushes the user can make and
// change, and the only ones written back: as ".vbr" text files, into the
// personal brush folder (the first folder of "brush-vbr-path").
//
// ".vbr" file, one value per line (numbers in the C locale):
//   VESK-VBR
//   1.0                         (any version below 2.0 is read)
//   name                        (at most 255 bytes)
//   spacing, radius, hardness, aspect ratio, angle

#include "resources/veskbrush.h"

#include <string>

struct VeskBrushGenerated
{
  VeskBrush brush;
  float radius;           // pixels, 0..32767
  float hardness;         // 0 soft .. 1 hard edge
  float angle;            // degrees, 0..180
  float aspect_ratio;     // long to short axis, 1..1000
  int freeze_count;       // while above 0, changes do not regenerate the mask
  char *saved_text;       // owned; the file text as last read or written, or NULL
};

struct VeskBrushGeneratedClass
{
  VeskBrushClass parent_class;
};

#define VESK_TYPE_BRUSH_GENERATED (vesk_brush_generated_get_type ())
#define VESK_BRUSH_GENERATED(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_BRUSH_GENERATED, VeskBrushGenerated))
#define VESK_IS_BRUSH_GENERATED(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_BRUSH_GENERATED))

GType vesk_brush_generated_get_type ();

// A new (floating) brush "Untitled" of spacing 20 with the values as given
// (not brought into range) and its mask.
VeskBrush *vesk_brush_generated_new (float radius, float hardness, float angle,
                                     float aspect_ratio);

// Each brings the value into range, stores it and regenerates the mask
// when it changed (unless frozen), and answers the stored value; -1.0 for
// a brush that is not a generated one.
float vesk_brush_generated_set_radius (VeskBrushGenerated *brush, float radius);
float vesk_brush_generated_set_hardness (VeskBrushGenerated *brush, float hardness);
float vesk_brush_generated_set_angle (VeskBrushGenerated *brush, float angle);
float vesk_brush_generated_set_aspect_ratio (VeskBrushGenerated *brush, float ratio);
float vesk_brush_generated_get_radius (const VeskBrushGenerated *brush);
float vesk_brush_generated_get_hardness (const VeskBrushGenerated *brush);
float vesk_brush_generated_get_angle (const VeskBrushGenerated *brush);
float vesk_brush_generated_get_aspect_ratio (const VeskBrushGenerated *brush);

void vesk_brush_generated_freeze (VeskBrushGenerated *brush);
// Regenerates the mask once the count is back at 0.
void vesk_brush_generated_thaw (VeskBrushGenerated *brush);
// Computes the mask and emits "dirty"; nothing while frozen.
void vesk_brush_generated_generate (VeskBrushGenerated *brush);

// The ".vbr" reader: a new (floating) brush, or NULL.  A wrong first line
// or a version of 2.0 or more logs the assertion message; so do numbers
// that are missing or not finite, and a radius whose mask would be larger
// than a brush file may claim.
VeskBrush *vesk_brush_generated_load (const char *filename);
// Writes the brush as a ".vbr" file: its own file is replaced through a
// temporary file, any other file is only ever created, never replaced.
// The written file becomes the brush's file.  On failure the warning
// "Unable to save file %s" and FALSE.
gboolean vesk_brush_generated_save (VeskBrushGenerated *brush, const char *filename);
// The text vesk_brush_generated_save writes.
std::string vesk_brush_generated_file_text (VeskBrushGenerated *brush);
// The file to write the brush to when it leaves the list, or "" for none:
// its own ".vbr" file when that lies in the personal brush folder; for a
// brush without a file, or one read from another folder that has changed
// since, a file there that does not exist yet, named after the brush
// ("%s/%s.vbr", then "%s/%s_%d.vbr" counting from 0).
std::string vesk_brush_generated_save_file_name (VeskBrushGenerated *brush);
