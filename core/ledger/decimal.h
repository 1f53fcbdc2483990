#pragma once

#include <optional>
#include <string>
#include <string_view>

// Quantities and amounts are held as decimal text. These two functions are the only place that
// turns that text into a number and back, independent of the process locale.

// The largest magnitude a quantity or amount may have, ten trillion: the pages refuse a larger one
// and a stored one counts as 0, so that no product or total of any ledger can overflow.
inline constexpr double MAX_DECIMAL = 1e13;

// C strtod semantics: leading white space, then the longest number prefix; the rest is ignored,
// and text without a number reads as 0. A number that is not finite ("nan", "inf", "1e999") or
// larger than MAX_DECIMAL reads as 0 too, so no total ever shows "inf" or "nan".
double parseDecimal(std::string_view text);

// Typed text that is a number and nothing else, of at most MAX_DECIMAL; nullopt for anything else.
std::optional<double> parseDecimalExactly(std::string_view text);

// Whether typed text reads as a number beyond MAX_DECIMAL (infinite ones included).
bool decimalTooLarge(std::string_view text);

// The number written as printf("%.02f") in the C locale.
std::string formatDecimal(double value);

// The number written as formatDecimal writes it: "12.5" becomes "12.50", "abc" and "nan" become
// "0.00". A finite number beyond MAX_DECIMAL keeps its digits, so reading a ledger never changes it.
std::string normalizeDecimal(std::string_view text);
