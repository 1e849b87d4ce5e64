#pragma once

#include "TaskbarProgress.h"

#include <QDBusConnection>
#include <QString>

// Launcher progress through the com.canonical.Unity.LauncherEntry "Update" signal, which
// KDE Plasma and the common GNOME docks show on the entry of the application's desktop file.
class LauncherEntryProgress : public TaskbarProgress
{
public:
    LauncherEntryProgress(QDBusConnection Bus, QString AppUri);

    void setProgressValue(std::int64_t Completed, std::int64_t Total) override;
    void setNoProgress() override;

private:
    void update(const QVariantMap& Properties);

    QDBusConnection FBus;
    QString FAppUri;
};
