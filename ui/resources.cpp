// SPDX-License-Identifier: GPL-3.0-or-later
// Registration of the windows library's resources.
#include "ui/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function in the enclosing namespace, so it is called
// from the global one.
static void registerKavrelResources() { Q_INIT_RESOURCE(kavrel); }

namespace kavrel::ui {

void ensureResources() {
    static const bool registered = (registerKavrelResources(), true);
    (void)registered;
}

QIcon kavrelIcon() {
    ensureResources();
    return QIcon(QStringLiteral(":/kavrel.png"));
}

}  // namespace kavrel::ui
