#pragma once

// Helpers of the resource-file tests: parsing texts and capturing what the
// parser prints.

#include "config/settings.h"
#include "config/veskrc.h"
#include "config/veskrc_keywords.h"
#include "support/test_support.h"

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace rc_test {

using vesk_test::PrintCapture;

struct ParseResult
{
  bool ok;
  std::string output;   // what the parser printed
};

// Every setting of the keyword table, kept while the object lives and put
// back when it goes, so a test that reads files leaves the settings as it
// found them.
class KeptSettings
{
public:
  KeptSettings ()
  {
    for (int i = 0; i < N_VESKRC_KEYWORDS; i++)
      for (void *p : { veskrc_keywords[i].val1p, veskrc_keywords[i].val2p })
        if (p)
          keep (veskrc_keywords[i].type, p);
    for (int &shades : color_cube_shades)
      ints_.emplace_back (&shades, shades);
    for (int *fixed : { &preview_size, &nav_preview_size })
      ints_.emplace_back (fixed, *fixed);
  }
  ~KeptSettings ()
  {
    for (auto &[setting, value] : ints_)
      *setting = value;
    for (auto &[setting, value] : doubles_)
      *setting = value;
    for (auto &[setting, value] : strings_)
      {
        g_free (*setting);
        *setting = value;
      }
  }
  KeptSettings (const KeptSettings &) = delete;
  KeptSettings &operator= (const KeptSettings &) = delete;

private:
  void keep (RcValueType type, void *p)
  {
    switch (type)
      {
      case RC_STRING:
      case RC_PATH:
        {
          char **setting = static_cast<char **> (p);
          strings_.emplace_back (setting, g_strdup (*setting));
          break;
        }
      case RC_DOUBLE:
        doubles_.emplace_back (static_cast<double *> (p), *static_cast<double *> (p));
        break;
      case RC_INT:
      case RC_BOOLEAN:
      case RC_POSITION:
      case RC_MEMSIZE:
      case RC_IMAGE_TYPE:
      case RC_INTERPOLATION:
      case RC_UNIT:
        ints_.emplace_back (static_cast<int *> (p), *static_cast<int *> (p));
        break;
      default:
        break;
      }
  }
  std::vector<std::pair<int *, int>> ints_;
  std::vector<std::pair<double *, double>> doubles_;
  std::vector<std::pair<char **, char *>> strings_;
};

// Writes the bytes to a file and parses it with parse_veskrc_file.
inline ParseResult parse_text (const std::string &bytes)
{
  vesk_test::TempDir dir;
  std::string path = dir.write ("rc", bytes);
  PrintCapture capture;
  bool ok = parse_veskrc_file (path.c_str ());
  return { ok, capture.text () };
}

// The error report for the file parse_text writes, with the path masked.
inline std::string error_report (int line, int column, const std::string &token)
{
  return "error parsing: \"<rc>\"\n  at line " + std::to_string (line) + " column "
         + std::to_string (column) + "\n  unexpected token: " + token + "\n";
}

inline std::string mask_path (std::string text)
{
  size_t open = text.find ('"');
  size_t close = text.find ('"', open + 1);
  if (open != std::string::npos && close != std::string::npos)
    text.replace (open + 1, close - open - 1, "<rc>");
  return text;
}

struct Token
{
  RcToken kind;
  std::string text;   // token_sym after symbols, numbers, strings, too-long tokens
  int line, column;   // counters after the token was scanned
};

// Every token of the bytes, up to the end of the file.
inline std::vector<Token> tokenize (const std::string &bytes)
{
  std::vector<Token> tokens;
  FILE *fp = fmemopen (const_cast<char *> (bytes.data ()), bytes.size (), "r");
  if (bytes.empty ())
    fp = fopen ("/dev/null", "r");
  veskrc_reset_parse_state (fp);
  for (;;)
    {
      RcToken kind = get_token (&parse_info);
      std::string text;
      if (kind == TOKEN_SYMBOL || kind == TOKEN_NUMBER || kind == TOKEN_TOO_LONG)
        text = token_sym;
      else if (kind == TOKEN_STRING)
        text.assign (token_str, size_t (token_int));
      tokens.push_back ({ kind, text, parse_info.linenum, parse_info.charnum });
      if (kind == TOKEN_EOF || tokens.size () > 100000)
        break;
    }
  fclose (fp);
  parse_info.fp = nullptr;
  return tokens;
}

} // namespace rc_test
