// Values of parameter-case statements: real and integer literals (PARRVL,
// PARIVL) and expressions over them (PARRGT, PARIGT).
//
// Every reader reports its own failures (severity 3, the flag as message
// number, its own name) and returns a nonzero flag; the value is then not
// set and the statement changes nothing.
//
// Expressions: "**" before "*" and "/" before "+" and "-", every level left to
// right ("2**3**2" is 64); parentheses group; a "+" or "-" at the start, after
// "(" or after another operator is a sign, and "-" negates the next operand or
// group with the powers applied to it ("-2**2" is -4, "2*-3" is -6). A "-"
// sign right after "**", a "*" or "/" where an operand is due, "(" after an
// operand or ")", an empty group, more than one parenthesis left open at the
// end, more than 20 values pending at once and an empty text are refused with
// "Unable to interpret expression" (flag 2); the end of the text closes one
// open parenthesis and a ")" without one only ends what stands before it. A
// text that ends in an operator is "Illegal expression - ends with an
// operator" (flag 1).
//
// Real expressions yield a finite double or fail (a division by zero fails).
// Integer expressions work on 32-bit values: division truncates toward zero;
// a result outside the 32-bit range, a division by zero and 0 to a negative
// power fail; a negative power of 1 is 1, of -1 is 1 or -1, of any other base 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace tna {

// At most this many characters in a real literal.
inline constexpr std::size_t kRealLiteralLength = 40;
// At most this many values pending in an expression.
inline constexpr int kMaxPendingValues = 20;

// A real literal: optional sign, digits with or without a point, an exponent
// written with E or D (either case) and an optional sign, or with a sign alone
// ("1.5-3" is 0.0015). Flags: 1 longer than 40 characters, 2 holds a comma,
// 3 anything else that is not a real (an empty text included), or a real
// beyond the range of a double ("1E400", reported as such).
void PARRVL(std::string_view text, double& value, std::int32_t& error);

// An integer literal: decimal digits only, at most 2147483647. Flag 1 otherwise.
void PARIVL(std::string_view text, std::int32_t& value, std::int32_t& error);

// Real expression. Blanks and tabs outside quotes are dropped first.
void PARRGT(std::string_view text, double& value, std::int32_t& error);

// Integer expression over the text as given.
void PARIGT(std::string_view text, std::int32_t& value, std::int32_t& error);

}  // namespace tna
