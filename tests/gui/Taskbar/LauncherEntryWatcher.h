#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Records the launcher-entry "Update" signals on the session bus, over a connection of its own.
class LauncherEntryWatcher : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString appUri;
        QVariantMap properties;
    };

    LauncherEntryWatcher();
    ~LauncherEntryWatcher() override;

    bool isWatching() const { return FWatching; }
    // Waits until the signals sent so far have arrived.
    QList<Update> updates();

private Q_SLOTS:
    void onUpdate(const QString& appUri, const QVariantMap& properties);

private:
    bool FWatching = false;
    QList<Update> FUpdates;
};
