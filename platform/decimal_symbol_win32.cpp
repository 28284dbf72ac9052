#include <windows.h>

#include "platform/decimal_symbol.h"
#include "platform/wide_text_win32.h"

namespace quorvel {

namespace {

// The decimal symbol of a locale by its name ("de-DE"), or of the user's regional settings for
// LOCALE_NAME_USER_DEFAULT; "." when it cannot be read.
std::string SymbolOf(const wchar_t* locale_name) {
  wchar_t symbol[8] = {};
  const int size = ::GetLocaleInfoEx(locale_name, LOCALE_SDECIMAL, symbol, 8);
  if (size <= 1) return ".";
  return WideToUtf8(std::wstring(symbol, static_cast<std::size_t>(size - 1)));
}

}  // namespace

// The program's text goes to the console as UTF-8 (the console is set to that code page when the program
// starts), so text beyond ASCII shows as itself.
bool CharacterSetIsUtf8() {
  return ::GetConsoleOutputCP() == CP_UTF8 || ::GetConsoleWindow() == nullptr;
}

std::string DecimalSymbolOfLocale(const std::string& locale_name) {
  const std::wstring name = Utf8ToWide(locale_name);
  if (::LocaleNameToLCID(name.c_str(), LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return ".";
  return SymbolOf(name.c_str());
}

// The user's regional settings, as they are at this moment.
void ReadDecimalSymbol() {
  SetDecimalSymbol(SymbolOf(LOCALE_NAME_USER_DEFAULT));
}

}  // namespace quorvel
