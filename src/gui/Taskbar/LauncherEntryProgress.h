#pragma once

#include "TaskbarProgress.h"

#include <QDBusConnection>
#include <QString>

// Launcher progress through the com.canonical.Unity.LauncherEntry "Update" signal, which
// KDE Plasma and the common GNOME docks show on the entry of the application's desktop file.
// A value equal to the one last sent is not sent again: the batch reports after every decoded
// block, thousands of times a file, and every signal makes each listening dock redraw.
class LauncherEntryProgress : public TaskbarProgress
{
public:
    LauncherEntryProgress(QDBusConnection bus, QString appUri);

    void setProgressValue(std::int64_t completed, std::int64_t total) override;
    void setNoProgress() override;

private:
    void update(const QVariantMap& properties);

    QDBusConnection FBus;
    QString FAppUri;
    double FLastProgress = -1.0; // below 0: no progress sent since the last clearing
};
