// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/display.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavrel::app {
namespace {

// Holds Qt's messages back while a guard is active, and turns a fatal one into a single line on
// stderr and exit status 1. The guard's constructor installs holdMessage and keeps the handler it
// replaces; release puts that handler back and replays the held messages in order of arrival. The
// list is global because a Qt message handler is a plain function with no object to keep state in.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A message held while the application is built, with copies of its context's texts.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> g_held;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::string reason = "none could be opened";
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (isSet(name)) {
                reason = std::string("the display ") + std::getenv(name) + " could not be opened";
                break;
            }
        }
        std::fprintf(stderr, "%s\n", noDisplayMessage(reason).c_str());
        // _Exit runs no destructors or exit handlers, so nothing of the half-built application is
        // torn down.
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.push_back({type, context.file, context.function, context.category, context.line, text});
}

}  // namespace

std::string noDisplayMessage(const std::string& reason) {
    return "kavrel: Kavrel needs a display for its windows, and " + reason +
           "; kavrel-cli does the same work in a terminal (kavrel-cli --help).";
}

bool displayNamed(int argc, char** argv) {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return true;
    }
    return false;
}

DisplayGuard::DisplayGuard() : m_previous(qInstallMessageHandler(holdMessage)), m_active(true) {}

DisplayGuard::~DisplayGuard() { release(); }

void DisplayGuard::release() {
    if (!m_active) return;
    m_active = false;
    // Restored before the replay: with holdMessage still installed, each replayed message would
    // land in g_held again.
    qInstallMessageHandler(m_previous);
    std::vector<HeldMessage> held;
    held.swap(g_held);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

}  // namespace kavrel::app
