#include "platform/EventSound.h"

#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using pinwell::platform::EventSound;
using pinwell::testing::ScopedEnv;

namespace {

const char* const kShipped[] = {"alarm.wav", "opennote.wav", "CloseNote.wav", "Trash.wav"};

QString shipped(const char* name)
{
    return QStringLiteral(PINWELL_SOURCE_DIR "/assets/sounds/") + QString::fromUtf8(name);
}

// Sends everything written to file descriptor 2 into a file while it lives,
// so that a test can see what a library printed on the terminal.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& path) : m_path(path)
    {
        m_saved = dup(2);
        const int fd =
            open(QFile::encodeName(path).constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QByteArray finish()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(capture lost)");
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

struct WavFile
{
    int encoding = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    QByteArray samples;
};

// The format and the sample data of a RIFF WAVE file.
WavFile readWav(const QByteArray& bytes)
{
    WavFile wav;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wav;
    const auto u16 = [&bytes](qsizetype at) {
        return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) { return qint64(u16(at)) | qint64(u16(at + 2)) << 16; };
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 length = u32(at + 4);
        if (id == "fmt " && length >= 16) {
            wav.encoding = u16(at + 8);
            wav.channels = u16(at + 10);
            wav.rate = int(u32(at + 12));
            wav.bits = u16(at + 22);
        } else if (id == "data") {
            wav.samples = bytes.mid(at + 8, length);
        }
        at += 8 + length + (length & 1);
    }
    return wav;
}

// The sound library's ALSA back end takes its devices from ALSA_CONFIG_PATH,
// read again each time a sound starts. A configuration with no devices
// stands for a machine without sound; one whose default device writes the
// samples to a file shows what a listener would have heard.
class EventSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Whatever an earlier test started has ended before the devices change.
        ASSERT_TRUE(EventSound::waitUntilSilent(10000));
    }
    void TearDown() override { EXPECT_TRUE(EventSound::waitUntilSilent(10000)); }

    QByteArray config(const QByteArray& name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return QFile::encodeName(path);
    }
    QByteArray noDevice() { return config("none.conf", ""); }
    // A default device that writes the samples it is given into a file.
    // ALSA reloads a configuration only when it sees a different file (it
    // goes by inode and time stamp), so each device gets a file of its own.
    QByteArray recordingDevice(const QString& file)
    {
        return config(QFileInfo(file).fileName().toUtf8() + ".conf",
                      "pcm.!default { type file file \"" + QFile::encodeName(file) +
                          "\" format raw slave { pcm { type null } } }\n");
    }

    // The sound library picks its back end when it starts; the tests want
    // ALSA everywhere, so that a sound server on the machine plays no part.
    ScopedEnv driver{"CANBERRA_DRIVER", "alsa"};
    QTemporaryDir dir;
};

TEST_F(EventSoundTest, WithoutASoundDeviceEverySoundReturnsAtOnceAndPrintsNothing)
{
    ScopedEnv devices("ALSA_CONFIG_PATH", noDevice());
    const QString notASound = dir.filePath(QStringLiteral("text.wav"));
    {
        QFile file(notASound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a sound\n");
    }
    QStringList files;
    for (const char* name : kShipped)
        files << shipped(name);
    files << notASound;

    StderrCapture capture(dir.filePath(QStringLiteral("stderr.txt")));
    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(EventSound::play(file)) << file;
        // Well under the alarm's 1.7 s: a play that waited for the sound
        // would take that long; a loaded machine may take a while to start.
        EXPECT_LT(timer.elapsed(), 1000) << file;
        EXPECT_TRUE(EventSound::waitUntilSilent(5000)) << file;
    }
    EXPECT_EQ(capture.finish(), QByteArray());
}

TEST_F(EventSoundTest, MissingFilesAreRefusedAndPlayNothing)
{
    const QString names[] = {
        QString(), dir.filePath(QStringLiteral("nosuch.wav")),
        QStringLiteral("nosuch.wav"),                        // relative to the working directory
        QStringLiteral(PINWELL_SOURCE_DIR "/assets/sounds"), // a folder
    };
    for (const QString& name : names) {
        EXPECT_FALSE(EventSound::play(name)) << name;
        EXPECT_TRUE(EventSound::waitUntilSilent(0)) << name;
    }
}

// The shipped sounds are plain 16-bit PCM, mono, at a rate every device
// takes, and each reaches the device whole: every sample, in order.
TEST_F(EventSoundTest, ShippedSoundsReachTheDeviceWhole)
{
    for (const char* name : kShipped) {
        SCOPED_TRACE(name);
        QFile wav(shipped(name));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const WavFile sound = readWav(wav.readAll());
        EXPECT_EQ(sound.encoding, 1); // PCM
        EXPECT_EQ(sound.channels, 1);
        EXPECT_TRUE(sound.rate == 22050 || sound.rate == 44100) << sound.rate;
        EXPECT_EQ(sound.bits, 16);
        EXPECT_LT(wav.size(), 100 * 1024);
        ASSERT_FALSE(sound.samples.isEmpty());

        const QString received = dir.filePath(QString::fromUtf8(name) + QStringLiteral(".raw"));
        ScopedEnv devices("ALSA_CONFIG_PATH", recordingDevice(received));
        ASSERT_TRUE(EventSound::play(shipped(name)));
        ASSERT_TRUE(EventSound::waitUntilSilent(5000));
        QFile raw(received);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_TRUE(raw.readAll() == sound.samples);
    }
}

} // namespace
