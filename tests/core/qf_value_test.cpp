// The compiled-code value: its constructors, the kind each operator gives for
// each pair of kinds with its error texts, comparisons under the epsilon,
// element access, the text builder, local arguments and switch tables.
#include <bit>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <utility>

#include "builtins/maths.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"
#include "builtins/compiled.h"
#include "support/output_capture.h"
#include "support/gc_support.h"

namespace {

// ---------------------------------------------------------------- value makers

QFRValue Real(double d) { return QFRValue(d); }
// The three-argument constructor is the one that makes an int32. QFRValue(n) with a plain int
// makes a real, so dropping the two flags here would turn every int32 row below into a real one.
QFRValue I32(int n) { return QFRValue(n, false, false); }
QFRValue I64(long long m) { return QFRValue(m); }
// A bool keeps its payload as a double: QFRValue(true).val is 1.0. That is why Expect and Matches
// handle bools together with reals.
QFRValue Bool(bool b) { return QFRValue(b); }
QFRValue Str(const char* text)
{
    // Each call creates a string record of its own, so its reference count starts at 1. The tests
    // that count references rely on this.
    QFRValue v;
    QFCreateString(&v, text);
    return v;
}
QFRValue Undef()
{
    // A default-constructed value is of kind VALUE_UNSET, which is not undefined, so the kind has
    // to be set explicitly.
    QFRValue v;
    SetUndefined(&v);
    return v;
}
QFRValue Ptr()
{
    QFRValue v;
    // The address is made up and is not dereferenced here. The operator rows need only an operand
    // of a kind that / and % refuse, and the assignment test only compares the payload's bits.
    v.ptr = reinterpret_cast<void*>(0x1000);
    v.kind = VALUE_PTR;
    return v;
}
// NaN is unequal to itself, so tests that expect it must ask std::isnan rather than compare with
// this constant.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a result must be: its kind and payload, and the error report, if any.
struct Expect {
    // The makers below fill this struct by position, so the order of the fields matters: E32 and
    // E64 pass a 0 for real to reach integer, and ES passes two zeros to reach text.
    uint32_t kind;
    double real = 0;            // reals and bools
    long long integer = 0;      // int32 and int64
    const char* text = nullptr; // strings
};
Expect ER(double d) { return {VALUE_REAL, d}; }
Expect E32(int n) { return {VALUE_INT32, 0, n}; }
Expect E64(long long m) { return {VALUE_INT64, 0, m}; }
Expect ES(const char* t) { return {VALUE_STRING, 0, 0, t}; }
Expect EU() { return {VALUE_UNDEFINED}; }

// Turns a value into text for failure messages and traces. A kind without a case of its own, such
// as undefined or an array, is shown by its number only.
std::string Describe(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: return "real " + std::to_string(v.val);
    case VALUE_BOOL: return "bool " + std::to_string(v.val);
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_STRING: return std::string("string \"") + RValueText(v) + "\"";
    default: return "kind " + std::to_string(v.Kind());
    }
}

::testing::AssertionResult Matches(const RValue& v, const Expect& e)
{
    // The kind is compared first because val, v32 and v64 are views of one payload: reading the
    // wrong one would give a meaningless number, and RValueText is to be asked only about a
    // string.
    bool ok = v.Kind() == e.kind;
    if (ok) {
        switch (e.kind) {
        case VALUE_REAL:
        // The comparison is exact, not under the epsilon, and a NaN matches any NaN. It can't tell
        // -0.0 from 0.0, since == takes them as equal; RealRemainderIsFmodToTheBit compares the
        // bits for that reason.
        case VALUE_BOOL: ok = std::isnan(e.real) ? std::isnan(v.val) : v.val == e.real; break;
        case VALUE_INT32: ok = v.v32 == e.integer; break;
        case VALUE_INT64: ok = v.v64 == e.integer; break;
        case VALUE_STRING: ok = std::strcmp(RValueText(v), e.text) == 0; break;
        // For the remaining kinds the kind alone decides, so EU() matches any undefined value and
        // {VALUE_ARRAY} matches any array.
        default: break;
        }
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(v);
}

// ---------------------------------------------------------------- operators

struct OperatorCase {
    const char* what;
    // A function rather than a finished value, because each case is evaluated twice: once with the
    // report throwing and once with it returning.
    std::function<QFRValue()> run;
    Expect result;
    // Looked up as a substring, so a row may give just the telling part of a long message.
    const char* error;          // a text the report must hold; null: no report
};

class Operators : public ::testing::Test {
protected:
    // Objects a test makes, such as the arrays, are freed after each test so that they do not
    // carry over into the next one.
    void TearDown() override { FreeEveryObject(); }
    ErrorCapture errors_;
};

TEST_F(Operators, KindTables)
{
    // Two int32 values stay int32 and wrap, an int64 beside an int32 gives int64, and a real on
    // the right of an integer gives a real. A plain number is less symmetric: I32(1) + 1LL-style
    // operands keep int32, so 2^32 + 5 is cut to its low half 5 and the sum is 6, while 1 + I32(2)
    // is the real 3. Text on the left is converted by -, / and %, but + and * report: "5" - 2 is
    // 3, "2" + 1 stays "2".
    const OperatorCase cases[] = {
        // + with two values
        {"int32 7 + real 2.5", [] { return I32(7) + Real(2.5); }, ER(9.5), nullptr},
        {"int32 7 + int32 2", [] { return I32(7) + I32(2); }, E32(9), nullptr},
        {"real 2.5 + int32 7", [] { return Real(2.5) + I32(7); }, ER(9.5), nullptr},
        {"int32 1 + int64 5", [] { return I32(1) + I64(5); }, E64(6), nullptr},
        {"int32 max + int32 1 wraps", [] { return I32(INT_MAX) + I32(1); }, E32(INT_MIN), nullptr},
        {"int64 5 + real 0.5", [] { return I64(5) + Real(0.5); }, ER(5.5), nullptr},
        {"int64 max + int32 1 wraps", [] { return I64(LLONG_MAX) + I32(1); }, E64(LLONG_MIN), nullptr},
        {"real 1 + string 2", [] { return Real(1) + Str("2"); }, ER(3), nullptr},
        {"bool + real", [] { return Bool(true) + Real(1); }, ER(2), nullptr},
        {"string + string", [] { return Str("ab") + Str("cd"); }, ES("abcd"), nullptr},
        {"string 2 + real 1", [] { return Str("2") + Real(1); }, ES("2"), "unable to add a number to string"},
        {"real + undefined", [] { return Real(1) + Undef(); }, ER(1), "REAL argument incorrect type undefined"},
        {"int32 + undefined", [] { return I32(1) + Undef(); }, E32(1), "I32 argument is undefined"},
        {"undefined + int32", [] { return Undef() + I32(1); }, EU(),
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=7)"},
        {"undefined + real", [] { return Undef() + Real(1); }, EU(),
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        // + with a number on one side
        {"int32 max + int 1", [] { return I32(INT_MAX) + 1; }, E32(INT_MIN), nullptr},
        {"int 1 + int32 2 is real", [] { return 1 + I32(2); }, ER(3), nullptr},
        {"int32 + double is real", [] { return I32(1) + 0.5; }, ER(1.5), nullptr},
        {"int32 + long long keeps int32", [] { return I32(1) + ((1LL << 32) + 5); }, E32(6), nullptr},
        {"string + double", [] { return Str("a") + 1.0; }, ES("a"), "unable to add a number to string"},
        // -
        {"string 5 - real 2", [] { return Str("5") - Real(2); }, ER(3), nullptr},
        {"int32 3 - int32 5", [] { return I32(3) - I32(5); }, E32(-2), nullptr},
        {"int32 3 - real 0.5", [] { return I32(3) - Real(0.5); }, ER(2.5), nullptr},
        {"real 3 - int32 5", [] { return Real(3) - I32(5); }, ER(-2), nullptr},
        {"int32 min - int 1 wraps", [] { return I32(INT_MIN) - 1; }, E32(INT_MAX), nullptr},
        {"int64 - int32", [] { return I64(10) - I32(3); }, E64(7), nullptr},
        {"int 10 - int32 3 is real", [] { return 10 - I32(3); }, ER(7), nullptr},
        {"double 10 - int32 3", [] { return 10.0 - I32(3); }, ER(7), nullptr},
        {"undefined - real", [] { return Undef() - Real(1); }, EU(), "invalid type for -= lhs=undefined"},
        // *
        {"real 3 * string ab", [] { return Real(3) * Str("ab"); }, ES("ababab"), nullptr},
        {"int 3 * string ab", [] { return 3 * Str("ab"); }, ES("ababab"), nullptr},
        {"int32 2 * string ab", [] { return I32(2) * Str("ab"); }, ES("abab"), nullptr},
        {"real 0 * string ab", [] { return Real(0) * Str("ab"); }, ES(""), nullptr},
        {"int32 -2 * string ab", [] { return I32(-2) * Str("ab"); }, ES(""), nullptr},
        {"a repeat past 2^31 - 1 bytes is refused", [] { return I32(1 << 30) * Str("ab"); }, ES(""),
         "unable to repeat a string of 2 bytes 1073741824 times"},
        {"string ab * real 3", [] { return Str("ab") * Real(3); }, ES("ab"),
         "invalid type for *= lhs=ab (type=1), rhs=3"},
        {"int32 product wraps", [] { return I32(65536) * I32(65536); }, E32(0), nullptr},
        {"int32 * int64", [] { return I32(3) * I64(4); }, E64(12), nullptr},
        {"int32 * real", [] { return I32(3) * Real(1.5); }, ER(4.5), nullptr},
        {"int64 * int32", [] { return I64(3) * I32(-4); }, E64(-12), nullptr},
        {"int64 * real", [] { return I64(3) * Real(0.5); }, ER(1.5), nullptr},
        {"bool * real", [] { return Bool(true) * Real(3); }, ER(3), nullptr},
        {"real * int32", [] { return Real(3) * I32(-2); }, ER(-6), nullptr},
        {"real * int is an int32 right", [] { return Real(1.5) * 4; }, ER(6), nullptr},
        {"real nan * int32", [] { return Real(kNaN) * I32(2); }, ER(kNaN), nullptr},
        // /
        {"int32 7 / int32 2", [] { return I32(7) / I32(2); }, E32(3), nullptr},
        {"int32 -7 / int32 2", [] { return I32(-7) / I32(2); }, E32(-3), nullptr},
        {"real 7 / real 2", [] { return Real(7) / Real(2); }, ER(3.5), nullptr},
        {"int32 / int32 0", [] { return I32(7) / I32(0); }, E32(0), "divide by zero"},
        {"int32 min / -1", [] { return I32(INT_MIN) / I32(-1); }, E32(INT_MIN), nullptr},
        {"int64 min / -1", [] { return I64(LLONG_MIN) / I64(-1); }, E64(LLONG_MIN), nullptr},
        {"int32 / int64", [] { return I32(7) / I64(2); }, E64(3), nullptr},
        {"int64 / int32", [] { return I64(7) / I32(2); }, E64(3), nullptr},
        {"int64 / int64 0", [] { return I64(7) / I64(0); }, E64(0), "divide by zero"},
        {"int32 / real", [] { return I32(7) / Real(2); }, ER(3.5), nullptr},
        {"int32 / double", [] { return I32(7) / 2.0; }, ER(3.5), nullptr},
        {"int64 / real", [] { return I64(7) / Real(2); }, ER(3.5), nullptr},
        {"real / real 0", [] { return Real(1) / Real(0); }, ER(INFINITY), nullptr},
        {"real / int32", [] { return Real(7) / I32(2); }, ER(3.5), nullptr},
        {"real -1 / int32 0", [] { return Real(-1) / I32(0); }, ER(-INFINITY), nullptr},
        {"string / real", [] { return Str("9") / Real(2); }, ER(4.5), nullptr},
        {"int64 / pointer", [] { return I64(7) / Ptr(); }, E64(7), "invalid type for /= lhs=7 (type=10)"},
        {"real / pointer", [] { return Real(7) / Ptr(); }, ER(7), "invalid type for /="},
        {"undefined / real", [] { return Undef() / Real(1); }, EU(), "invalid type for /="},
        // %
        {"int32 -7 % int 3", [] { return I32(-7) % 3; }, E32(-1), nullptr},
        {"int32 % int32 0 stays silently", [] { return I32(7) % I32(0); }, E32(7), nullptr},
        {"int64 % int32 0 stays silently", [] { return I64(7) % I32(0); }, E64(7), nullptr},
        {"int32 % -1", [] { return I32(INT_MIN) % I32(-1); }, E32(0), nullptr},
        {"int64 % int32", [] { return I64(-7) % I32(3); }, E64(-1), nullptr},
        {"real 7.5 % real 2", [] { return Real(7.5) % Real(2); }, ER(1.5), nullptr},
        {"real 7.5 % real 0", [] { return Real(7.5) % Real(0); }, ER(kNaN), "unable to mod by 0"},
        {"real 7.5 % int32 0", [] { return Real(7.5) % I32(0); }, ER(kNaN), "unable to mod by 0"},
        {"int32 % real", [] { return I32(7) % Real(2.5); }, ER(2), nullptr},
        {"string % real", [] { return Str("7") % Real(4); }, ER(3), nullptr},
        {"int32 % pointer", [] { return I32(7) % Ptr(); }, E32(7), "invalid type for %= lhs=7 (type=7)"},
        {"undefined % real", [] { return Undef() % Real(1); }, EU(), "invalid type for %="},
        // |
        {"real 5.7 | real 2", [] { QFRValue v = Real(5.7); v |= Real(2); return v; }, E64(7), nullptr},
        {"real 5.7 | int 2", [] { QFRValue v = Real(5.7); v |= 2; return v; }, E64(7), nullptr},
        {"int32 | int32", [] { QFRValue v = I32(4); v |= I32(1); return v; }, E32(5), nullptr},
        {"int64 | int -1", [] { QFRValue v = I64(4); v |= -1; return v; }, E64(-1), nullptr},
        {"undefined | int", [] { QFRValue v = Undef(); v |= 2; return v; }, EU(),
         "invalid type for |= lhs=undefined (type=5), rhs=2 (type=0)"},
        // += with a number (whole kind word)
        {"int32 += double", [] { QFRValue v = I32(1); v += 0.5; return v; }, ER(1.5), nullptr},
        {"bool += double", [] { QFRValue v = Bool(true); v += 1.0; return v; }, ER(2), nullptr},
        {"int32 max += int 1", [] { QFRValue v = I32(INT_MAX); v += 1; return v; }, E32(INT_MIN), nullptr},
        {"int64 += int", [] { QFRValue v = I64(1); v += 1; return v; }, E64(2), nullptr},
        {"real += long long", [] { QFRValue v = Real(1); v += 5LL; return v; }, ER(6), nullptr},
        {"undefined += double", [] { QFRValue v = Undef(); v += 1.0; return v; }, EU(),
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {"undefined += long long", [] { QFRValue v = Undef(); v += 5LL; return v; }, EU(),
         "rhs=5 (type=10)"},
        // ++ and --
        {"string ++", [] { QFRValue v = Str("4"); return ++v; }, ER(5), nullptr},
        {"int32 max ++", [] { QFRValue v = I32(INT_MAX); return ++v; }, E32(INT_MIN), nullptr},
        {"int64 --", [] { QFRValue v = I64(LLONG_MIN); return --v; }, E64(LLONG_MAX), nullptr},
        {"bool ++", [] { QFRValue v = Bool(true); return ++v; }, ER(2), nullptr},
        {"real ++", [] { QFRValue v = Real(-0.5); return ++v; }, ER(0.5), nullptr},
        {"real --", [] { QFRValue v = Real(0.25); return --v; }, ER(-0.75), nullptr},
        {"postfix gives the old value", [] { QFRValue v = I32(3); return v++; }, E32(3), nullptr},
        {"undefined ++", [] { QFRValue v = Undef(); return ++v; }, EU(),
         "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
    };
    // Every row runs under both ways a report can end. The first run checks the text of the
    // report, the second checks the value the operator hands back when execution goes on after it.
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is dropped here: when a report is raised the operator does not return, so
        // there is only the message to look at.
        std::string reported = errors_.During([&] { c.run(); });
        // A row without an error must report nothing at all, so the text is compared with the
        // empty string instead of being searched. The unbraced else is sound because the gtest
        // macros are built to sit inside an if without capturing it.
        if (c.error == nullptr) EXPECT_EQ(reported, "");
        else EXPECT_NE(reported.find(c.error), std::string::npos) << reported;
        // What the operator gives when the report returns.
        QFRValue result;
        // Suppressed lets the report return and tells whether there was one. The value is then
        // often the left operand unchanged, as in 7 / pointer giving 7, but not in every row:
        // int32 7 / 0 gives 0, real 7.5 % 0 gives NaN and the refused repeat gives empty text.
        EXPECT_EQ(ErrorCapture::Suppressed([&] { result = c.run(); }), c.error != nullptr);
        EXPECT_TRUE(Matches(result, c.result));
    }
}

// The table's postfix row sees only the returned value. Here the variable is checked as well: 3
// comes back and 2 stays behind.
TEST_F(Operators, PostfixStepsTheValue)
{
    QFRValue v = I32(3);
    QFRValue old = v--;
    EXPECT_TRUE(Matches(old, E32(3)));
    EXPECT_TRUE(Matches(v, E32(2)));
}

TEST_F(Operators, StringsKeepTheirReferencesThroughCopiesAndAssignments)
{
    QFRValue s = Str("shared");
    // A raw pointer that holds no reference. It can be read only while s keeps the record alive,
    // so it is not used again after s += s, which may put another record in s.
    RefString* record = s.pRefString;
    {
        // s, copy and assigned share one record, hence the count of 3. Copies take a reference and
        // do not duplicate the text.
        QFRValue copy(s);
        QFRValue assigned = Real(1);
        assigned = copy;
        EXPECT_EQ(record->m_refCount, 3);
        assigned = assigned;    // self-assignment changes nothing
        EXPECT_EQ(record->m_refCount, 3);
        // Overwriting a string with a number must release the string's reference, so the count
        // falls from 3 to 2. Missing this would leak the record.
        assigned = 2.5;
        EXPECT_TRUE(Matches(assigned, ER(2.5)));
        EXPECT_EQ(record->m_refCount, 2);
    }
    // The end of the block destroyed copy, the last of the two extra holders, and s alone is left.
    EXPECT_EQ(record->m_refCount, 1);
    // Both operands are the same object, so the old text must stay readable until the joined text
    // has been built from it twice.
    s += s;     // a string added to itself
    EXPECT_TRUE(Matches(s, ES("sharedshared")));
}

// Assigning a temporary (an operator's result, or a value handed over with std::move)
// leaves the target holding the temporary's reference and the temporary a real 0 (a
// plain temporary keeps its value), releases what the target held, and leaves a value
// moved onto itself as it was.
TEST_F(Operators, AssignmentFromATemporaryHandsOnItsReference)
{
    // An undefined value becomes an array on the first write through operator().
    QFRValue array = Undef();
    *array(0) = Real(1);
    // Each write access through operator() in these tests is followed by one PopContextStack,
    // which keeps the context stack balanced.
    PopContextStack();
    ASSERT_EQ(array.Kind(), uint32_t(VALUE_ARRAY));
    // The count is taken as a baseline and later checks are relative to it, so the test does not
    // depend on how many references a new array starts with.
    const uint32_t arrayRefs = array.pArray->m_refCount;

    struct Case {
        const char* what;
        std::function<QFRValue()> source;
        Expect result;
    };
    // Five sources meet three targets, which covers plain onto plain, plain onto text, and a
    // counted value onto both. Each path has to release and hand over the right references.
    const Case cases[] = {
        {"int32", [] { return I32(4); }, E32(4)},
        {"real", [] { return Real(2.5); }, ER(2.5)},
        {"text", [] { return Str("new"); }, ES("new")},
        {"joined text", [] { return Str("ne") + Str("w"); }, ES("new")},
        {"array", [&] { return array; }, {VALUE_ARRAY}},
    };
    const std::function<QFRValue()> targets[] = {[] { return Real(9); }, [] { return I32(9); }, [] { return Str("old"); }};
    for (const Case& c : cases) {
        for (const auto& makeTarget : targets) {
            QFRValue target = makeTarget();
            SCOPED_TRACE(std::string(c.what) + " onto " + Describe(target));
            // With this copy the old text has a count of 2, so after the assignment it can still
            // be read and must show 1. Without the copy the record could be gone when its count is
            // looked at.
            const QFRValue oldCopy = target;     // so that the old record outlives the assignment
            const int oldRefs = oldCopy.Kind() == VALUE_STRING ? oldCopy.pRefString->m_refCount : 0;

            // The temporary gets a name so that it can be examined after the move.
            QFRValue temporary = c.source();
            // This must be read before the move, because the move turns a reference-holding
            // temporary into a real 0 and its kind is then lost.
            const bool holdsReference = KIND_NEEDS_REF(temporary.kind);
            target = std::move(temporary);
            EXPECT_TRUE(Matches(target, c.result));
            EXPECT_TRUE(Matches(temporary, holdsReference ? ER(0) : c.result));
            if (target.Kind() == VALUE_STRING) {
                // A count of 1 shows that the reference was passed on. If the move had added one
                // and left the temporary's in place, it would be 2.
                EXPECT_EQ(target.pRefString->m_refCount, 1);
            }
            if (target.Kind() == VALUE_ARRAY) {
                // The source returns a copy of array, which accounts for the one extra reference;
                // the move itself must not add another, nor make a second array.
                EXPECT_EQ(target.pArray, array.pArray);
                EXPECT_EQ(array.pArray->m_refCount, arrayRefs + 1);
            }
            if (oldCopy.Kind() == VALUE_STRING) {
                EXPECT_EQ(oldCopy.pRefString->m_refCount, oldRefs - 1);
            }

            // The target already holds the result of the previous assignment, so this also covers
            // text replacing text and an array replacing a reference to the same array.
            target = c.source();    // the same straight from an operator
            EXPECT_TRUE(Matches(target, c.result));
            if (target.Kind() == VALUE_STRING) {
                EXPECT_EQ(target.pRefString->m_refCount, 1);
            }
        }
        // Every target and temporary of the inner loop has been destroyed by now, so the array
        // must be back at its baseline. A lost or doubled release in any round would show here.
        EXPECT_EQ(array.pArray->m_refCount, arrayRefs);
    }

    QFRValue text = Str("kept");
    // The alias names text itself, so the next statement moves a value onto itself. A move that
    // released its target first, or reset its source last, would lose the only reference to the
    // record.
    QFRValue& alias = text;
    text = std::move(alias);
    EXPECT_TRUE(Matches(text, ES("kept")));
    EXPECT_EQ(text.pRefString->m_refCount, 1);
}

// A binary operator works on a copy of its left operand: the copy's reference goes
// to the result, or is released when the operator reports, and the operands keep
// their own, whether the report throws or returns.
TEST_F(Operators, BinaryOperatorsHandOnOrReleaseTheirCopy)
{
    using Op = QFRValue (*)(const QFRValue&, const QFRValue&);
    struct Case {
        const char* what;
        Op op;
        bool rightIsText;
        bool reports;       // a report leaves the result a copy of the left
    };
    // The left operand is the text "7", which reads as a number. So - and / convert it and succeed
    // with real 5 and 3.5, whereas + and * with a number on the right are refused.
    const Case cases[] = {
        {"text + text", [](const QFRValue& a, const QFRValue& b) { return a + b; }, true, false},
        {"text + number", [](const QFRValue& a, const QFRValue& b) { return a + b; }, false, true},
        {"text - number", [](const QFRValue& a, const QFRValue& b) { return a - b; }, false, false},
        {"text * number", [](const QFRValue& a, const QFRValue& b) { return a * b; }, false, true},
        {"text / number", [](const QFRValue& a, const QFRValue& b) { return a / b; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFRValue left = Str("7");
        QFRValue right = c.rightIsText ? Str("8") : Real(2);
        RefString* record = left.pRefString;
        // For a reporting operator the exception leaves before thrown is constructed. The count of
        // 1 checked below then proves that the operator's working copy was released on the way
        // out.
        std::string reported = errors_.During([&] { QFRValue thrown = c.op(left, right); });
        EXPECT_EQ(reported.empty(), !c.reports) << reported;
        EXPECT_EQ(record->m_refCount, 1);
        {
            QFRValue result;
            // The same operator again, with the report returning, so that result really receives
            // what the operator gives.
            ErrorCapture::Suppressed([&] { result = c.op(left, right); });
            // After a report the result is a copy of the left and shares its record, making 2.
            // Otherwise the result is a new text or a real and has no claim on this record.
            EXPECT_EQ(record->m_refCount, c.reports ? 2 : 1);
        }
        EXPECT_EQ(record->m_refCount, 1);
        EXPECT_TRUE(Matches(left, ES("7")));
    }
    QFRValue text = Str("ab");
    // Both operands are one object here, so the operator's copy and its right operand share a
    // record. The operand must come out unchanged and with its single reference.
    QFRValue doubled = text + text;
    EXPECT_TRUE(Matches(doubled, ES("abab")));
    EXPECT_EQ(text.pRefString->m_refCount, 1);
}

// The flags of the left operand stay with the result on every inline path.
TEST_F(Operators, InlinePathsKeepTheLeftFlags)
{
    // Binary and in-place forms are listed side by side, since each could take a separate route to
    // the same result.
    const std::function<QFRValue(const QFRValue&, const QFRValue&)> ops[] = {
        [](const QFRValue& a, const QFRValue& b) { return a + b; },
        [](const QFRValue& a, const QFRValue& b) { return a - b; },
        [](const QFRValue& a, const QFRValue& b) { QFRValue r(a); r += b; return r; },
        [](const QFRValue& a, const QFRValue& b) { QFRValue r(a); r -= b; return r; },
        [](const QFRValue& a, const QFRValue& b) { return a * b; },
        [](const QFRValue& a, const QFRValue& b) { return a / b; },
    };
    // With two lefts and two rights each operator meets all four pairings of int32 and real. The
    // values divide evenly, so / gives 3 whether it works on integers or on reals.
    const QFRValue lefts[] = {I32(6), Real(6)};
    const QFRValue rights[] = {I32(2), Real(2)};
    for (const auto& op : ops) {
        for (const QFRValue& l : lefts) {
            for (const QFRValue& r : rights) {
                QFRValue flagged = l;
                // Only the left operand is flagged, so a flag found on the result can't have come
                // from the right.
                flagged.flags = RVALUE_FLAG_OWNED;
                QFRValue result = op(flagged, r);
                EXPECT_EQ(result.flags, RVALUE_FLAG_OWNED) << Describe(l) << " with " << Describe(r);
                // Only int32 with int32 stays an int32; the three pairings that contain a real all
                // give a real.
                bool integer = l.kind == VALUE_INT32 && r.kind == VALUE_INT32;
                EXPECT_EQ(result.kind, integer ? uint32_t(VALUE_INT32) : uint32_t(VALUE_REAL));
            }
        }
    }
}

// An int32 sum or difference changes only the low half of the left's payload, as a
// 4-byte store would, and wraps at both ends.
TEST_F(Operators, Int32ResultsKeepThePayloadHighHalf)
{
    struct Case {
        int left, right;
        bool subtract;
        int result;
    };
    const Case cases[] = {
        {INT_MAX, 1, false, INT_MIN},
        {INT_MIN, -1, false, INT_MAX},
        {INT_MIN, 1, true, INT_MAX},
        {INT_MAX, -1, true, INT_MIN},
        {-5, 3, false, -2},
        {7, 7, true, 0},
    };
    // The low half of the pattern is zero, so a 32-bit payload can be put in with a plain OR.
    constexpr uint64_t kHigh = 0xABCD'0123'0000'0000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + (c.subtract ? " - " : " + ") + std::to_string(c.right));
        QFRValue left = I32(c.left);
        // The cast to uint32_t keeps a negative number from being sign-extended: -5 would
        // otherwise widen to 0xFFFFFFFFFFFFFFFB and its ones would overwrite the pattern in the
        // high half.
        left.v64 = int64_t(kHigh | uint32_t(c.left));
        const QFRValue right = I32(c.right);
        // This starts as a full copy of left, high half included, so the compound operator is held
        // to the same rule as the binary one.
        QFRValue inPlace = left;
        if (c.subtract) inPlace -= right;
        else inPlace += right;
        const QFRValue results[] = {c.subtract ? left - right : left + right, inPlace};
        for (const QFRValue& r : results) {
            // Matches looks at v32 alone, so the high half needs the separate masked comparison
            // that follows.
            EXPECT_TRUE(Matches(r, E32(c.result)));
            EXPECT_EQ(uint64_t(r.v64) & 0xFFFF'FFFF'0000'0000u, kHigh);
        }
    }
}

// A real remainder is the C library's fmod to the bit, the sign of a zero included,
// whether its operands are whole numbers (taken by an integer remainder) or not.
TEST_F(Operators, RealRemainderIsFmodToTheBit)
{
    // Up to 2^53 a double can hold every whole number. The rows at k53 - 1, k53 and well beyond it
    // sit on both sides of that limit, where an integer remainder might stop being usable.
    constexpr double k53 = 9007199254740992.0;   // 2^53
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        {7, 3},         {-7, 3},        {7, -3},         {-7, -3},       {6, 3},          {-6, 3},
        {6, -3},        {-0.0, 5},      {0.0, -5},       {4145, 6},      {5, 7},          {-5, 7},
        {k53 - 1, 7},   {-(k53 - 1), 3}, {k53, 7},       {k53 * 4, 3},   {1e300, 7},      {7.5, 2},
        {-7.5, 2},      {7, 2.5},       {1e-300, 3},     {3, k53 - 1},   {inf, 3},        {3, inf},
        {-3, inf},      {kNaN, 3},      {3, kNaN},       {1, 1e-300},
    };
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(std::to_string(a) + " % " + std::to_string(b));
        // The expected value is computed, not listed, so the signs of zeros come from fmod itself:
        // -6 % 3 is -0.0 and 6 % -3 is 0.0.
        const double want = std::fmod(a, b);
        QFRValue inPlace = Real(a);
        inPlace %= Real(b);
        // A vector, because the int32 form is added only for some rows. The range test before that
        // cast also keeps out infinity, which equals its own trunc, and NaN fails the first
        // comparison; converting either to int32_t would be undefined behaviour.
        std::vector<QFRValue> results = {Real(a) % Real(b), inPlace};
        // A whole divisor in int32 range, as code writes `x % 3`, gives the same.
        if (b == std::trunc(b) && std::fabs(b) < 2147483648.0) results.push_back(Real(a) % I32(int32_t(b)));
        for (const QFRValue& r : results) {
            ASSERT_EQ(r.Kind(), uint32_t(VALUE_REAL));
            // For a NaN only the fact of being NaN is compared, not its bits. Other results are
            // compared by bits because == would accept 0.0 where -0.0 is due.
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(r.val));
            else EXPECT_EQ(std::bit_cast<uint64_t>(r.val), std::bit_cast<uint64_t>(want)) << r.val << " vs " << want;
        }
    }
}

// Copying or moving a plain value makes the target its exact twin (the whole payload,
// the flags and the kind word), whether the two had the same flags and kind before or not.
TEST_F(Operators, PlainAssignmentMakesAnExactTwin)
{
    // Overwrites the payload without releasing anything, so it must be given only plain values. On
    // a string it would lose the pointer to the record.
    auto with = [](QFRValue v, uint32_t flags, int64_t payload) {
        v.flags = flags;
        v.v64 = payload;
        return v;
    };
    // Several entries differ in just one respect, such as the payload's high half or the flags.
    // All 81 pairs are tried, so an assignment that skipped a part because the rest looked the
    // same would be caught.
    const QFRValue values[] = {
        with(I32(0), 0, 0x1234'0000'0007),      // an int32 whose payload's high half is set
        with(I32(0), 0, 7),
        with(I32(0), RVALUE_FLAG_OWNED, 7),
        Real(2.5),
        with(Real(0), RVALUE_FLAG_OWNED, std::bit_cast<int64_t>(2.5)),
        I64(1LL << 40),
        Bool(true),
        Undef(),
        Ptr(),
    };
    for (const QFRValue& before : values) {
        for (const QFRValue& source : values) {
            SCOPED_TRACE(Describe(source) + " onto " + Describe(before) + " flags " + std::to_string(before.flags));
            QFRValue copied = before;
            copied = source;
            QFRValue moved = before;
            // The move works on a copy, since source is an element of the shared table and is
            // needed again in later rounds.
            QFRValue temporary = source;
            moved = std::move(temporary);
            for (const QFRValue* target : {&copied, &moved}) {
                // Comparing v64 checks all 64 bits whatever the kind is, so an int32 whose high
                // half was dropped would fail although its v32 is right.
                EXPECT_EQ(target->v64, source.v64);
                EXPECT_EQ(target->flags, source.flags);
                EXPECT_EQ(target->kind, source.kind);
            }
        }
    }
}

TEST(QFRValueConstruction, KindsAndConversions)
{
    // Unset is a kind of its own, different from undefined; reading such a value as text raises a
    // report, as the builder test below shows.
    EXPECT_EQ(QFRValue().kind, uint32_t(VALUE_UNSET));
    EXPECT_TRUE(Matches(QFRValue(5), ER(5)));          // an int makes a real
    // The last flag is true here and false in the I32 maker, and both give an int32.
    EXPECT_TRUE(Matches(QFRValue(5, false, true), E32(5)));
    EXPECT_TRUE(Matches(QFRValue(5LL), E64(5)));
    EXPECT_EQ(QFRValue(true).kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(QFRValue(true).val, 1.0);

    // The type sits in the top byte and the index in the bits below: 0x01000005 has type byte 1,
    // named "sprite", and index 5.
    QFRValue sprite(0x01000005, true);
    EXPECT_EQ(sprite.kind, uint32_t(VALUE_REF));
    EXPECT_STREQ(RefName(RefType(sprite)), "sprite");
    EXPECT_EQ(RefIndex(sprite), 5);
    QFRValue instance(int((14u << 24) | 3u), true);
    EXPECT_STREQ(RefName(RefType(instance)), "instance");
    EXPECT_EQ(RefIndex(instance), 3);
    // RefType does not simply return the top byte: 15 in that byte comes back as 0x4000004.
    EXPECT_EQ(RefType(QFRValue(int(15u << 24), true)), 0x4000004);

    static const char kText[] = "constant";
    {
        QFRValue text(kText, true);
        // The pointers themselves are compared. As the value refers to the caller's characters,
        // those must outlive it, which the static array ensures.
        EXPECT_EQ(static_cast<const char*>(text), kText);   // shared, not copied
    }
    // Asking a value that is not a string for its characters gives null, so a caller has to check
    // before using the pointer.
    EXPECT_EQ(static_cast<const char*>(Real(1)), nullptr);

    // The conversion cuts toward zero and does not round, so 2.9 gives 2.
    EXPECT_EQ(int(Real(2.9)), 2);
    // 2^40 does not fit in 32 bits, so a conversion that passed through int32 would lose it.
    EXPECT_EQ((long long)I64(1LL << 40), 1LL << 40);
    // A real is not true merely for being nonzero: 0.6 is true and 0.4 is false. The value 0.5 is
    // in the list below, where it is checked against BOOL_RValue.
    EXPECT_TRUE(bool(Real(0.6)));
    EXPECT_FALSE(bool(Real(0.4)));
    // Reals and bools convert inline; at the edges of int32 and off the numbers they
    // must give what the runtime's conversions give.
    const QFRValue conversions[] = {
        Real(std::nan("")), Real(INFINITY), Real(-INFINITY), Real(2147483647.9), Real(2147483648.0),
        Real(-2147483648.5), Real(-2147483649.0), Real(-0.7), Real(0.5), Bool(true), Bool(false),
        I32(-3), I64(1LL << 40),
    };
    // The reals near the ends of int32 come in pairs: 2147483647.9 still cuts to the largest int32
    // while 2147483648.0 is just outside, and -2147483648.5 cuts to the smallest while
    // -2147483649.0 is outside.
    for (const QFRValue& value : conversions) {
        SCOPED_TRACE(value.val);
        EXPECT_EQ(int(value), INT32_RValue(&value));
        EXPECT_EQ(bool(value), BOOL_RValue(&value));
    }
    // is_number goes by the kind, so the text "1" is not a number even though arithmetic would
    // convert it.
    EXPECT_TRUE(I64(1).is_number());
    EXPECT_FALSE(Str("1").is_number());
}

// ---------------------------------------------------------------- comparisons

struct ComparisonCase {
    // All six answers are written out because none can be derived by negating another. For NaN and
    // 1 only != holds, so >= is not the opposite of <.
    const char* what;
    std::function<QFRValue()> left, right;
    bool eq, ne, lt, le, gt, ge;
};

TEST_F(Operators, ComparisonsUnderTheEpsilon)
{
    // 0.1 + 0.2 is 0.30000000000000004, within the epsilon of 0.3, so <= and >= hold while < and >
    // do not. The pairs around 2^24 show a difference between kinds: 2^24 + 1 is the first whole
    // number a 32-bit float can't hold, and an int32 with that value equals the real 2^24, whereas
    // an int64 is told apart from it and is greater.
    const ComparisonCase cases[] = {
        {"0.1 + 0.2 and 0.3", [] { return Real(0.1) + Real(0.2); }, [] { return Real(0.3); },
         true, false, false, true, false, true},
        {"1 and 1.000001", [] { return Real(1); }, [] { return Real(1.000001); }, true, false, false, true, false, true},
        {"1 and 2", [] { return Real(1); }, [] { return Real(2); }, false, true, true, true, false, false},
        {"NaN and 1", [] { return Real(kNaN); }, [] { return Real(1); }, false, true, false, false, false, false},
        {"undefined and 1", [] { return Undef(); }, [] { return Real(1); }, false, true, false, false, false, false},
        {"int32 2 and real 2", [] { return I32(2); }, [] { return Real(2); }, true, false, false, true, false, true},
        {"int32 16777217 and real 16777216", [] { return I32(16777217); }, [] { return Real(16777216); },
         true, false, false, true, false, true},
        {"real 16777216 and int32 16777217", [] { return Real(16777216); }, [] { return I32(16777217); },
         true, false, false, true, false, true},
        {"int32 -5 and int32 3", [] { return I32(-5); }, [] { return I32(3); }, false, true, true, true, false, false},
        // A NaN against an integer is unequal (greater), not unordered as against a real.
        {"real NaN and int32 5", [] { return Real(kNaN); }, [] { return I32(5); }, false, true, false, false, true, true},
        {"int32 5 and real NaN", [] { return I32(5); }, [] { return Real(kNaN); }, false, true, false, false, true, true},
        {"real NaN and int64 5", [] { return Real(kNaN); }, [] { return I64(5); }, false, true, false, false, true, true},
        {"int64 16777217 and real 16777216", [] { return I64(16777217); }, [] { return Real(16777216); },
         false, true, false, false, true, true},
        {"string a and string b", [] { return Str("a"); }, [] { return Str("b"); }, false, true, true, true, false, false},
        {"string 10 and real 10", [] { return Str("10"); }, [] { return Real(10); }, true, false, false, true, false, true},
        {"string TRUE and bool", [] { return Str("TRUE"); }, [] { return Bool(true); }, true, false, false, true, false, true},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both operands are built once and used by all six operators, so a comparison that altered
        // an operand would upset the ones after it.
        QFRValue a = c.left(), b = c.right();
        EXPECT_EQ(a == b, c.eq);
        EXPECT_EQ(a != b, c.ne);
        EXPECT_EQ(a < b, c.lt);
        EXPECT_EQ(a <= b, c.le);
        EXPECT_EQ(a > b, c.gt);
        EXPECT_EQ(a >= b, c.ge);
        // None of these rows may report, not even the ones with undefined or with text that has to
        // be converted to a number.
        EXPECT_EQ(errors_.Take(), "");
    }
    // A number on either side is taken as a real value.
    EXPECT_TRUE(I32(3) == 3);
    EXPECT_TRUE(2.5 < Real(3));
    EXPECT_TRUE(3 >= I64(3));
}

// Two reals take the operators' own short way; its every answer is QFCompareVal's, the
// comparison every other path of the runtime makes, over values at and around the
// epsilon, infinities, NaN and reals with flags, under the start's epsilon and a wider one.
TEST_F(Operators, TwoRealsCompareAsTheGeneralComparison)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The offsets lie on both sides of each epsilon: 1 and 1 + 2e-5 differ under 1e-05 but are
    // equal under 1e-3, and 1 + 1e-3 sits at the edge of the wider one.
    const double values[] = {0,    1,       -1,        1 + 1e-5, 1 + 2e-5,  1 - 2e-5, 1e-6, -1e-6, 0.3,
                             -inf, inf,     kNaN,      -kNaN,    1e300,     -1e300,   5e-324, 1 + 1e-3};
    // The epsilon is a global that other tests compare under, so it is put back at the end. A
    // failing EXPECT does not leave the function, so the restoring line is still reached.
    const double saved = g_TWSMathEpsilon;
    for (double epsilon : {1e-05, 1e-3}) {
        g_TWSMathEpsilon = epsilon;
        for (double l : values)
            for (double r : values)
                for (uint32_t flags : {0u, 3u}) {
                    SCOPED_TRACE(::testing::Message() << l << " and " << r << ", flags " << flags << ", epsilon " << epsilon);
                    QFRValue a = Real(l), b = Real(r);
                    // Only the left operand gets flags, which must not affect the outcome.
                    a.flags = flags;
                    // The answer is -1 for less, 0 for equal and 1 for greater. Anything else
                    // means unordered, and then != is the only operator that holds, which is why
                    // <= and >= are spelled out as two accepted answers each.
                    const int c = QFCompareVal(&a, &b, epsilon, false);
                    EXPECT_EQ(a == b, c == 0);
                    EXPECT_EQ(a != b, c != 0);
                    EXPECT_EQ(a < b, c == -1);
                    EXPECT_EQ(a <= b, c == -1 || c == 0);
                    EXPECT_EQ(a > b, c == 1);
                    EXPECT_EQ(a >= b, c == 0 || c == 1);
                    // The forms with a plain double on one side must agree too, once with the
                    // number on the right and once on the left.
                    EXPECT_EQ(a < r, c == -1);
                    EXPECT_EQ(l >= b, c == 0 || c == 1);
                }
    }
    g_TWSMathEpsilon = saved;
    EXPECT_EQ(errors_.Take(), "");
}

TEST_F(Operators, OrderingReportsWhatEqualityIgnores)
{
    QFRValue text = Str("abc");
    // Text that is not a number is simply unequal to a real, with no report. The same pair under <
    // has to be converted to be ordered, and that conversion is what reports.
    EXPECT_FALSE(text == Real(10));
    EXPECT_EQ(errors_.Take(), "");
    EXPECT_NE(errors_.During([&] { (void)(text < Real(10)); }).find("unable to convert string \"abc\" to float"),
              std::string::npos);
    // When the report returns, the ordering answers false.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_FALSE(text < Real(10)); }));

    QFRValue array;
    // The value would otherwise be unset, so it is made undefined before MakeArrayValue turns it
    // into an array.
    SetUndefined(&array);
    MakeArrayValue(&array, nullptr);
    EXPECT_FALSE(array == Real(1));
    EXPECT_EQ(errors_.Take(), "");
    EXPECT_NE(errors_.During([&] { (void)(array <= Real(1)); }).find("Illegal array use"), std::string::npos);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_FALSE(array <= Real(1)); }));
}

TEST_F(Operators, EpsilonSetter)
{
    // Calls the built-in function directly with one argument, so the checks that follow see how it
    // treats its input rather than a plain store to the global.
    auto set = [](double e) {
        RValue result, arg;
        SetUndefined(&result);
        SetReal(&arg, e);
        F_MathSetEpsilon(result, nullptr, nullptr, 1, &arg);
    };
    set(0);
    // Zero is not stored as it is: the setter raises it to 1e-11, so comparisons keep a small
    // tolerance.
    EXPECT_EQ(g_TWSMathEpsilon, 1e-11);
    // The difference of 1e-6 is far above 1e-11, so the two values that are equal at 1e-05 are now
    // different.
    EXPECT_FALSE(Real(1) == Real(1.000001));
    for (double ignored : {1.0, -0.5, kNaN}) {
        set(ignored);
        // The refused values leave the previous setting in place; they are not clamped to a limit
        // as 0 is.
        EXPECT_EQ(g_TWSMathEpsilon, 1e-11);
    }
    set(0.5);
    // A difference of 0.4 is inside the tolerance of 0.5, so 0.5 was accepted where 1.0 was not.
    EXPECT_TRUE(Real(1) == Real(1.4));
    set(1e-05);
    // The last call also leaves the epsilon at 1e-05, which matters because it is global and other
    // tests here expect 1 and 1.000001 to be equal.
    EXPECT_TRUE(Real(1) == Real(1.000001));
}

// ---------------------------------------------------------------- elements

TEST_F(Operators, ElementAccess)
{
    QFRValue a = Undef();
    *a(1) = Real(20);               // a write makes the array and grows it
    PopContextStack();
    // An ASSERT, because the lines after it follow pArray, which means something only when the
    // value is an array.
    ASSERT_EQ(a.Kind(), uint32_t(VALUE_ARRAY));
    // Writing index 1 first gives a length of 2, as index 0 comes into being along with it.
    EXPECT_EQ(a.pArray->length, 2);
    EXPECT_TRUE(Matches(*a[1], ER(20)));
    EXPECT_EQ(errors_.Take(), "");

    // Index 2 is the first one past the end, so it catches a bounds check that is off by one.
    EXPECT_NE(errors_.During([&] { a[2]; }).find("index out of bounds request 2 maximum size is 2"), std::string::npos);
    // When the report returns, the read gives an undefined scratch value.
    QFRValue* missing = nullptr;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { missing = a[2]; }));
    // The read must give a usable pointer even after a report, as the result of an element access
    // is dereferenced straight away. The ASSERT protects the next line.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Kind(), uint32_t(VALUE_UNDEFINED));

    QFRValue number = Real(1);
    EXPECT_NE(errors_.During([&] { number[0]; }).find("trying to index variable that is not an array"),
              std::string::npos);
    // Indexing a value that is not an array gives back the address of the value itself, so
    // number[0] then reads as number.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(number[0], &number); }));

    // A write to a negative index still yields a pointer that is not null, so an assignment
    // through it has somewhere to go.
    QFRValue* unwritable = a(-1);
    PopContextStack();
    ASSERT_NE(unwritable, nullptr);
    // One pop after the failed write access leaves the stack empty, so that access must not leave
    // anything extra on it.
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

// ---------------------------------------------------------------- builders and blocks

TEST(QFStrBuilderTest, GrowsByHalfAgainAndEmptiesOnAnswer)
{
    QFStrBuilder b;
    // An empty builder answers with empty text rather than null, so callers can use the pointer
    // without a check.
    EXPECT_STREQ(b.buffer(), "");
    b << "abc";
    EXPECT_EQ(b.m_capacity, 6);         // (3 + 1) * 3 / 2
    // Appending null adds nothing. The eight characters and their terminator then fill the
    // capacity of 9 exactly, so a growth check that forgot the terminator would write one byte too
    // far.
    b << nullptr << "defgh";
    EXPECT_EQ(b.m_capacity, 9);         // 6 * 3 / 2
    EXPECT_STREQ(b.buffer(), "abcdefgh");
    b << "ijklmnopqrstuvwxyz";           // 9 * 3 / 2 is too small: (8 + 18 + 1) * 3 / 2
    // The need is 27 bytes with the terminator, and 27 * 3 / 2 is 40 in integer division. Growing
    // to 13 by the usual step would not hold the text.
    EXPECT_EQ(b.m_capacity, 40);
    // Values are appended as their text, so the int32 7 adds "7". The total of 28 characters and a
    // terminator still fits in 40.
    b << QFRValue(7, false, false) << Str("!");
    // The result is compared at once, because answer also resets the builder and later appends
    // start again from the beginning.
    EXPECT_STREQ(b.answer(), "abcdefghijklmnopqrstuvwxyz7!");
    EXPECT_EQ(b.m_length, 0);
    EXPECT_STREQ(b.buffer(), "");
    b << "again";
    EXPECT_STREQ(b.buffer(), "again");
}

// A value whose text raises a report leaves the builder as it was, and nothing
// allocated for the text stays behind (the leak checker would see it).
TEST(QFStrBuilderTest, AValueThatRaisesLeavesTheBuilderAsItWas)
{
    RaisedErrors raised;
    ErrorCapture errors;
    QFStrBuilder b;
    b << "kept";
    // Default construction leaves the kind unset, and that is what makes the conversion to text
    // fail.
    const QFRValue unset;
    // The exception passes through operator<<, so the text has to be obtained before the builder's
    // length or contents are changed. The old text must still be there afterwards.
    EXPECT_NE(errors.During([&] { b << unset; }).find("STRING argument is unset"), std::string::npos);
    EXPECT_STREQ(b.buffer(), "kept");
}

TEST(QFLocalArgsTest, PadsWithUndefinedAndReleasesItsCopies)
{
    QFRValue text = Str("arg");
    QFRValue number = Real(2);
    // Arguments are passed as pointers to the caller's own values, so only a copy can keep the
    // callee's writes away from them.
    QFRValue* given[] = {&text, &number};
    {
        // Two arguments are given and four are wanted, so slots 2 and 3 are filled in as
        // undefined.
        QFLocalArgs local(2, 4, given);
        ASSERT_EQ(local.m_count, 4);
        // The copied text shares the caller's record, which therefore has one more holder for as
        // long as local lives.
        EXPECT_EQ(text.pRefString->m_refCount, 2);
        EXPECT_TRUE(Matches(*local.m_args[0], ES("arg")));
        EXPECT_TRUE(Matches(*local.m_args[1], ER(2)));
        EXPECT_EQ(local.m_args[3]->Kind(), uint32_t(VALUE_UNDEFINED));
        *local.m_args[1] = Str("changed");  // the caller's value is not touched
    }
    // Leaving the block destroys local and gives back its reference to the text. A count of 2 here
    // would mean that the copy leaked.
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    EXPECT_TRUE(Matches(number, ER(2)));

    // When more arguments are given than wanted, none is cut off: with 2 given and 1 wanted the
    // count is 2, the larger of the two.
    QFLocalArgs more(2, 1, given);
    EXPECT_EQ(more.m_count, 2);
}

TEST(SQFCaseEntryTest, FirstEqualLabelWins)
{
    // Labels of different kinds share one table. The entries for the real 3.0 and the int32 3 are
    // there on purpose to make the order of the entries matter.
    static const SQFCaseEntry table[] = {
        {QFRValue(1.0), 10},
        {QFRValue("a", true), 11},
        {QFRValue(3.0), 12},
        {QFRValue(3, false, false), 13},
    };
    // The int32 3 equals the real label 3.0, so the search stops at 12 and does not go on to the
    // int32 label with 13, although that one has the same kind. Reordering the entries would
    // change the answer.
    EXPECT_EQ(SQFCaseEntry::Select(QFRValue(3, false, false), table, 4, -1), 12);
    // Labels are matched under the epsilon as well, so 1.000001 selects the label 1.0.
    EXPECT_EQ(SQFCaseEntry::Select(QFRValue(1.000001), table, 4, -1), 10);
    // The value has a record of its own, separate from the label's, so it is the characters that
    // are matched and not the pointers.
    EXPECT_EQ(SQFCaseEntry::Select(Str("a"), table, 4, -1), 11);
    // With no equal label the last argument is returned. Text set against the number labels counts
    // as a mismatch on the way.
    EXPECT_EQ(SQFCaseEntry::Select(Str("b"), table, 4, -1), -1);
}

} // namespace
