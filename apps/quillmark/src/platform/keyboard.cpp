#include "platform/keyboard.hpp"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillmark::app::platform {

namespace {

// Qt's code of a Latin-1 keysym: letters by their capital, other printable ASCII by itself.
std::optional<int> qt_key_of_keysym(KeySym symbol) {
    if (symbol >= 'a' && symbol <= 'z') return Qt::Key_A + static_cast<int>(symbol - 'a');
    if (symbol > ' ' && symbol < 0x7F) return static_cast<int>(symbol);
    return std::nullopt;
}

}  // namespace

std::optional<int> unshifted_key(const QKeyEvent& event) {
    const quint32 keycode = event.nativeScanCode();
    if (keycode < 8 || keycode > 255 || qGuiApp == nullptr) return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ::Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    // The layout group in force travels in the event's core state; level 0 is the key unshifted.
    const unsigned int group = XkbGroupForCoreState(event.nativeModifiers());
    return qt_key_of_keysym(XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), static_cast<int>(group), 0));
}

}  // namespace quillmark::app::platform
