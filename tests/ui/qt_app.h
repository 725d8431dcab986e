// SPDX-License-Identifier: GPL-3.0-or-later
// The one QApplication of the UI tests, and helpers to find, answer and photograph real windows.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kavrel::test {

// Makes the application on first use (offscreen unless QT_QPA_PLATFORM says otherwise) and keeps
// it to the end of the process.
inline QApplication& qtApp() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform says so for every fixed-size window; nothing a test can act on.
        static QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (message.startsWith(QLatin1String("This plugin does not support"))) return;
                if (previous) previous(type, context, message);
            });
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The visible top-level widget of that type with that object name (any name when empty), or
// nullptr.
template <class T = QWidget>
T* findTopLevel(const QString& objectName = {}) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (!objectName.isEmpty() && w->objectName() != objectName) continue;
        if (T* t = qobject_cast<T*>(w)) return t;
    }
    return nullptr;
}

// Runs act once the top-level widget named objectName is visible (from inside the modal loop that
// shows it). Gives up after timeoutMs; *seen tells whether it ran.
inline void whenShown(const QString& objectName, std::function<void(QWidget*)> act, bool* seen = nullptr,
                      int timeoutMs = 5000) {
    auto* timer = new QTimer(&qtApp());
    if (seen) *seen = false;
    QObject::connect(timer, &QTimer::timeout, timer, [=, waited = 0]() mutable {
        if (QWidget* w = findTopLevel<QWidget>(objectName)) {
            timer->stop();
            timer->deleteLater();
            if (seen) *seen = true;
            act(w);
            return;
        }
        waited += 10;
        if (waited >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// The folder that pictures of the windows go to: $KAVREL_PICTURES, else "pictures" beside the test
// program (in the build folder). Made when missing.
inline QString picturesFolder() {
    QString dir = qEnvironmentVariable("KAVREL_PICTURES");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(dir);
    return dir;
}

// Saves a picture of the widget (its client area) as <picturesFolder>/<name>.png and returns the
// picture read back from that file; a null image when it was not written or cannot be read.
inline QImage savedPicture(QWidget* widget, const QString& name) {
    const QString path = picturesFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) return {};
    return QImage(path);
}

}  // namespace kavrel::test
