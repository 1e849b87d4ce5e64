/*
 * Sends batch progress to desktop launchers as D-Bus signals. Both public calls build a property
 * map and hand it to update, and the last sent fraction is remembered between them to drop
 * repeats.
 */
#include "LauncherEntryProgress.h"

#include <QDBusMessage>

#include <algorithm>

namespace {
const QString ObjectPath = QStringLiteral("/com/vellmore/Quenby");
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
} // namespace

LauncherEntryProgress::LauncherEntryProgress(QDBusConnection bus, QString appUri)
    : FBus(std::move(bus)), FAppUri(std::move(appUri))
{
}

void LauncherEntryProgress::setProgressValue(std::int64_t completed, std::int64_t total)
{
    // The launcher takes a fraction; values past the total (sources that grew) show as full.
    const double fraction = total > 0 ? static_cast<double>(completed) / static_cast<double>(total) : 0.0;
    const double progress = std::clamp(fraction, 0.0, 1.0);
    // The clamp turns 120 of 100 into 1.0, so a batch that runs past its total sends the full
    // value once.
    if (progress == FLastProgress)
        return;
    FLastProgress = progress;
    update({{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntryProgress::setNoProgress()
{
    // Lies outside 0 to 1, so the next value is sent even when it is 0.
    FLastProgress = -1.0;
    update({{QStringLiteral("progress-visible"), false}});
}

void LauncherEntryProgress::update(const QVariantMap& properties)
{
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
    signal << FAppUri << properties;
    FBus.send(signal);
}
