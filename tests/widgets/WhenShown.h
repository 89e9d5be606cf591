#pragma once

// Answers a window the code under test shows and waits in: polls the event
// loop until one of the given type is visible, then runs the answer on it.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace pinwell::testing {

// Runs `answer` on the first visible window of type W once one is up (within
// five seconds, else the test fails).
template <class W> void whenShown(std::function<void(W*)> answer)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, tries, poll] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                answer(found);
                return;
            }
        if (++*tries < 500)
            QTimer::singleShot(10, *poll);
        else
            ADD_FAILURE() << "the window never showed";
    };
    QTimer::singleShot(0, *poll);
}

// Runs `answer` on the next modal window that opens, whatever its type
// (within three seconds, else the test fails).
inline void whenModal(std::function<void(QWidget*)> answer)
{
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, tries, poll] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal);
        else if (++*tries < 300)
            QTimer::singleShot(10, *poll);
        else
            ADD_FAILURE() << "no dialog opened";
    };
    QTimer::singleShot(0, *poll);
}

} // namespace pinwell::testing
