#pragma once

// The window's display array imgClock as it stands among the window's
// children: each element a label of that name, told apart by its "index"
// property, as in the form it copies.

#include <QLabel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace kestrane::testing {

inline QList<QLabel*> ClockElementsOf(const QWidget& window) {
    return window.findChildren<QLabel*>(QStringLiteral("imgClock"));
}

inline int ClockElementCount(const QWidget& window) { return static_cast<int>(ClockElementsOf(window).size()); }

// Element index of the array; null when it does not exist.
inline QLabel* ClockElement(const QWidget& window, int index) {
    for (QLabel* element : ClockElementsOf(window)) {
        const QVariant own = element->property("index");
        if (own.isValid() && own.toInt() == index) return element;
    }
    return nullptr;
}

}  // namespace kestrane::testing
