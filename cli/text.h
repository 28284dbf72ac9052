// How quorvel-cli writes text for other programs to read: JSON strings, CSV fields, numbers that read back
// exactly.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel {

// The length of the well-formed UTF-8 sequence at `p` (at most `n` bytes): 1 to 4, or 0 when the bytes are
// not one (a stray continuation byte, an overlong form, a surrogate, a sequence cut short).
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n);

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD: a name of a file that is
// not UTF-8 (a Latin-1 name on Linux, say) reads the same in every text Quorvel writes for other programs.
std::string Utf8Text(const std::string& text);

// A JSON string literal for `text`: quotes, backslashes and control characters escaped, and bytes that are
// not UTF-8 replaced by U+FFFD (Utf8Text).
std::string JsonString(const std::string& text);

// `text` as one CSV field (RFC 4180): quoted when it holds a comma, a quote, CR or LF, quotes doubled.
std::string CsvField(const std::string& text);

// A text from outside (a file name, a title, a message) as one CSV field that a spreadsheet program shows as
// text and never runs as a formula: bytes that are not UTF-8 replaced as in JSON (Utf8Text), a leading "'"
// before a text that begins with "=", "+", "-", "@", a tab or CR, then CsvField. Numbers go through CsvField,
// their minus sign kept.
std::string CsvText(const std::string& text);

// A real with 17 significant digits, so that it reads back exactly ("0.33333333333348492").
std::string Digits17(double value);

// "1 image", "2 images".
std::string Count(std::size_t n, const std::string& thing);

}  // namespace quorvel
