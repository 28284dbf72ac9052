#include "platform/decimal_symbol.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace quorvel {

namespace {

std::string& Symbol() {
  static std::string symbol = ".";
  return symbol;
}

// The locale the numeric category follows, by the precedence of the C library.
std::string NumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

const std::string& DecimalSymbol() {
  return Symbol();
}

void SetDecimalSymbol(const std::string& symbol) {
  Symbol() = symbol.empty() ? "." : symbol;
}

std::string DecimalSymbolOfLocale(const std::string& locale_name) {
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, locale_name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
  std::string symbol = radix != nullptr && *radix != '\0' ? radix : ".";
  ::freelocale(locale);
  return symbol;
}

void ReadDecimalSymbol() {
  SetDecimalSymbol(DecimalSymbolOfLocale(NumericLocaleName()));
}

}  // namespace quorvel
