#include "Vellmore.CommonGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QUrl>

void SetEditEnabled(QLineEdit* edit, bool enabled)
{
    edit->setEnabled(enabled);
    // Colours come from the application's default palette for line edits, not from the edit's
    // own palette, which an earlier call has already changed.
    const QPalette defaults = QApplication::palette(edit);
    const QColor background = defaults.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button);
    QPalette palette = edit->palette();
    // Every colour group, because a disabled edit is painted with the Disabled group.
    palette.setColor(QPalette::Base, background);
    edit->setPalette(palette);
}

bool OpenWithDesktop(const QUrl& url, const QString& target, QWidget* parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("The desktop could not open \"%1\".").arg(target), QMessageBox::Ok,
                    parent != nullptr ? parent : QApplication::activeWindow());
    // A name is shown as it is written, whatever markup it seems to hold.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

bool ExploreFolder(const QString& folder, QWidget* parent)
{
    return OpenWithDesktop(QUrl::fromLocalFile(folder), folder, parent);
}
