#include "Vellmore.CommonGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPalette>
#include <QUrl>

void SetEditEnabled(QLineEdit* Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    // Colours come from the application's default palette for line edits, not from the edit's
    // own palette, which an earlier call has already changed.
    const QPalette defaults = QApplication::palette(Edit);
    const QColor background = defaults.color(QPalette::Active, Enabled ? QPalette::Base : QPalette::Button);
    QPalette palette = Edit->palette();
    // Every colour group, because a disabled edit is painted with the Disabled group.
    palette.setColor(QPalette::Base, background);
    Edit->setPalette(palette);
}

void ExploreFolder(const QString& Folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
}
