#pragma once

// Windows on the X server the tests run on, driven as a user drives them: found by title, clicked
// and typed into through the X server (xdotool), whichever toolkit draws them (Qt, or Wine).

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What xdotool prints for Arguments, trimmed.
QString xdotool(const QStringList& arguments);

// The visible windows whose whole title is Title: "Warning" does not match "Warning — Quenby".
QStringList findWindows(const QString& title);
// The first of them, or empty.
QString findWindow(const QString& title);
// The first of them once one shows, or empty after timeoutMs.
QString waitForWindow(const QString& title, int timeoutMs = 60000);

// The window's place and size on the screen.
QRect windowGeometry(const QString& window);

// A left click at a point of the window, in pixels from its top left.
void click(const QString& window, QPoint at);
// Keys (xdotool's names, "ctrl+c") typed into the window once it has the focus.
void pressKeys(const QString& window, const QString& keys);
