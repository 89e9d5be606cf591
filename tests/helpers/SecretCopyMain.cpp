// Puts a text on the clipboard the way password managers do, marked
// "x-kde-passwordManagerHint: secret", and keeps offering it for the given
// seconds:  secretcopy TEXT SECONDS
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    auto* data = new QMimeData;
    data->setText(QString::fromLocal8Bit(argv[1]));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(QByteArray(argv[2]).toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
