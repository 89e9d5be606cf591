#pragma once

#include <QChar>
#include <functional>
#include <memory>

namespace pinwell::platform {

// Keys that reach the program whichever window has the keyboard. A key is
// registered under a number of the caller's choosing; pressing it calls the
// handler with that number. The X11 implementation grabs the key on the root
// window; a session without X11 offers none at all.
class GlobalHotKeys
{
public:
    // Modifier bits in the combination the settings use.
    enum Modifier { Alt = 1, Control = 2, Shift = 4 };
    enum class Result {
        Registered,
        Taken,     // another program holds the combination
        NoSuchKey, // the keyboard has no such key, or there is no key at all
        NoSession, // the desktop offers no global hot keys
    };

    virtual ~GlobalHotKeys() = default;

    // False when the session cannot have global hot keys (not X11).
    virtual bool available() const = 0;
    // key: a letter, a digit or another Latin-1 character; letters ignore
    // case. A number registered again replaces its earlier key.
    virtual Result add(int number, int modifiers, QChar key) = 0;
    virtual void remove(int number) = 0;
    virtual void removeAll() = 0;

    void setHandler(std::function<void(int number)> handler) { m_handler = std::move(handler); }

protected:
    void pressed(int number) const
    {
        if (m_handler)
            m_handler(number);
    }

private:
    std::function<void(int)> m_handler;
};

// The stand-in for sessions without X11: nothing can be registered.
class NoGlobalHotKeys : public GlobalHotKeys
{
public:
    bool available() const override { return false; }
    Result add(int, int, QChar) override { return Result::NoSession; }
    void remove(int) override {}
    void removeAll() override {}
};

// The hot keys this session offers: X11 grabs when the application runs on
// X11, otherwise the stand-in that registers nothing. Made by the X11 layer
// (platform/x11), so only the windows library can call it.
std::unique_ptr<GlobalHotKeys> createGlobalHotKeys();

} // namespace pinwell::platform
