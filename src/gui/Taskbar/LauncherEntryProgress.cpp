#include "LauncherEntryProgress.h"

#include <QDBusMessage>

#include <algorithm>

namespace {
const QString ObjectPath = QStringLiteral("/com/vellmore/Quenby");
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
} // namespace

LauncherEntryProgress::LauncherEntryProgress(QDBusConnection Bus, QString AppUri)
    : FBus(std::move(Bus)), FAppUri(std::move(AppUri))
{
}

void LauncherEntryProgress::setProgressValue(std::int64_t Completed, std::int64_t Total)
{
    // The launcher takes a fraction; values past the total (sources that grew) show as full.
    const double fraction = Total > 0 ? static_cast<double>(Completed) / static_cast<double>(Total) : 0.0;
    const double progress = std::clamp(fraction, 0.0, 1.0);
    if (progress == FLastProgress)
        return;
    FLastProgress = progress;
    update({{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntryProgress::setNoProgress()
{
    FLastProgress = -1.0;
    update({{QStringLiteral("progress-visible"), false}});
}

void LauncherEntryProgress::update(const QVariantMap& Properties)
{
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
    signal << FAppUri << Properties;
    FBus.send(signal);
}
