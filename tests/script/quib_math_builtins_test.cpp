/*
 * Checks the numeric, random and text conversion builtins by running real script statements. The
 * two helpers hand an expression to QuibStatementValue, which assigns it to a fresh global and
 * reads that back, so parsing, the call and the assignment are exercised together. Values outside
 * a function's domain give -1 with status 0, whereas a refused format fails the statement with an
 * exception error. The random sequence lives on between statements, which the seeding test depends
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"

namespace {

class QuibMathBuiltins : public testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so the capture is already in place when the
  // builtins are registered.
  void SetUp() override { QuibRegisterBuiltins(); }
  QuibCapture m_capture;
};

// NaN equals nothing, not even itself, so a value of the wrong kind fails an equality check
// against a number.
double QuibMathBuiltinsNumber(const std::string& expression, int* status = nullptr) {
  const QuibValue value = QuibStatementValue("double", expression, status);
  return value.kind == QuibValueKind::kNumber ? value.dNumber : std::nan("");
}

// The marker keeps a missing string apart from an empty one, which is a proper result, for example
// of chr(0).
std::string QuibMathBuiltinsText(const std::string& expression, int* status = nullptr) {
  const QuibValue value = QuibStatementValue("string", expression, status);
  return value.kind == QuibValueKind::kString ? value.text : "<none>";
}

TEST_F(QuibMathBuiltins, DomainErrorsGiveMinusOne) {
  struct Case {
    const char* expression;
    double want;
    const char* why;
  };
  // A -1 is not always an error: mod(-7, 3) is truly -1, as the remainder takes the sign of x. In
  // mod(7.9, 3.2) both sides are truncated first, so 7 mod 3 gives 1, and in mod(7, 0.5) the
  // divisor becomes 0. RGB keeps the low 8 bits of 259, which is 3.
  const Case kCases[] = {
      {"sqrt(-4)", -1, "square root of a negative number"},
      {"sqrt(16)", 4, "square root"},
      {"asin(2)", -1, "arc sine beyond 1"},
      {"acos(-1.5)", -1, "arc cosine below -1"},
      {"atan2(1, 0)", -1, "arc tangent with x 0"},
      {"pow(-8, 2)", -1, "power of a negative number"},
      {"pow(2, 10)", 1024, "power"},
      {"fmod(5, 0)", -1, "floating remainder by 0"},
      {"fmod(-8, 3)", -2, "floating remainder with the sign of x"},
      {"mod(7.9, 3.2)", 1, "both numbers truncated"},
      {"mod(-7, 3)", -1, "the sign of x"},
      {"mod(7, 0.5)", -1, "a divisor that truncates to 0"},
      {"mod(-90000000000000000000000, -1)", 0, "the smallest whole number by -1 does not overflow"},
      {"bwnot(0)", 4294967295.0, "unsigned 32 bits"},
      {"bwand(-1, 255)", 255, "-1 is every bit"},
      {"bwor(256, 1)", 257, "or"},
      {"ldexp(3, 2)", 12, "times 2 to the power"},
      {"floor(-1.5)", -2, "standard function"},
      {"RGB(1, 2, 259)", 1 + 2 * 256 + 3 * 65536, "components cut to 8 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Starting from -1 shows that the run really wrote a status of 0.
    int status = -1;
    EXPECT_DOUBLE_EQ(QuibMathBuiltinsNumber(c.expression, &status), c.want) << c.expression;
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST_F(QuibMathBuiltins, LogarithmsOfZeroAndBelow) {
  EXPECT_EQ(QuibMathBuiltinsNumber("log(0)"), -INFINITY);
  EXPECT_EQ(QuibCapture::TakeOutput(), "");
  // The complaint goes to the normal output, not to the errors, and log10 uses the same "log:"
  // prefix. Zero gives minus infinity without a message.
  EXPECT_EQ(QuibMathBuiltinsNumber("log(-2)"), -1);
  EXPECT_EQ(QuibCapture::TakeOutput(), "log: argument out of bounds: -2.000000");
  EXPECT_EQ(QuibMathBuiltinsNumber("log10(-1)"), -1);
  EXPECT_EQ(QuibCapture::TakeOutput(), "log: argument out of bounds: -1.000000");
}

TEST_F(QuibMathBuiltins, FrexpAndModfWriteTheirSecondPartBack) {
  // The second arguments are plain variables that the builtins write to: 8 is 0.5 * 2^4, so e
  // becomes 4, and -2.25 splits into -2 and -0.25, both with the sign.
  ASSERT_EQ(QuibExecute("double e; double m; double i; double f; m = frexp(8, e); "
                        "f = modf(-2.25, i);"),
            0);
  EXPECT_EQ(QuibGlobalNumber("m"), 0.5);
  EXPECT_EQ(QuibGlobalNumber("e"), 4);
  EXPECT_NEAR(QuibGlobalNumber("f"), -0.25, 1e-6);
  EXPECT_EQ(QuibGlobalNumber("i"), -2);
}

TEST_F(QuibMathBuiltins, SeededRandomSequencesRepeatWithinFifteenBits) {
  // Reseeding at the start makes the 200 numbers depend on the seed alone, so two calls can be
  // compared whole.
  auto draws = [] {
    std::vector<double> values;
    (void)QuibExecute("srand(5)");
    for (int i = 0; i < 200; ++i) values.push_back(QuibMathBuiltinsNumber("rand()"));
    return values;
  };
  const std::vector<double> first = draws();
  EXPECT_EQ(first, draws());
  double highest = 0;
  for (const double value : first) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 32767);
    EXPECT_EQ(value, std::floor(value));
    highest = std::max(highest, value);
  }
  EXPECT_GT(highest, 16384) << "the draws use the whole range";
  (void)QuibExecute("srand(5)");
  // random() draws from the same sequence as rand() and scales by 32767, so after the same seed it
  // must match the first draw.
  EXPECT_DOUBLE_EQ(QuibMathBuiltinsNumber("random()"), first[0] / 32767);
  // This call also reseeds, so the rand() below is the first number of seed 6.
  EXPECT_NE(QuibMathBuiltinsNumber("srand(6)"), 0);
  EXPECT_NE(QuibMathBuiltinsNumber("rand()"), first[0]);
}

TEST_F(QuibMathBuiltins, ConversionsBetweenNumbersAndTexts) {
  struct Case {
    const char* expression;
    const char* want;
  };
  // chr keeps the low 8 bits, so 321 - 256 = 65 gives "A". itoa drops the fraction toward zero, so
  // -7.9 becomes -7.
  const Case kTexts[] = {
      {"itoa(\"%05d\", 42)", "00042"},
      {"itoa(\"%x%%\", 255)", "ff%"},
      {"itoa(\"%-4i|\", -7)", "-7  |"},
      {"itoa(-7.9)", "-7"},
      {"ftoa(0.1)", "0.100000"},
      {"ftoa(\"%.2e\", 1234.5)", "1.23e+03"},
      {"ftoa(\"[%8.3f]\", 2.5)", "[   2.500]"},
      {"chr(233)", "é"},
      {"chr(321)", "A"},
      {"chr(0)", ""},
  };
  for (const Case& c : kTexts) {
    SCOPED_TRACE(c.expression);
    int status = -1;
    EXPECT_EQ(QuibMathBuiltinsText(c.expression, &status), c.want);
    EXPECT_EQ(status, 0);
  }
  struct NumberCase {
    const char* expression;
    double want;
  };
  // IsInt and IsFloat ask only for a number at the start of the text. ord gives a signed byte, so
  // the character 233 comes back as 233 - 256 = -23. atoi stops at the largest 32-bit integer.
  const NumberCase kNumbers[] = {
      {"IsInt(\"12abc\")", 1},    {"IsInt(\"  -3\")", 1},  {"IsInt(\"abc\")", 0},
      {"IsInt(\"-\")", 0},        {"IsFloat(\".5x\")", 1}, {"IsFloat(\"x1\")", 0},
      {"atoi(\" 42z\")", 42},     {"atoi(\"z\")", 0},      {"atoi(\"99999999999\")", 2147483647},
      {"atof(\"0.1\")", static_cast<double>(0.1f)},        {"atof(\"\")", 0},
      {"ord(\"é\")", -23},        {"ord(\"A\")", 65},      {"ord(\"\")", 0},
  };
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(QuibMathBuiltinsNumber(c.expression), c.want);
  }
}

TEST_F(QuibMathBuiltins, FormatsOtherThanOneConversionOfTheKindAreRefused) {
  const char* const kRefused[] = {
      "ftoa(\"%s\", 1)",  "itoa(\"%d%d\", 1)", "itoa(\"%n\", 1)", "ftoa(\"%d\", 1)",
      "itoa(\"%ld\", 1)", "itoa(\"%*d\", 1)",  "ftoa(\"text\", 1)", "itoa(\"%\", 1)",
      "itoa(\"%5\", 1)",  "ftoa(\"%f%\", 1)",
  };
  for (const char* expression : kRefused) {
    SCOPED_TRACE(expression);
    int status = 0;
    // The assignment never happens, so the fresh string global is still empty.
    EXPECT_EQ(QuibMathBuiltinsText(expression, &status), "");
    EXPECT_EQ(status, QuibExecStatus(65));
    EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*65* Exec_Err : EXCEPTION CAUGHT !!!\n");
  }
  // A width beyond what a string holds is cut to the longest string.
  EXPECT_EQ(QuibMathBuiltinsText("itoa(\"%3000d\", 1)").size(), 2045u);
}

}  // namespace
