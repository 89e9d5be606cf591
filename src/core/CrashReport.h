#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>

namespace pinwell {

// The fault codes the crash report names. They keep the Windows exception
// numbers so that a report reads the same whatever the platform; the signal
// handler maps each POSIX signal onto one of them.
namespace FaultCode {
inline constexpr quint32 GuardPage = 0x80000001;
inline constexpr quint32 DatatypeMisalignment = 0x80000002;
inline constexpr quint32 Breakpoint = 0x80000003;
inline constexpr quint32 SingleStep = 0x80000004;
inline constexpr quint32 AccessViolation = 0xC0000005;
inline constexpr quint32 InPageError = 0xC0000006;
inline constexpr quint32 InvalidHandle = 0xC0000008;
inline constexpr quint32 IllegalInstruction = 0xC000001D;
inline constexpr quint32 NoncontinuableException = 0xC0000025;
inline constexpr quint32 InvalidDisposition = 0xC0000026;
inline constexpr quint32 ArrayBoundsExceeded = 0xC000008C;
inline constexpr quint32 FloatDenormalOperand = 0xC000008D;
inline constexpr quint32 FloatDivideByZero = 0xC000008E;
inline constexpr quint32 FloatInexactResult = 0xC000008F;
inline constexpr quint32 FloatInvalidOperation = 0xC0000090;
inline constexpr quint32 FloatOverflow = 0xC0000091;
inline constexpr quint32 FloatStackCheck = 0xC0000092;
inline constexpr quint32 FloatUnderflow = 0xC0000093;
inline constexpr quint32 IntegerDivideByZero = 0xC0000094;
inline constexpr quint32 IntegerOverflow = 0xC0000095;
inline constexpr quint32 PrivilegedInstruction = 0xC0000096;
inline constexpr quint32 StackOverflow = 0xC00000FD;
// abort() and other faults without a number of their own. Not in the table,
// so they are named "Unknown Exception".
inline constexpr quint32 Unknown = 0xE0000000;
} // namespace FaultCode

// The name a crash report gives a fault code; "Unknown Exception" for a code
// the table does not list. Safe to call from a signal handler.
const char* faultName(quint32 code);

// The fault code for a signal as the kernel delivered it. stackOverflow says
// the faulting address lay at the end of the faulting thread's stack.
// Safe to call from a signal handler.
quint32 faultCodeFor(int signo, int siCode, bool stackOverflow);

// The register block of a report, under the names it has always had. On
// x86-64 the slots hold the whole RAX, RBX, RCX, RDX, RSI, RDI, RBP, RSP, RIP
// and RFLAGS; see CrashHandler.cpp for other processors.
struct FaultRegisters
{
    quint64 eax = 0, ebx = 0, ecx = 0, edx = 0;
    quint64 esi = 0, edi = 0, ebp = 0, esp = 0;
    quint64 eip = 0, flags = 0;
};

// Everything one report says, gathered by the signal handler.
struct FaultFacts
{
    quint32 code = FaultCode::Unknown;
    quint64 address = 0; // the instruction that faulted
    long thread = 0;
    int field = 0, lastField = 0, event = 0, keyCode = 0, accepted = 0;
    // The focused window and control by name; line 2 names it when not empty.
    const char* window = "";
    FaultRegisters registers;
};

// The texts that do not change during a run, prepared before any fault.
struct FixedTexts
{
    const char* osVersion = "";
    const char* libVersion = "";
    const char* exeVersion = "";
    // Digits of an address or register: 8, or 16 where they are 64 bits wide.
    // A value too large for the digits gets 16 all the same, never cut.
    int hexDigits = 8;
};

// A report holds at most this many characters.
inline constexpr std::size_t MaxCrashReportLength = 2047;

// Writes the report into out, NUL-terminated, and returns its length (at most
// MaxCrashReportLength and less than capacity). Hex values are upper case
// with texts.hexDigits digits. Uses no allocation and no library formatting,
// so a signal handler may call it.
std::size_t formatCrashReport(const FaultFacts& facts, const FixedTexts& texts, char* out,
                              std::size_t capacity);

// A report as the crash window shows it: the three lines and the whole text.
struct CrashReport
{
    QString line1;
    QString line2;
    QString line3;
    QString fullText;
};

// Reads the three lines back out of a report written by formatCrashReport.
// Returns false, leaving lines it cannot find empty, when the text does not
// have the report's shape; fullText is always the whole text.
bool parseCrashReport(const QByteArray& text, CrashReport& report);

} // namespace pinwell
