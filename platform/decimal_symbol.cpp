#include "platform/decimal_symbol.h"

namespace quorvel {

namespace {

std::string& Symbol() {
  static std::string symbol = ".";
  return symbol;
}

}  // namespace

const std::string& DecimalSymbol() {
  return Symbol();
}

void SetDecimalSymbol(const std::string& symbol) {
  Symbol() = symbol.empty() ? "." : symbol;
}

}  // namespace quorvel
