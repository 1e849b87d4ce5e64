#include "Vellmore.CommonGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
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

bool OpenWithDesktop(const QUrl& Url, const QString& Target, QWidget* Parent)
{
    if (QDesktopServices::openUrl(Url))
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("The desktop could not open \"%1\".").arg(Target), QMessageBox::Ok,
                    Parent != nullptr ? Parent : QApplication::activeWindow());
    // A name is shown as it is written, whatever markup it seems to hold.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

bool ExploreFolder(const QString& Folder, QWidget* Parent)
{
    return OpenWithDesktop(QUrl::fromLocalFile(Folder), Folder, Parent);
}
