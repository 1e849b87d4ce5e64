#pragma once

#include <QIcon>
#include <QLatin1StringView>

// The image NAME of the program's resources (images/NAME.svg in the source), drawn at every size
// it is shown at. Needs the resources initialised (ImageList does) and a QGuiApplication.
QIcon imageResource(QLatin1StringView name);
