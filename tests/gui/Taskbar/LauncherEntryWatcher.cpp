/*
 * Collects the launcher progress signals sent on the session bus, over a second, named connection,
 * so that they travel through the bus as they would to a real launcher. updates() flushes both
 * connections before it hands out the list that onUpdate fills.
 */
#include "LauncherEntryWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace {
const QString ConnectionName = QStringLiteral("launcher-entry-watcher");
}

LauncherEntryWatcher::LauncherEntryWatcher()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName);
    // The empty service and path match a signal from any sender and any object path.
    FWatching = bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                            QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap)));
}

LauncherEntryWatcher::~LauncherEntryWatcher()
{
    QDBusConnection::disconnectFromBus(ConnectionName);
}

QList<LauncherEntryWatcher::Update> LauncherEntryWatcher::updates()
{
    // A round trip on both connections: whatever was sent before it has been delivered after it.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    QDBusConnection(ConnectionName).interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    // The slot runs from this thread's event loop, so signals already received reach FUpdates
    // while it spins here.
    QTest::qWait(50);
    return FUpdates;
}

void LauncherEntryWatcher::onUpdate(const QString& appUri, const QVariantMap& properties)
{
    FUpdates.append({appUri, properties});
}
