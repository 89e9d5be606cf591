/*
 * Turns a fault into the fixed text of a crash report and reads such a report back. faultCodeFor
 * maps a signal number and si_code onto a fault code, and faultName looks that code up in
 * kFaultNames. formatCrashReport writes the name, address, thread, recorded context, version texts
 * and register block through Appender, a writer bounded by the caller's buffer that neither
 * allocates nor calls library formatting. parseCrashReport splits the text on newlines and checks
 * the line layout that formatCrashReport produces, so a change to one needs the same change to the
 * other.
 */
#include "core/CrashReport.h"

#include <QList>
#include <csignal>

namespace pinwell {

namespace {

// One row of the name table. Several codes may share a name, as both divisions by zero do.
struct FaultRow
{
    quint32 code;
    const char* name;
};

// The report's names, spelling included ("Privledged"), since people search
// support notes for the exact text they saw.
constexpr FaultRow kFaultNames[] = {
    {FaultCode::GuardPage, "Guarded Page Exception"},
    {FaultCode::DatatypeMisalignment, "Datatype Misalignment"},
    {FaultCode::Breakpoint, "Breakpoint Exception"},
    {FaultCode::SingleStep, "SingleStep Exception"},
    {FaultCode::AccessViolation, "Access Violation"},
    {FaultCode::InPageError, "PageFault Error"},
    {FaultCode::InvalidHandle, "Invalid Handle"},
    {FaultCode::IllegalInstruction, "Illegal Instruction"},
    {FaultCode::NoncontinuableException, "Noncontinuable Exception"},
    {FaultCode::InvalidDisposition, "Invalid Disposition"},
    {FaultCode::ArrayBoundsExceeded, "Array Bounds Violation"},
    {FaultCode::FloatDenormalOperand, "Floating Denormal"},
    {FaultCode::FloatDivideByZero, "Divided by Zero"},
    {FaultCode::FloatInexactResult, "Inexact Result"},
    {FaultCode::FloatInvalidOperation, "Invalid Operation"},
    {FaultCode::FloatOverflow, "Overflow Exception"},
    {FaultCode::FloatStackCheck, "Stack Check Exception"},
    {FaultCode::FloatUnderflow, "Underflow Exception"},
    {FaultCode::IntegerDivideByZero, "Divided by Zero"},
    {FaultCode::IntegerOverflow, "Overflow Exception"},
    {FaultCode::PrivilegedInstruction, "Privledged Instruction"},
    {FaultCode::StackOverflow, "Stack Overflow Exception"},
};

// A bounded writer into a caller's buffer: text that does not fit is dropped,
// never written past the end.
class Appender
{
public:
    // Any hexDigits other than 16 becomes 8, so hex() only ever pads to 8 or 16 digits. limit is
    // the most characters written, not counting the terminator.
    Appender(char* out, std::size_t limit, int hexDigits)
        : out_(out), limit_(limit), hexDigits_(hexDigits == 16 ? 16 : 8)
    {
    }

    // A null pointer writes nothing.
    void text(const char* s)
    {
        for (; s != nullptr && *s != '\0'; ++s)
            put(*s);
    }

    // Text that must stay on its line: control characters become blanks.
    void line(const char* s)
    {
        for (; s != nullptr && *s != '\0'; ++s)
            put(static_cast<unsigned char>(*s) < 0x20 ? ' ' : *s);
    }

    // Digits are collected lowest first and written in reverse: -42 gives digits {2, 4}, then '-',
    // '4', '2'. Negating in unsigned arithmetic keeps the most negative long long from
    // overflowing.
    void decimal(long long value)
    {
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            put('-');
        while (n > 0)
            put(digits[--n]);
    }

    void hex(quint64 value)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        // Pads with leading zeros to the width: with 8 digits, 0x1A becomes 0000001A. A value
        // above 32 bits always takes 16 digits, so no high digit is lost.
        const int width = value > 0xFFFFFFFFull ? 16 : hexDigits_;
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            put(kDigits[(value >> shift) & 0xF]);
    }

    std::size_t length() const { return length_; }

private:
    // Every write goes through here, so the buffer is never overrun. Once length_ reaches limit_,
    // the rest of the report is silently dropped.
    void put(char c)
    {
        if (length_ < limit_)
            out_[length_++] = c;
    }

    char* out_;
    std::size_t limit_;
    int hexDigits_;
    std::size_t length_ = 0;
};

} // namespace

// A linear scan of the table; the first row with the code wins.
const char* faultName(quint32 code)
{
    for (const FaultRow& row : kFaultNames) {
        if (row.code == code)
            return row.name;
    }
    return "Unknown Exception";
}

quint32 faultCodeFor(int signo, int siCode, bool stackOverflow)
{
    // SIGABRT, SIGSYS and any other signal fall to Unknown, as do si_codes not listed below.
    switch (signo) {
    case SIGSEGV:
        return stackOverflow ? FaultCode::StackOverflow : FaultCode::AccessViolation;
    case SIGBUS:
        if (stackOverflow)
            return FaultCode::StackOverflow;
        switch (siCode) {
        case BUS_ADRALN:
            return FaultCode::DatatypeMisalignment;
        case BUS_ADRERR:
        case BUS_OBJERR:
            // A mapped file that shrank under us: the page cannot be brought in.
            return FaultCode::InPageError;
        default:
            return FaultCode::Unknown;
        }
    case SIGILL:
        // Privileged opcodes and privileged registers both count as a privileged instruction;
        // every other SIGILL is an illegal instruction.
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? FaultCode::PrivilegedInstruction
                                                            : FaultCode::IllegalInstruction;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV:
            return FaultCode::IntegerDivideByZero;
        case FPE_INTOVF:
            return FaultCode::IntegerOverflow;
        case FPE_FLTDIV:
            return FaultCode::FloatDivideByZero;
        case FPE_FLTOVF:
            return FaultCode::FloatOverflow;
        case FPE_FLTUND:
            return FaultCode::FloatUnderflow;
        case FPE_FLTRES:
            return FaultCode::FloatInexactResult;
        case FPE_FLTINV:
            return FaultCode::FloatInvalidOperation;
        case FPE_FLTSUB:
            return FaultCode::ArrayBoundsExceeded;
        default:
            return FaultCode::Unknown;
        }
    case SIGTRAP:
        // Only a trace trap is a single step; every other SIGTRAP is reported as a breakpoint.
        return siCode == TRAP_TRACE ? FaultCode::SingleStep : FaultCode::Breakpoint;
    default:
        return FaultCode::Unknown;
    }
}

std::size_t formatCrashReport(const FaultFacts& facts, const FixedTexts& texts, char* out,
                              std::size_t capacity)
{
    // Nothing can be written, not even the terminator, so the length is 0.
    if (out == nullptr || capacity == 0)
        return 0;
    // One byte is kept for the NUL: capacity 100 gives limit 99, and capacity 5000 gives 2047.
    const std::size_t limit =
        capacity - 1 < MaxCrashReportLength ? capacity - 1 : MaxCrashReportLength;
    Appender a(out, limit, texts.hexDigits);

    a.text("Pinwell\r\n\r\n");
    a.text(faultName(facts.code));
    a.text(" at Address: ");
    a.hex(facts.address);
    a.text(" on Thread ");
    a.decimal(facts.thread);
    a.text("\r\n");

    a.text("Field: ");
    a.decimal(facts.field);
    a.text("  Lastfield: ");
    a.decimal(facts.lastField);
    a.text("  Event: ");
    a.decimal(facts.event);
    a.text("  Keycode: ");
    a.decimal(facts.keyCode);
    a.text("  Accepted: ");
    a.decimal(facts.accepted);
    if (facts.window != nullptr && facts.window[0] != '\0') {
        a.text("  Window: ");
        a.line(facts.window);
    }
    a.text("\r\n\r\n");

    a.text(texts.osVersion);
    a.text("\r\n");
    a.text("Lib Version: ");
    a.text(texts.libVersion);
    a.text("  Exe Version: ");
    a.text(texts.exeVersion);
    a.text("\r\n\r\n");

    const FaultRegisters& r = facts.registers;
    // Each label carries its own separator, so the block is three lines of four, four and two
    // registers, each line opening with CRLF.
    const struct
    {
        const char* label;
        quint64 value;
    } registers[] = {
        {"\r\nEAX=", r.eax}, {"   EBX=", r.ebx},   {"   ECX=", r.ecx}, {"   EDX=", r.edx},
        {"\r\nESI=", r.esi}, {"   EDI=", r.edi},   {"   EBP=", r.ebp}, {"   ESP=", r.esp},
        {"\r\nEIP=", r.eip}, {"   FLG=", r.flags},
    };
    a.text("Registers:");
    for (const auto& reg : registers) {
        a.text(reg.label);
        a.hex(reg.value);
    }

    // length is at most limit, which is at most capacity - 1, so the terminator always fits.
    out[a.length()] = '\0';
    return a.length();
}

bool parseCrashReport(const QByteArray& text, CrashReport& report)
{
    // Reset first, so a false return leaves unmatched lines empty rather than holding a previous
    // report's text.
    report = CrashReport();
    report.fullText = QString::fromUtf8(text);
    // "Pinwell", blank, line 1, line 2, blank, system, line 3, blank, registers.
    const QList<QByteArray> lines = text.split('\n');
    // An index past the end gives an empty line. A trailing CR from the CRLF line ends is dropped
    // before decoding.
    auto lineAt = [&lines](int i) {
        QByteArray line = i < lines.size() ? lines.at(i) : QByteArray();
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    };
    if (lines.size() < 7 || lineAt(0) != QLatin1String("Pinwell") || !lineAt(1).isEmpty())
        return false;
    report.line1 = lineAt(2);
    report.line2 = lineAt(3);
    report.line3 = lineAt(6);
    // line1, line2 and line3 are already set even when this returns false.
    return lineAt(4).isEmpty() && report.line2.startsWith(QLatin1String("Field: ")) &&
           report.line3.startsWith(QLatin1String("Lib Version: "));
}

} // namespace pinwell
