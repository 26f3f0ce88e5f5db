// String conversions: parsing (white space, sign, saturation, low-32-bit narrowing, empty text),
// formatting (including very long fixed-notation doubles), narrow/wide conversion under a UTF-8
// locale and case mapping.
#include "nubo/Basic/String.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace nubo;

namespace {

// Every test runs under a UTF-8 locale and gives the previous locale back afterwards.
class StringTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }

private:
    std::string saved;
};

struct SignedCase {
    const char* text;
    long long asInt;    // atoi / wtoi
    long long asInt64;  // atoi64 / wtoi64
};

TEST_F(StringTest, ParsesSignedIntegers) {
    const SignedCase cases[] = {
        {"  -12abc", -12, -12},
        {"abc", 0, 0},
        {"", 0, 0},
        {"+7", 7, 7},
        {"\t\n 42", 42, 42},
        {"- 3", 0, 0},
        {"-", 0, 0},
        {"1 2", 1, 1},
        {"0x10", 0, 0},   // always base 10: no hexadecimal prefix
        {"010", 10, 10},  // and no octal one
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", -2147483648LL, 2147483648LL},
        {"-2147483649", 2147483647, -2147483649LL},
        {"4294967297", 1, 4294967297LL},
        {"9223372036854775808", -1, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"-9223372036854775809", 0, INT64_MIN},
        {"99999999999999999999999", -1, INT64_MAX},
    };
    for (const SignedCase& c : cases) {
        std::string text = c.text;
        std::wstring wide(text.begin(), text.end());
        EXPECT_EQ(atoi(text), c.asInt) << text;
        EXPECT_EQ(wtoi(wide), c.asInt) << text;
        EXPECT_EQ(atoi64(text), c.asInt64) << text;
        EXPECT_EQ(wtoi64(wide), c.asInt64) << text;
    }
}

struct UnsignedCase {
    const char* text;
    nuint asUint;
    nuint64_t asUint64;
};

TEST_F(StringTest, ParsesUnsignedIntegers) {
    const UnsignedCase cases[] = {
        {"", 0, 0},
        {"  123x", 123, 123},
        {"-1", 4294967295u, UINT64_MAX},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", 0, 4294967296ull},
        {"18446744073709551615", 4294967295u, UINT64_MAX},
        {"18446744073709551616", 4294967295u, UINT64_MAX},
        {"z1", 0, 0},
        {"+3", 3, 3},
        {"010", 10, 10},
        {"999999999999999999999999", 4294967295u, UINT64_MAX},
    };
    for (const UnsignedCase& c : cases) {
        std::string text = c.text;
        std::wstring wide(text.begin(), text.end());
        EXPECT_EQ(atou(text), c.asUint) << text;
        EXPECT_EQ(wtou(wide), c.asUint) << text;
        EXPECT_EQ(atou64(text), c.asUint64) << text;
        EXPECT_EQ(wtou64(wide), c.asUint64) << text;
    }
}

TEST_F(StringTest, ParsesDoubles) {
    struct {
        const char* text;
        double value;
    } const cases[] = {
        {"0.5", 0.5},        {"  -2.25e2xyz", -225.0},
        {"0x1p4", 16.0},     {"", 0.0},
        {"abc", 0.0},        {".5", 0.5},
        {"12.", 12.0},       {"1e400", HUGE_VAL},
        {"-inf", -HUGE_VAL},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(atof(text), c.value) << text;
        EXPECT_EQ(wtof(std::wstring(text.begin(), text.end())), c.value) << text;
    }
    EXPECT_TRUE(std::isinf(atof("inf")));
    EXPECT_TRUE(std::isnan(wtof(L"nan")));
}

TEST_F(StringTest, ParsingEndsAtAZeroAndAtDigitsOfOtherScripts) {
    EXPECT_EQ(wtoi(std::wstring{L'1', L'2', L'\0', L'3', L'4'}), 12);
    EXPECT_EQ(atoi64(std::string{'1', '2', '\0', '3', '4'}), 12);
    EXPECT_EQ(wtoi(L"\u0663"), 0);    // ARABIC-INDIC DIGIT THREE
    EXPECT_EQ(wtou(L"5\uff11"), 5u);  // FULLWIDTH DIGIT ONE ends the number
}

TEST_F(StringTest, FormatsIntegers) {
    EXPECT_EQ(itoa(-5), "-5");
    EXPECT_EQ(itow(-5), L"-5");
    EXPECT_EQ(itoa(0), "0");
    EXPECT_EQ(itoa(INT32_MAX), "2147483647");
    EXPECT_EQ(itoa(INT32_MIN), "-2147483648");
    EXPECT_EQ(itow(INT32_MIN), L"-2147483648");
    EXPECT_EQ(i64toa(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(i64tow(INT64_MAX), L"9223372036854775807");
    EXPECT_EQ(utoa(4294967295u), "4294967295");
    EXPECT_EQ(utow(0), L"0");
    EXPECT_EQ(u64toa(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(u64tow(UINT64_MAX), L"18446744073709551615");
}

TEST_F(StringTest, FormatsDoublesCompletely) {
    EXPECT_EQ(ftoa(0.5), "0.500000");
    EXPECT_EQ(ftow(-0.5), L"-0.500000");
    std::string big = ftoa(1e300);
    ASSERT_EQ(big.size(), 301u + 7u);
    EXPECT_EQ(big.substr(0, 16), "1000000000000000");
    EXPECT_EQ(big.substr(301), ".000000");
    EXPECT_EQ(atof(big), 1e300);
    std::string top = ftoa(-DBL_MAX);
    EXPECT_EQ(top.size(), 1u + 309u + 7u);
    EXPECT_EQ(atof(top), -DBL_MAX);
    EXPECT_EQ(ftow(1e300), atow(big));
}

TEST_F(StringTest, FormatsDoublesInFixedNotation) {
    struct {
        double value;
        const char* text;
    } const cases[] = {
        {0.0, "0.000000"},          {-0.0, "-0.000000"},
        {123.456, "123.456000"},    {-1.25, "-1.250000"},
        {0.00000051, "0.000001"},  // rounded to six decimals
        {DBL_TRUE_MIN, "0.000000"}, {1e15, "1000000000000000.000000"},
        {HUGE_VAL, "inf"},          {-HUGE_VAL, "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftoa(c.value), c.text);
        EXPECT_EQ(ftow(c.value), atow(c.text));
    }
    // The double nearest 1e300, digit for digit.
    EXPECT_EQ(ftoa(1e300),
              "100000000000000005250476025520442024870446858110815915491585411551180245798890819"
              "578637137508044786404370444383288387817694252323536043057564479218478670698284838"
              "720092657580373783023379478809005936895323497079994508111903896764088007465274278"
              "014249457925878882005684283811566947219638686545940054016"
              "0.000000");
}

TEST_F(StringTest, ConvertsBetweenNarrowAndWide) {
    EXPECT_EQ(atow("abc"), L"abc");
    EXPECT_EQ(wtoa(L""), "");
    EXPECT_EQ(atow(""), L"");
    // Two-, three- and four-byte UTF-8 sequences.
    std::wstring wide = L"a\u00e9\u4e2d\U0001F600";
    std::string narrow = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
    EXPECT_EQ(wtoa(wide), narrow);
    EXPECT_EQ(atow(narrow), wide);
    // Both directions stop at an embedded zero.
    EXPECT_EQ(wtoa(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(atow(std::string("ab\0cd", 5)), L"ab");
}

TEST_F(StringTest, ConversionStopsAtWhatTheLocaleCannotRepresent) {
    // A lone surrogate has no UTF-8 form; an invalid byte has no wide form.
    EXPECT_EQ(wtoa(std::wstring(L"ab") + wchar_t(0xD800) + L"cd"), "ab");
    EXPECT_EQ(atow("ab\xff"
                   "cd"),
              L"ab");
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(wtoa(L"x\u4e2dy"), "x");
    EXPECT_EQ(atow("x\xe4\xb8\xady"), L"x");
}

TEST_F(StringTest, WtoaStaysInBoundsWhenCharactersNeedSixBytes) {
    // The runtime's UTF-8 writes codes above U+3FFFFFF as six bytes, more than the five per
    // character of the buffer: the output can fill the buffer and leave no terminator.
    const wchar_t huge = wchar_t(0x7FFFFFFF);
    EXPECT_EQ(wtoa(std::wstring(1, huge)).size(), 6u);
    EXPECT_EQ(wtoa(std::wstring(2, huge)).size() % 6, 0u);  // whole characters only
    EXPECT_EQ(wtoa(std::wstring(L"ab") + huge), "ab\xfd\xbf\xbf\xbf\xbf\xbf");
}

TEST_F(StringTest, CodesOutsideUnicodeAreHandledSafely) {
    const std::wstring odd = {wchar_t(-1), wchar_t(-5), wchar_t(0x80000000), wchar_t(0x110000),
                              L'a'};
    EXPECT_EQ(wupper(odd).size(), odd.size());
    EXPECT_EQ(wlower(odd).size(), odd.size());
    EXPECT_EQ(wupper(odd)[4], L'A');
    EXPECT_EQ(wtoa(odd), "");  // a negative code cannot be written
    EXPECT_EQ(wtoi(odd), 0);
}

TEST_F(StringTest, TryWtoaRefusesToShorten) {
    std::string narrow = "untouched";
    EXPECT_TRUE(TryWtoa(L"a\u00e9", narrow));
    EXPECT_EQ(narrow, "a\xc3\xa9");
    EXPECT_TRUE(TryWtoa(L"", narrow));
    EXPECT_EQ(narrow, "");
    narrow = "untouched";
    EXPECT_FALSE(TryWtoa(std::wstring(L"ab\0cd", 5), narrow));
    EXPECT_FALSE(TryWtoa(std::wstring(1, wchar_t(0xD800)), narrow));
    // The locale writes this code in six bytes, one more than wtoa has room for: the
    // conversion would stop a character early.
    EXPECT_FALSE(TryWtoa(L"x" + std::wstring(6, wchar_t(0x7FFFFFFF)), narrow));
    EXPECT_TRUE(TryWtoa(L"x" + std::wstring(5, wchar_t(0x7FFFFFFF)), narrow));
    EXPECT_EQ(narrow.size(), 31u);
    narrow = "untouched";
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_FALSE(TryWtoa(L"x\u4e2dy", narrow));
    EXPECT_EQ(narrow, "untouched");
}

TEST_F(StringTest, LowLevelConversionsRespectTheirLimit) {
    char narrow[8];
    std::memset(narrow, '#', sizeof(narrow));
    EXPECT_EQ(_wtoa(L"\u00e9\u00e9\u00e9", narrow, 5), 4);  // a third two-byte char does not fit
    EXPECT_EQ(std::string(narrow, 5), "\xc3\xa9\xc3\xa9#");
    EXPECT_EQ(_wtoa(L"ab", narrow, -1), 0);
    EXPECT_EQ(narrow[0], '\xc3');
    EXPECT_EQ(_wtoa(std::wstring(1, wchar_t(0xD800)).c_str(), narrow, 8), -1);

    wchar_t wide[4] = {L'#', L'#', L'#', L'#'};
    EXPECT_EQ(_atow("abcdef", wide, 3), 3);
    EXPECT_EQ(wide[3], L'#');
    EXPECT_EQ(_atow("ab", wide, -7), 0);
    EXPECT_EQ(wide[0], L'a');
    EXPECT_EQ(_atow("\xff", wide, 4), -1);
}

TEST_F(StringTest, MapsCase) {
    EXPECT_EQ(wupper(L"abc"), L"ABC");
    EXPECT_EQ(alower("ABC"), "abc");
    EXPECT_EQ(aupper("a1-z"), "A1-Z");
    EXPECT_EQ(aupper("@`az[{"), "@`AZ[{");  // the neighbours of the letters stay
    EXPECT_EQ(alower("@`AZ[{"), "@`az[{");
    EXPECT_EQ(wlower(L"\u00c9\u0391X"), L"\u00e9\u03b1x");
    // Bytes of multibyte characters (negative as char) pass through unchanged.
    EXPECT_EQ(aupper("\xc3\xa9z"), "\xc3\xa9Z");
    EXPECT_EQ(alower(""), "");
    EXPECT_EQ(wupper(std::wstring(L"ab\0cd", 5)), L"AB");
    EXPECT_EQ(aupper(std::string("ab\0cd", 5)), "AB");
    std::string everyByte;
    for (int b = 1; b < 256; b++)
        everyByte += char(b);
    EXPECT_EQ(alower(everyByte).size(), everyByte.size());
    EXPECT_EQ(aupper(everyByte).substr(127), everyByte.substr(127));  // bytes above 127 stay
}

}  // namespace
