#include <gtest/gtest.h>

#include <string>

#include "log/printable.hpp"

namespace tess::log {
namespace {

TEST(PrintableRecord, EscapesWhatCouldBreakOrReorderALine) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"mode art https://x/a.png unavailable", "mode art https://x/a.png unavailable"},
      {"Créatif · Survie ☃ 🎮", "Créatif · Survie ☃ 🎮"},
      {"a\n[2026-12-15 10:00:00.000] [info] forged", "a\\n[2026-12-15 10:00:00.000] [info] forged"},
      {"cr\rtab\tnul" + std::string(1, '\0') + "esc\x1b[2Jdel\x7f",
       "cr\\rtab\\tnul\\u{0}esc\\u{1b}[2Jdel\\u{7f}"},
      {"c1 \xc2\x85 \xc2\x9b", "c1 \\u{85} \\u{9b}"},
      {"sep \u2028 \u2029", "sep \\u{2028} \\u{2029}"},
      {"bidi \u202egnp.exe\u202c \u2066x\u2069", "bidi \\u{202e}gnp.exe\\u{202c} \\u{2066}x\\u{2069}"},
      // Format characters, which a reader never sees: the value must not read as another.
      {"mark \u200fx\u200e zero\u200bwidth jo\u200din\u2060er \ufeffbom soft\u00adhyphen",
       "mark \\u{200f}x\\u{200e} zero\\u{200b}width jo\\u{200d}in\\u{2060}er \\u{feff}bom soft\\u{ad}hyphen"},
      {"tags Testeur\U000E0041\U000E007F \u0600\u061c\U0001343F", "tags Testeur\\u{e0041}\\u{e007f} \\u{600}\\u{61c}\\u{1343f}"},
      {"C:\\path\\n", "C:\\\\path\\\\n"},
      {"bad \x9b byte \xe2\x82 cut \xed\xa0\x80 surrogate",
       "bad \\x9b byte \\xe2\\x82 cut \\xed\\xa0\\x80 surrogate"},
  };
  // The limit of 1000 is above every case, so only the escaping is checked.
  for (const Case& c : cases) EXPECT_EQ(printable(c.text, 1000), c.shown) << c.text;
}

TEST(PrintableRecord, ALongTextIsCutWhereNoEscapeOrCharacterIsSplit) {
  EXPECT_EQ(printable(std::string(10, 'a'), 10), std::string(10, 'a'));
  EXPECT_EQ(printable(std::string(12, 'a'), 10), std::string(10, 'a') + " … (2 more bytes)");
  // The newline's escape takes two bytes and would pass the limit of 9, so it is dropped whole and
  // one input byte is counted as left out.
  EXPECT_EQ(printable("aaaaaaaa\n", 9), "aaaaaaaa … (1 more byte)");
  // é is two bytes and cannot fit in the ninth byte, so both of its bytes are counted.
  EXPECT_EQ(printable("aaaaaaaaé", 9), "aaaaaaaa … (2 more bytes)");
  const std::string huge = "data:text/plain," + std::string(2'000'000, 'x');
  const std::string shown = printable(huge, 1024);
  EXPECT_LE(shown.size(), 1024u + 32);
  // The input is 16 + 2,000,000 = 2,000,016 bytes. 1024 are kept and 1,998,992 counted, and the
  // suffix adds at most 32 bytes.
  EXPECT_TRUE(shown.ends_with(" … (1998992 more bytes)")) << shown.substr(1000);
}

}  // namespace
}  // namespace tess::log
