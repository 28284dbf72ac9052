#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/decimal_symbol.h"

namespace quorvel {

namespace {

// The locale a category follows, by the precedence of the C library.
std::string LocaleNameOf(const char* category_variable) {
  for (const char* variable : {"LC_ALL", category_variable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

bool CharacterSetIsUtf8() {
  const locale_t locale =
      ::newlocale(LC_CTYPE_MASK, LocaleNameOf("LC_CTYPE").c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && std::string(codeset) == "UTF-8";
  ::freelocale(locale);
  return utf8;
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
  SetDecimalSymbol(DecimalSymbolOfLocale(LocaleNameOf("LC_NUMERIC")));
}

}  // namespace quorvel
