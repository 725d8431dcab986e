// SPDX-License-Identifier: GPL-3.0-or-later
// The running kavrel and a later start of it: the later one asks the running one, over a local
// socket, to bring its main window to the front, and ends.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>

class QLocalServer;
class QWidget;

namespace kavrel::app {

// Held by the instance that runs: a connection to name raises and activates the window, and the
// window the user works in over it (an open modal dialog, the progress window of a scan).
class InstancePeer : public QObject {
public:
    InstancePeer(const std::string& name, QWidget* window);
    ~InstancePeer() override;
    // False when the name could not be listened on (the later start then only ends).
    bool listening() const;

private:
    void raise();
    QLocalServer* m_server;
    QPointer<QWidget> m_window;
};

// A later start: asks the instance listening on name to come to the front. False when none
// answered within a moment.
bool raiseRunningInstance(const std::string& name);

}  // namespace kavrel::app
