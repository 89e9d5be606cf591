/*
 * Tests the crash reporting pieces that need no real fault. faultCodeFor maps a signal, its
 * si_code and a stack-overflow flag to a fault code, and faultName maps a code to its printed
 * name. formatCrashReport writes FaultFacts and FixedTexts as CR LF text into a caller's buffer
 * and returns the length, and parseCrashReport reads such text back into three lines plus the full
 * text. Most cases format sampleFacts() with kTexts and compare exact strings. The last test
 * covers the report folder: its path under a data directory, pruning to the newest
 * KeptCrashReports files, and the modes prune leaves.
 */
#include "core/CrashReport.h"

#include "core/CrashReportFolder.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace pinwell;

namespace {

TEST(CrashReportTest, FaultNamesFollowTheTableAndNameEverythingElseUnknown)
{
    // Two codes each share Divided by Zero and Overflow Exception, and codes just beside listed
    // ones, plus FaultCode::Unknown, must fall through to Unknown Exception.
    const struct
    {
        quint32 code;
        const char* name;
    } cases[] = {
        {0x80000001, "Guarded Page Exception"},
        {0x80000002, "Datatype Misalignment"},
        {0x80000003, "Breakpoint Exception"},
        {0x80000004, "SingleStep Exception"},
        {0xC0000005, "Access Violation"},
        {0xC0000006, "PageFault Error"},
        {0xC0000008, "Invalid Handle"},
        {0xC000001D, "Illegal Instruction"},
        {0xC0000025, "Noncontinuable Exception"},
        {0xC0000026, "Invalid Disposition"},
        {0xC000008C, "Array Bounds Violation"},
        {0xC000008D, "Floating Denormal"},
        {0xC000008E, "Divided by Zero"},
        {0xC000008F, "Inexact Result"},
        {0xC0000090, "Invalid Operation"},
        {0xC0000091, "Overflow Exception"},
        {0xC0000092, "Stack Check Exception"},
        {0xC0000093, "Underflow Exception"},
        {0xC0000094, "Divided by Zero"},
        {0xC0000095, "Overflow Exception"},
        {0xC0000096, "Privledged Instruction"},
        {0xC00000FD, "Stack Overflow Exception"},
        // Neighbours of listed codes and our own code for abort().
        {0x00000000, "Unknown Exception"},
        {0x80000000, "Unknown Exception"},
        {0xC0000007, "Unknown Exception"},
        {0xC00000FE, "Unknown Exception"},
        {0xC0000409, "Unknown Exception"},
        {FaultCode::Unknown, "Unknown Exception"},
    };
    // Compared as C strings, so the exact spelling in the table is what faultName must return.
    for (const auto& c : cases)
        EXPECT_STREQ(faultName(c.code), c.name) << std::hex << c.code;
}

// The stackOverflow flag turns either SIGSEGV code into StackOverflow; a SIGSEGV sent by kill
// still counts as an access violation, while a SIGBUS or SIGFPE sent by kill, an abort and SIGSYS
// give Unknown.
TEST(CrashReportTest, SignalsMapOntoFaultCodes)
{
    const struct
    {
        const char* what;
        int signo;
        int siCode;
        bool stackOverflow;
        quint32 code;
    } cases[] = {
        {"null write", SIGSEGV, SEGV_MAPERR, false, FaultCode::AccessViolation},
        {"write to read-only", SIGSEGV, SEGV_ACCERR, false, FaultCode::AccessViolation},
        {"guard page", SIGSEGV, SEGV_MAPERR, true, FaultCode::StackOverflow},
        {"guard page, access", SIGSEGV, SEGV_ACCERR, true, FaultCode::StackOverflow},
        {"kill -SEGV", SIGSEGV, SI_USER, false, FaultCode::AccessViolation},
        {"misaligned", SIGBUS, BUS_ADRALN, false, FaultCode::DatatypeMisalignment},
        {"mapped file shrank", SIGBUS, BUS_OBJERR, false, FaultCode::InPageError},
        {"no such address", SIGBUS, BUS_ADRERR, false, FaultCode::InPageError},
        {"bus from kill", SIGBUS, SI_USER, false, FaultCode::Unknown},
        {"undefined opcode", SIGILL, ILL_ILLOPN, false, FaultCode::IllegalInstruction},
        {"privileged opcode", SIGILL, ILL_PRVOPC, false, FaultCode::PrivilegedInstruction},
        {"privileged register", SIGILL, ILL_PRVREG, false, FaultCode::PrivilegedInstruction},
        {"integer divide", SIGFPE, FPE_INTDIV, false, FaultCode::IntegerDivideByZero},
        {"integer overflow", SIGFPE, FPE_INTOVF, false, FaultCode::IntegerOverflow},
        {"float divide", SIGFPE, FPE_FLTDIV, false, FaultCode::FloatDivideByZero},
        {"float overflow", SIGFPE, FPE_FLTOVF, false, FaultCode::FloatOverflow},
        {"float underflow", SIGFPE, FPE_FLTUND, false, FaultCode::FloatUnderflow},
        {"float inexact", SIGFPE, FPE_FLTRES, false, FaultCode::FloatInexactResult},
        {"float invalid", SIGFPE, FPE_FLTINV, false, FaultCode::FloatInvalidOperation},
        {"subscript", SIGFPE, FPE_FLTSUB, false, FaultCode::ArrayBoundsExceeded},
        {"fpe from kill", SIGFPE, SI_USER, false, FaultCode::Unknown},
        {"breakpoint", SIGTRAP, TRAP_BRKPT, false, FaultCode::Breakpoint},
        {"int3", SIGTRAP, SI_KERNEL, false, FaultCode::Breakpoint},
        {"single step", SIGTRAP, TRAP_TRACE, false, FaultCode::SingleStep},
        {"abort", SIGABRT, SI_TKILL, false, FaultCode::Unknown},
        {"bad system call", SIGSYS, 1, false, FaultCode::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(faultCodeFor(c.signo, c.siCode, c.stackOverflow), c.code) << c.what;
}

FaultFacts sampleFacts()
{
    FaultFacts facts;
    facts.code = FaultCode::AccessViolation;
    facts.address = 0x0040A1B2;
    facts.thread = 4242;
    facts.field = 12;
    facts.lastField = -3;
    facts.event = 0x511;
    facts.keyCode = 65;
    facts.accepted = 0;
    FaultRegisters& r = facts.registers;
    r.eax = 0x1;
    r.ebx = 0xABCDEF;
    r.ecx = 0;
    r.edx = 0xFFFFFFFF;
    // esi, edi, ebp and esp need more than 8 digits, which shows the register width is a minimum
    // and never truncates.
    r.esi = 0x100000000ull;
    r.edi = 0x7FFDDEADBEEF0000ull;
    r.ebp = 0x7FFC00001000ull;
    r.esp = 0x7FFC00000FF8ull;
    r.eip = 0x0040A1B2;
    r.flags = 0x10246;
    return facts;
}

// hexDigits keeps its default here, which the outputs below show as 8 digits.
const FixedTexts kTexts{"Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64", "Qt 6.4.2", "5.03"};

TEST(CrashReportTest, ReportHasTheFixedLayout)
{
    const std::string head = "Pinwell\r\n\r\n";
    const std::string middle =
        "Field: 12  Lastfield: -3  Event: 1297  Keycode: 65  Accepted: 0\r\n\r\n"
        "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64\r\n"
        "Lib Version: Qt 6.4.2  Exe Version: 5.03\r\n\r\n"
        "Registers:";
    // Registers go four to a line, separated by three spaces; at width 8 ESI still prints all 16
    // digits, while EAX is padded to 8.
    const struct
    {
        int hexDigits;
        std::string line1;
        std::string registers;
    } cases[] = {
        // 32-bit width; values that need more digits still get all of them.
        {8, "Access Violation at Address: 0040A1B2 on Thread 4242\r\n",
         "\r\nEAX=00000001   EBX=00ABCDEF   ECX=00000000   EDX=FFFFFFFF"
         "\r\nESI=0000000100000000   EDI=7FFDDEADBEEF0000   EBP=00007FFC00001000"
         "   ESP=00007FFC00000FF8"
         "\r\nEIP=0040A1B2   FLG=00010246"},
        {16, "Access Violation at Address: 000000000040A1B2 on Thread 4242\r\n",
         "\r\nEAX=0000000000000001   EBX=0000000000ABCDEF   ECX=0000000000000000"
         "   EDX=00000000FFFFFFFF"
         "\r\nESI=0000000100000000   EDI=7FFDDEADBEEF0000   EBP=00007FFC00001000"
         "   ESP=00007FFC00000FF8"
         "\r\nEIP=000000000040A1B2   FLG=0000000000010246"},
    };
    for (const auto& c : cases) {
        FixedTexts texts = kTexts;
        texts.hexDigits = c.hexDigits;
        // One byte beyond the longest report leaves room for the terminating NUL.
        char out[MaxCrashReportLength + 1];
        const std::size_t length = formatCrashReport(sampleFacts(), texts, out, sizeof out);
        const std::string expected = head + c.line1 + middle + c.registers;
        EXPECT_EQ(std::string(out), expected) << c.hexDigits;
        EXPECT_EQ(length, expected.size());
    }
}

TEST(CrashReportTest, ReportIsCutAtTheLimitAndNeverWritesPastTheBuffer)
{
    // A 5000-character system line alone exceeds the limit, so the report must be cut.
    const std::string longSystem(5000, 'x');
    const FixedTexts texts{longSystem.c_str(), "Qt 6.4.2", "5.03"};

    char big[4096];
    // Filling with # shows every written byte: the terminator is at index MaxCrashReportLength and
    // the byte after it still holds #.
    std::memset(big, '#', sizeof big);
    const std::size_t length = formatCrashReport(sampleFacts(), texts, big, sizeof big);
    EXPECT_EQ(length, MaxCrashReportLength);
    EXPECT_EQ(std::strlen(big), MaxCrashReportLength);
    EXPECT_EQ(big[MaxCrashReportLength + 1], '#');

    // A smaller buffer than a whole report: cut to fit, terminated, and the
    // byte after the buffer untouched.
    char small[65];
    small[64] = '#';
    // With size 64 the result is 63 characters plus NUL: 11 for Pinwell and the blank line, and 52
    // for the first line, which ends exactly before its CR LF.
    const std::size_t cut = formatCrashReport(sampleFacts(), kTexts, small, 64);
    EXPECT_EQ(cut, 63u);
    EXPECT_EQ(small[63], '\0');
    EXPECT_EQ(small[64], '#');
    EXPECT_EQ(std::string(small),
              std::string("Pinwell\r\n\r\nAccess Violation at Address: 0040A1B2 on Thread 4242"));
    // A zero-size buffer gives length 0.
    EXPECT_EQ(formatCrashReport(sampleFacts(), kTexts, small, 0), 0u);
}

TEST(CrashReportTest, ParseFindsTheThreeLinesOfAWrittenReport)
{
    char out[MaxCrashReportLength + 1];
    const std::size_t length = formatCrashReport(sampleFacts(), kTexts, out, sizeof out);
    // The text is built from the returned length rather than by scanning for NUL.
    const QByteArray text(out, static_cast<qsizetype>(length));

    CrashReport report;
    // The system line between the second and third lines is skipped; line3 is the version line.
    ASSERT_TRUE(parseCrashReport(text, report));
    EXPECT_EQ(report.line1, QStringLiteral("Access Violation at Address: 0040A1B2 on Thread 4242"));
    EXPECT_EQ(report.line2,
              QStringLiteral("Field: 12  Lastfield: -3  Event: 1297  Keycode: 65  Accepted: 0"));
    EXPECT_EQ(report.line3, QStringLiteral("Lib Version: Qt 6.4.2  Exe Version: 5.03"));
    EXPECT_EQ(report.fullText, QString::fromUtf8(text));
}

TEST(CrashReportTest, ParseRejectsTextOfAnotherShapeButKeepsIt)
{
    // Empty text, a header with no line break, a wrong first line, and a second line not starting
    // with Field: all fail.
    const QByteArray cases[] = {
        "",
        "Pinwell",
        "Something else\r\n\r\na\r\nb\r\n\r\nc\r\nd\r\n",
        "Pinwell\r\n\r\nline one\r\nnot a field line\r\n\r\nsystem\r\nLib Version: x\r\n",
    };
    for (const QByteArray& text : cases) {
        CrashReport report;
        EXPECT_FALSE(parseCrashReport(text, report)) << text.toStdString();
        // fullText is filled even when parsing fails, so the raw text can still be shown.
        EXPECT_EQ(report.fullText, QString::fromUtf8(text));
    }
}

TEST(CrashReportTest, LineTwoNamesTheFocusedWindowOnOneLine)
{
    // An empty window adds nothing; otherwise two spaces and Window: follow Accepted, and CR, LF
    // and tab each become one space, so Bad\r\nname\t reads Bad, two spaces, name and a trailing
    // space.
    const struct
    {
        const char* window;
        const char* line2;
    } cases[] = {
        {"", "Field: 12  Lastfield: -3  Event: 1297  Keycode: 65  Accepted: 0"},
        {"NoteWindow > textBox",
         "Field: 12  Lastfield: -3  Event: 1297  Keycode: 65  Accepted: 0  Window: NoteWindow > "
         "textBox"},
        // A name can never break the report's shape.
        {"Bad\r\nname\t", "Field: 12  Lastfield: -3  Event: 1297  Keycode: 65  Accepted: 0  "
                          "Window: Bad  name "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        FaultFacts facts = sampleFacts();
        facts.window = c.window;
        char out[MaxCrashReportLength + 1];
        const std::size_t length = formatCrashReport(facts, kTexts, out, sizeof out);
        CrashReport report;
        ASSERT_TRUE(parseCrashReport(QByteArray(out, qsizetype(length)), report));
        EXPECT_EQ(report.line2, QString::fromUtf8(c.line2));
        // line3 is still found, showing the window text added no extra line.
        EXPECT_EQ(report.line3, QStringLiteral("Lib Version: Qt 6.4.2  Exe Version: 5.03"));
    }
}

int modeOf(const QString& path)
{
    // Same helper as in the handler test: permission bits including the special ones, or -1 when
    // stat fails.
    struct stat st
    {
    };
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(CrashReportTest, TheReportFolderKeepsTheNewestTenForTheUserAlone)
{
    QTemporaryDir dir;
    // The folder is the data directory plus /crash.
    const QString folder = crashReportFolder(dir.path());
    EXPECT_EQ(folder, dir.path() + QStringLiteral("/crash"));
    EXPECT_EQ(pruneCrashReports(folder), 0); // no folder: nothing to do, nothing made
    EXPECT_FALSE(QFile::exists(folder));

    ASSERT_TRUE(QDir().mkpath(folder));
    // A wider mode than the user's own, so the checks after pruning show prune narrows the folder
    // to 0700.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    QStringList made;
    // Twelve reports over two years, written in no particular order, and a
    // file of the user's own that is not a report.
    for (int n : {5, 11, 0, 7, 3, 9, 1, 10, 2, 8, 6, 4}) {
        // The year is 2025 + n/6, the month and day are n%6*100 + 101 padded to four digits, and
        // the pid is 1000 + n; for example n = 7 gives pinwell-crash-20260201-120000-1007.txt, so
        // n from 0 to 11 runs oldest to newest.
        const QString name = QStringLiteral("pinwell-crash-%1%2-120000-%3.txt")
                                 .arg(2025 + n / 6)
                                 .arg(QString::number(101 + n % 6 * 100).rightJustified(4, u'0'))
                                 .arg(1000 + n);
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Pinwell\r\n");
        f.close();
        // Files also start wider than 0600, so the later mode checks show prune narrows each kept
        // report.
        f.setPermissions(QFileDevice::Permissions(0x6644));
        made << name;
    }
    // notes.txt does not match the report name pattern, so prune must leave it.
    QFile other(QDir(folder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // Twelve reports less the ten kept means 2 removed, those for n = 0 and n = 1.
    EXPECT_EQ(pruneCrashReports(folder), 2);
    // kept lists newest first, from n = 11 down to n = 2.
    const QStringList kept = keptCrashReports(folder);
    ASSERT_EQ(kept.size(), KeptCrashReports);
    EXPECT_EQ(QFileInfo(kept.first()).fileName(),
              QStringLiteral("pinwell-crash-20260601-120000-1011.txt"));
    EXPECT_EQ(QFileInfo(kept.last()).fileName(),
              QStringLiteral("pinwell-crash-20250301-120000-1002.txt"));
    // The two oldest went.
    EXPECT_FALSE(QFile::exists(
        QDir(folder).filePath(QStringLiteral("pinwell-crash-20250101-120000-1000.txt"))));
    EXPECT_FALSE(QFile::exists(
        QDir(folder).filePath(QStringLiteral("pinwell-crash-20250201-120000-1001.txt"))));
    EXPECT_TRUE(other.exists());
    EXPECT_EQ(modeOf(folder), 0700);
    for (const QString& path : kept)
        EXPECT_EQ(modeOf(path), 0600) << path;
    // With the folder already at the limit, a second prune removes nothing.
    EXPECT_EQ(pruneCrashReports(folder), 0);
}

} // namespace
