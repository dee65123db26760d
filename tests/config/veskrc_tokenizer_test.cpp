// The tokenizer: token kinds and values, line and column counting, buffer
// loads and the token-length bound.

#include "config/settings.h"
#include "config/veskrc.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

using rc_test::error_report;
using rc_test::mask_path;
using rc_test::parse_text;
using rc_test::tokenize;

TEST (VeskrcTokenizer, TokenKindsAndValues)
{
  auto tokens = tokenize ("(sym 12 -4.5 \"str\" 1.2.3 - -x 12ab 1e5 a#b)");
  std::vector<std::pair<RcToken, std::string>> got;
  for (auto &t : tokens)
    got.push_back ({ t.kind, t.text });
  std::vector<std::pair<RcToken, std::string>> want = {
    { TOKEN_LEFT_PAREN, "" }, { TOKEN_SYMBOL, "sym" }, { TOKEN_NUMBER, "12" },
    { TOKEN_NUMBER, "-4.5" }, { TOKEN_STRING, "str" }, { TOKEN_NUMBER, "1.2.3" },
    { TOKEN_NUMBER, "-" }, { TOKEN_SYMBOL, "-x" }, { TOKEN_SYMBOL, "12ab" },
    { TOKEN_SYMBOL, "1e5" }, { TOKEN_SYMBOL, "a#b" }, { TOKEN_RIGHT_PAREN, "" },
    { TOKEN_EOF, "" },
  };
  EXPECT_EQ (got, want);
}

TEST (VeskrcTokenizer, NumberConversions)
{
  struct Case { const char *text; double num; int integer; };
  for (Case c : { Case{ "1.2.3 ", 1.2, 1 }, Case{ "- ", 0.0, 0 }, Case{ "-7.9 ", -7.9, -7 },
                  Case{ "5. ", 5.0, 5 }, Case{ "0.25 ", 0.25, 0 },
                  Case{ "99999999999 ", 99999999999.0, 2147483647 },
                  Case{ "-99999999999 ", -99999999999.0, -2147483647 - 1 } })
    {
      auto tokens = tokenize (c.text);
      ASSERT_EQ (tokens[0].kind, TOKEN_NUMBER) << c.text;
      EXPECT_DOUBLE_EQ (token_num, c.num) << c.text;
      EXPECT_EQ (token_int, c.integer) << c.text;
    }
}

TEST (VeskrcTokenizer, StringEscapesAndLength)
{
  // a \" b \\ c \n d  ->  a " b \ c LF d
  auto tokens = tokenize ("\"a\\\"b\\\\c\\nd\"");
  ASSERT_EQ (tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ (tokens[0].text, "a\"b\\c\nd");
  EXPECT_EQ (token_int, 7);

  tokens = tokenize ("\"\\r\\z\\0\\q\nx\"");
  ASSERT_EQ (tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ (tokens[0].text, std::string ("\r\x1a\0q\nx", 6));
  EXPECT_EQ (token_int, 6);

  tokens = tokenize ("\"\"");
  ASSERT_EQ (tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ (token_int, 0);
}

TEST (VeskrcTokenizer, TokenRunningToTheEndIsDropped)
{
  for (const char *text : { "abc", "123", "\"open string", "# comment" })
    {
      auto tokens = tokenize (text);
      ASSERT_EQ (tokens.size (), 1u) << text;
      EXPECT_EQ (tokens[0].kind, TOKEN_EOF) << text;
    }
}

TEST (VeskrcTokenizer, CommentsEndAtLineFeedOnly)
{
  auto tokens = tokenize ("# one\r(not a token\n(x");
  ASSERT_EQ (tokens[0].kind, TOKEN_LEFT_PAREN);
  EXPECT_EQ (tokens[1].kind, TOKEN_EOF);   // "x" runs to the end
  tokens = tokenize ("# crlf\r\n)");
  EXPECT_EQ (tokens[0].kind, TOKEN_RIGHT_PAREN);
  tokens = tokenize ("\"a#b\"");
  EXPECT_EQ (tokens[0].text, "a#b");
}

// The counters lag one character and count a delimiter that ends a symbol
// or number twice; CR and LF each end a line.
TEST (VeskrcTokenizer, LineAndColumnCounting)
{
  struct Case { const char *text; int line, column; };
  for (Case c : {
         Case{ "(", 1, 1 },          // the "(" is pending
         Case{ "ab ", 1, 3 },        // the blank ends the symbol, counted later
         Case{ "ab\n", 1, 3 },
         Case{ "\"a\nb\"", 2, 2 },   // a line end inside a string counts once
         Case{ "\n\n(", 3, 1 },
         Case{ "\r\n(", 3, 1 },
       })
    {
      auto tokens = tokenize (c.text);
      EXPECT_EQ (tokens[0].line, c.line) << c.text;
      EXPECT_EQ (tokens[0].column, c.column) << c.text;
    }

  // The symbol's LF is examined again by the next token: line 3, not 2.
  auto tokens = tokenize ("(a\n5)");
  ASSERT_EQ (tokens[2].kind, TOKEN_NUMBER);
  EXPECT_EQ (tokens[2].line, 3);
  EXPECT_EQ (tokens[2].column, 2);
}

TEST (VeskrcTokenizer, FirstErrorIsReportedWithLineColumnAndToken)
{
  struct Case { const char *text; int line, column; const char *token; };
  for (Case c : {
         Case{ "(a\n5)\n", 3, 2, "5" },             // unknown keyword a wants a string
         Case{ "(a\r\n5)\n", 4, 2, "5" },           // CR and LF are two line ends
         Case{ "(undo-levels 5", 1, 16, "5" },      // the end where ")" belongs
         Case{ "(123)", 1, 5, "123" },
         Case{ "(Undo-Levels 5)", 1, 16, "5" },     // keywords are case-sensitive
       })
    {
      auto r = parse_text (c.text);
      EXPECT_FALSE (r.ok) << c.text;
      EXPECT_EQ (mask_path (r.output), error_report (c.line, c.column, c.token)) << c.text;
    }
}

TEST (VeskrcTokenizer, EmptyAndCommentOnlyFilesParse)
{
  levels_of_undo = 2;
  for (const char *text : { "", "   \n\t\r\n", "# nothing here\n# (undo-levels 9)\n" })
    {
      auto r = parse_text (text);
      EXPECT_TRUE (r.ok);
      EXPECT_EQ (r.output, "");
    }
  EXPECT_EQ (levels_of_undo, 2);

  auto r = parse_text ("()");
  EXPECT_FALSE (r.ok);
}

TEST (VeskrcTokenizer, NulByteEndsTheCurrentLoad)
{
  levels_of_undo = 2;
  std::string text ("(undo-levels 3)\0(undo-levels 9) garbage (((", 44);
  EXPECT_TRUE (parse_text (text).ok);
  EXPECT_EQ (levels_of_undo, 3);
}

// Loads are 2047 bytes: a statement straddling a load boundary reads as
// any other, and the counters run on across loads.
TEST (VeskrcTokenizer, StatementsAcrossLoadBoundaries)
{
  for (int pad = 2030; pad <= 2050; pad++)
    {
      std::string text = "#" + std::string (size_t (pad), 'x') + "\n(undo-levels 7)\n(a \"b\"\n";
      levels_of_undo = 2;
      auto r = parse_text (text);
      EXPECT_FALSE (r.ok);
      EXPECT_EQ (levels_of_undo, 7) << pad;
      // The third statement lacks its ")": the end of the file, line 4.
      EXPECT_EQ (mask_path (r.output), error_report (4, 1, "b")) << pad;
    }
}

TEST (VeskrcTokenizer, NulAtTheStartOfALoadIsAnOrdinaryByte)
{
  // The first byte of the second load is a NUL: it starts a symbol, so the
  // statement "(undo-levels 4)" is read as the keyword "\0undo-levels".
  std::string text = "#" + std::string (2045, 'x') + "\n";
  ASSERT_EQ (text.size (), 2047u);
  text += std::string ("\0(undo-levels 4)", 16);
  auto tokens = tokenize (text);
  ASSERT_GE (tokens.size (), 2u);
  EXPECT_EQ (tokens[0].kind, TOKEN_SYMBOL);
  EXPECT_EQ (tokens[1].kind, TOKEN_LEFT_PAREN);
}

TEST (VeskrcTokenizer, TokensLongerThanTheBufferFail)
{
  std::string fits (2047, 's');
  auto tokens = tokenize ("\"" + fits + "\" " + fits + " ");
  EXPECT_EQ (tokens[0].kind, TOKEN_STRING);
  EXPECT_EQ (tokens[0].text.size (), 2047u);
  EXPECT_EQ (tokens[1].kind, TOKEN_SYMBOL);
  EXPECT_EQ (tokens[1].text.size (), 2047u);

  std::string too_long (2048, 's');
  for (std::string value : { "\"" + too_long + "\"", too_long, "1" + std::string (2047, '0') })
    {
      auto r = parse_text ("(default-brush " + value + ")\n");
      EXPECT_FALSE (r.ok);
      EXPECT_NE (r.output.find ("  unexpected token: " + value.substr (value[0] == '"', 2047) + "\n"),
                 std::string::npos);
    }
}
