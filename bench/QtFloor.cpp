// The toolkit's floor for the start benchmark: N frameless 250 x 250 plain
// text windows, shown at once, and nothing else.
//   build/bench/QtFloor N
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    if (count < 1) {
        std::fprintf(stderr, "usage: QtFloor N (N >= 1)\n");
        return 2;
    }
    std::vector<std::unique_ptr<QPlainTextEdit>> windows;
    windows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto w = std::make_unique<QPlainTextEdit>();
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // The same cascade over the screen as the benchmark gives the notes.
        w->setGeometry(20 + (i % 40) * 24, 20 + (i % 25) * 28, 250, 250);
        w->show();
        windows.push_back(std::move(w));
    }
    return app.exec();
}
