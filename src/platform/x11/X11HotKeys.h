#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <memory>
#include <vector>

namespace pinwell::platform {

// Global hot keys on X11: each key is grabbed on the root window through the
// application's own X connection, once for every combination of Caps Lock
// and Num Lock, so that the key works whatever state those locks are in. Key
// presses are picked from the application's event stream before Qt sees
// them; Qt still sees a press, for its time only. The first window of the
// application that shows within a few seconds of a press is made active
// with the press's time, as the user's own request, so that typing goes
// there. A key given back is free for other programs by the time remove()
// returns.
class X11HotKeys : public GlobalHotKeys, private QAbstractNativeEventFilter
{
public:
    // available() is false when the application does not run on X11.
    X11HotKeys();
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool available() const override;
    Result add(int number, int modifiers, QChar key) override;
    void remove(int number) override;
    void removeAll() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void ungrab(quint8 keycode, quint16 mods);
    quint16 lockVariant(int index) const;

    struct Grab
    {
        int number;
        quint8 keycode;
        quint16 mods;
    };
    struct Private;
    std::unique_ptr<Private> d;
    std::vector<Grab> m_grabs;
};

} // namespace pinwell::platform
