// Quoting of desktop entry values: a folder name stays one argument, whatever it holds.
#include <gtest/gtest.h>

#include "platform/DesktopEntry.h"

using setupplatform::DesktopExecArgument;
using setupplatform::DesktopStringValue;

namespace {

// Each raw string goes through DesktopExecArgument and DesktopStringValue, and both results are
// compared with the expected text of its row.
struct QuoteCase {
    const char* raw;
    const char* exec;    // after Exec quoting
    const char* value;   // after string-value escaping
};
// Failure output shows the Exec form of the case rather than raw bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.exec; }

class DesktopQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(DesktopQuoting, QuotesEveryReservedCharacter)
{
    EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(GetParam().raw)).toStdString(), GetParam().exec);
    EXPECT_EQ(DesktopStringValue(QString::fromUtf8(GetParam().raw)).toStdString(), GetParam().value);
}

// The Exec form wraps the text in double quotes, backslash-escapes ", $, ` and \, and doubles %,
// so "100%u" becomes "100%%u". The string-value form leaves quotes and % alone but doubles
// backslashes and writes newline, tab and a leading blank as \n, \t and \s.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopQuoting,
    ::testing::Values(QuoteCase{"/opt/QuendFtp/QuendFtp", "\"/opt/QuendFtp/QuendFtp\"", "/opt/QuendFtp/QuendFtp"},
                      QuoteCase{"a b", "\"a b\"", "a b"},
                      QuoteCase{"\"$`\\", "\"\\\"\\$\\`\\\\\"", "\"$`\\\\"},
                      QuoteCase{"100%u", "\"100%%u\"", "100%u"},
                      QuoteCase{"x\ny\tz", "\"x\ny\tz\"", "x\\ny\\tz"},
                      QuoteCase{" lead", "\" lead\"", "\\slead"},
                      QuoteCase{"", "\"\"", ""}));

}  // namespace
