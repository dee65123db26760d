#pragma once

// Helpers of the resource-file tests: parsing texts and capturing what the
// parser prints.

#include "config/veskrc.h"
#include "support/test_support.h"

#include <glib.h>

#include <string>
#include <vector>

namespace rc_test {

using vesk_test::PrintCapture;

struct ParseResult
{
  bool ok;
  std::string output;   // what the parser printed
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
