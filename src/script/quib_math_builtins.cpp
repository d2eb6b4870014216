// The mathematical builtins of the script library. Domain errors give -1, as scripts have
// always tested for, and the random numbers come from the interpreter's own generator so that a
// seed gives the same sequence on every machine.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/clock.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"

namespace {

using Fn = double (*)(double);

// The generator's state: the classic linear congruence, 15 bits a draw.
uint32_t g_nRandomState = 1;

// Unsigned overflow serves as the modulus 2^32, and the draw is bits 16 to 30 of the new state.
// From state 1 the state becomes 1103527590 and the draw is 16838.
int32_t NextRandom() {
  g_nRandomState = g_nRandomState * 1103515245u + 12345u;
  return static_cast<int32_t>((g_nRandomState / 65536u) % 32768u);
}

// The index is not checked here: a handler may ask only for arguments that its registered
// signature provides.
double Arg(const QuibBuiltinCall& call, size_t i) { return call.args[i].dNumber; }

// Makes a separate handler for each function named as template argument, so a one-argument
// function needs no handler of its own.
template <Fn F>
QuibValue Plain(QuibBuiltinCall& call) {
  return QuibValue::Number(F(Arg(call, 0)));
}

// The standard functions through wrappers of our own: their addresses are not for taking.
double StdSin(double x) { return std::sin(x); }
double StdCos(double x) { return std::cos(x); }
double StdTan(double x) { return std::tan(x); }
double StdAtan(double x) { return std::atan(x); }
double StdSinh(double x) { return std::sinh(x); }
double StdCosh(double x) { return std::cosh(x); }
double StdTanh(double x) { return std::tanh(x); }
double StdExp(double x) { return std::exp(x); }
double StdCeil(double x) { return std::ceil(x); }
double StdFloor(double x) { return std::floor(x); }
double StdFabs(double x) { return std::fabs(x); }

// The sign is judged on the value narrowed by QuibNumberToFloat, while the root is taken of the
// full double.
double Sqrt(double x) { return QuibNumberToFloat(x) < 0 ? -1 : std::sqrt(x); }
// NaN fails both comparisons and goes through to std::asin, which returns NaN rather than -1.
double Asin(double x) { return x < -1 || x > 1 ? -1 : std::asin(x); }
// The arc cosine lies between 0 and pi, so a -1 can only mean a domain error.
double Acos(double x) { return x < -1 || x > 1 ? -1 : std::acos(x); }

// Zero is let through and gives minus infinity without a message; only negative numbers are
// reported.
double Log(double x) {
  if (x >= 0 || std::isnan(x)) return std::log(x);
  // Room enough for the longest case: the largest double prints 309 digits before the point, about
  // 346 characters with the message.
  char text[400];
  std::snprintf(text, sizeof text, "log: argument out of bounds: %lf", x);
  QuibWriteOutput(text);
  return -1;
}

double Log10(double x) {
  if (x >= 0 || std::isnan(x)) return std::log10(x);
  char text[400];
  std::snprintf(text, sizeof text, "log: argument out of bounds: %f", x);
  QuibWriteOutput(text);
  return -1;
}

// Takes y first, then x. An x of 0 counts as a domain error, although std::atan2 has a value for
// it.
QuibValue Atan2(QuibBuiltinCall& call) {
  const double y = Arg(call, 0);
  const double x = Arg(call, 1);
  return QuibValue::Number(x == 0 ? -1 : std::atan2(y, x));
}

// Multiplies by a power of two: 0.75 and 4 give 12.
QuibValue Ldexp(QuibBuiltinCall& call) {
  return QuibValue::Number(std::ldexp(Arg(call, 0), QuibNumberToInt32(Arg(call, 1))));
}

// Gives two results: the mantissa is returned and the exponent is stored in the second argument.
// For 12 they are 0.75 and 4.
QuibValue Frexp(QuibBuiltinCall& call) {
  int exponent = 0;
  const double mantissa = std::frexp(Arg(call, 0), &exponent);
  (void)QuibSetArgNumber(1, exponent);
  return QuibValue::Number(mantissa);
}

// Both parts keep the sign of the number: -3.25 returns -0.25 and stores -3 in the second
// argument.
QuibValue Modf(QuibBuiltinCall& call) {
  double whole = 0;
  const double fraction = std::modf(Arg(call, 0), &whole);
  (void)QuibSetArgNumber(1, whole);
  return QuibValue::Number(fraction);
}

QuibValue Fmod(QuibBuiltinCall& call) {
  const double y = Arg(call, 1);
  return QuibValue::Number(y == 0 ? -1 : std::fmod(Arg(call, 0), y));
}

// A negative base is refused even for a whole exponent, so -2 to the power 2 gives -1.
QuibValue Pow(QuibBuiltinCall& call) {
  const double x = Arg(call, 0);
  return QuibValue::Number(x < 0 ? -1 : std::pow(x, Arg(call, 1)));
}

// Whole numbers: a divisor that truncates to 0 is a domain error like the others.
QuibValue Mod(QuibBuiltinCall& call) {
  // Both operands are made whole before dividing: 7.9 and 2.5 are taken as 7 and 2 and give 1,
  // while a divisor of 0.5 becomes 0.
  const int64_t x = QuibNumberToInt64(Arg(call, 0));
  const int64_t y = QuibNumberToInt64(Arg(call, 1));
  if (y == 0) return QuibValue::Number(-1);
  if (y == -1) return QuibValue::Number(0);  // the smallest x divided by -1 overflows
  return QuibValue::Number(static_cast<double>(x % y));
}

// Works on unsigned 32-bit values, which a double holds exactly: 12 and 10 give 8.
QuibValue BwAnd(QuibBuiltinCall& call) {
  return QuibValue::Number(QuibNumberToUInt32(Arg(call, 0)) & QuibNumberToUInt32(Arg(call, 1)));
}

QuibValue BwOr(QuibBuiltinCall& call) {
  return QuibValue::Number(QuibNumberToUInt32(Arg(call, 0)) | QuibNumberToUInt32(Arg(call, 1)));
}

// The result stays unsigned, so the complement of 0 is 4294967295 and not -1.
QuibValue BwNot(QuibBuiltinCall& call) {
  return QuibValue::Number(static_cast<uint32_t>(~QuibNumberToUInt32(Arg(call, 0))));
}

// Dividing by the largest draw, 32767, makes both 0 and 1 possible results.
QuibValue Random(QuibBuiltinCall&) { return QuibValue::Number(NextRandom() / 32767.0); }

QuibValue Rand(QuibBuiltinCall&) { return QuibValue::Number(NextRandom()); }

// Without an argument the seed is the clock in whole seconds, so two such calls within one second
// start the same sequence.
QuibValue Srand(QuibBuiltinCall& call) {
  if (call.Count() == 0) {
    const auto now = platform::GetClock().Now().time_since_epoch();
    g_nRandomState =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  } else {
    g_nRandomState = QuibNumberToUInt32(Arg(call, 0));
  }
  return QuibValue::Number(1);
}

void Register(const char* name, QuibBuiltinHandler handler, const char* signature) {
  (void)QuibRegisterFunction(name, handler, signature, QuibValueKind::kNumber);
}

}  // namespace

// Also resets the generator, so that a script that never calls srand gets 16838 as its first rand.
void QuibRegisterMathBuiltins() {
  g_nRandomState = 1;
  Register("sqrt", Plain<Sqrt>, "N");
  Register("sin", Plain<StdSin>, "N");
  Register("cos", Plain<StdCos>, "N");
  Register("tan", Plain<StdTan>, "N");
  Register("asin", Plain<Asin>, "N");
  Register("acos", Plain<Acos>, "N");
  Register("atan", Plain<StdAtan>, "N");
  Register("atan2", Atan2, "NN");
  Register("sinh", Plain<StdSinh>, "N");
  Register("cosh", Plain<StdCosh>, "N");
  Register("tanh", Plain<StdTanh>, "N");
  Register("exp", Plain<StdExp>, "N");
  Register("log", Plain<Log>, "N");
  Register("log10", Plain<Log10>, "N");
  Register("ceil", Plain<StdCeil>, "N");
  Register("floor", Plain<StdFloor>, "N");
  Register("fabs", Plain<StdFabs>, "N");
  Register("ldexp", Ldexp, "NN");
  // The handlers of the two "Nn" entries store a result in their second argument.
  Register("frexp", Frexp, "Nn");
  Register("modf", Modf, "Nn");
  Register("fmod", Fmod, "NN");
  Register("pow", Pow, "NN");
  Register("mod", Mod, "NN");
  Register("bwor", BwOr, "NN");
  Register("bwand", BwAnd, "NN");
  Register("bwnot", BwNot, "N");
  Register("random", Random, "");
  Register("rand", Rand, "");
  // Registered under two signatures, as the seed is optional; the handler tells them apart by the
  // argument count.
  Register("srand", Srand, "");
  Register("srand", Srand, "N");
}
