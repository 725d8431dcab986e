// SPDX-License-Identifier: GPL-3.0-or-later
// The local socket between two starts of kavrel.
#include "app/instance_peer.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace kavrel::app {

namespace {
constexpr int kWaitMs = 2000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}  // namespace

InstancePeer::InstancePeer(const std::string& name, QWidget* window)
    : m_server(new QLocalServer(this)), m_window(window) {
    if (name.empty()) return;
    const QString server = QString::fromStdString(name);
    // A socket left by an instance that was killed: the lock, held now, says nobody listens there.
    QLocalServer::removeServer(server);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(server);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Whatever the later start says, it asks for the window.
                peer->readAll();
                raise();
            });
        }
    });
}

InstancePeer::~InstancePeer() { m_server->close(); }

bool InstancePeer::listening() const { return m_server->isListening(); }

void InstancePeer::raise() {
    if (!m_window) return;
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The window the user works in stays over it and takes the focus.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top == m_window || !top->isWindow()) continue;
        if (top->isModal() || top->parentWidget() == m_window) {
            top->raise();
            top->activateWindow();
        }
    }
}

bool raiseRunningInstance(const std::string& name) {
    if (name.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kRaise);
    const bool written = socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWaitMs);
    return written;
}

}  // namespace kavrel::app
