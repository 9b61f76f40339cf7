#pragma once

// Numbers as the in-place editor shows and reads them: engineering multiplier letters (4.7n for
// 4.7e-9), a general format of N significant digits, and decimal text read with "." or ",". All of it
// is locale-free.

#include <QChar>
#include <QString>
#include <functional>
#include <optional>

namespace zemra {

using TOnGetValue = std::function<double()>;
using TOnSetValue = std::function<void(double value)>;
using TOnSetText = std::function<void(const QString& value)>;
// Steps value by rate steps (negative: down); may change value in place.
using TOnIncrement = std::function<void(double& value, int rate)>;
using TOnSelect = std::function<void(int index)>;
using TOnNotify = std::function<void()>;
// The text of the multiplier for 10^exp, replacing the built-in letters.
using TGetLocaleMultiplier = std::function<QString(int exp)>;

// Unset by default: the built-in letters apply.
extern TGetLocaleMultiplier GetLocaleMultiplier;

// How a box grows with its text.
enum TExpDirection { edNone, edLeft, edRight, edCenter };

inline constexpr QChar MicroSign = QChar(0x00B5);

// The shortest decimal form with at most precision significant digits, without trailing zeros, in
// exponent form ("4.7E-9", "1.2345679E8") when the magnitude is below 0.00001 or has more integer
// digits than the precision.
QString GeneralFormat(double x, int precision);

struct TEngineeringText {
    QString Number;
    QString Multiplier; // empty when the number is written plainly
};

// Values from 0.1 to below 1000 are written plainly, as are those beyond the letters' range; the
// others get the letter of their power of 1000. Magnitudes below 1e-18 are "0".
TEngineeringText SplitEngineering(double x, int precision, bool latinOnly);

// The editor's display form with letters: 4.7e-9 gives "4.7n", 0.47 gives "0.47", 1500 gives "1.5k".
QString ValueText(double v);

// Number, one space, multiplier ("4.7 n", "50 "), 11 significant digits; the hook's texts when set.
QString Str_Mult(double x);
// As Str_Mult with the built-in letters always.
QString Str_Mult_en_only(double x);

// The factor a character stands for: a multiplier letter, or with the keypad keys "/", "*", "+"
// milli, micro and nano (kilo, mega and giga with bigValue). Every other character gives 1.
double MultiplierOf(QChar c, bool bigValue);

// Optional sign, digits, optional fraction after "." or ",", optional exponent; nothing else.
std::optional<double> ParseDecimal(const QString& text);

// A number with an optional multiplier letter as its last character ("4.7n", "12,5", "1e-9").
std::optional<double> DecodeValueText(const QString& text, bool bigValue);

} // namespace zemra
