// The decimal symbol of the user's regional settings, which every number shown or written uses. It is read
// from the environment when the program starts (and again when the window hears of a change), never set by
// the system itself.
#pragma once

#include <string>

namespace quorvel {

// The current decimal symbol; "." until it has been read.
const std::string& DecimalSymbol();

// Reads the numeric category of the user's locale (LC_ALL, then LC_NUMERIC, then LANG) into the process-wide
// decimal symbol: "." when none is set, the locale is unknown here, or it gives no symbol.
void ReadDecimalSymbol();

// The symbol of a named locale, or "." when it cannot be read. Exposed for the window and for tests.
std::string DecimalSymbolOfLocale(const std::string& locale_name);

// Whether the character set of the user's locale (LC_ALL, then LC_CTYPE, then LANG) is UTF-8, so that text
// beyond ASCII ("\u00d7") shows as itself; false when none is set or the locale is unknown here.
bool CharacterSetIsUtf8();
// Replaces the process-wide symbol; for the window's locale-change event and for tests.
void SetDecimalSymbol(const std::string& symbol);

}  // namespace quorvel
