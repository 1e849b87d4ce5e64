#include "TMainForm.h"

// Placeholders until the product page, the first-run prompt and the About box are written.
void TMainForm::FormClose() {}
void TMainForm::btnWebSiteClick() {}
void TMainForm::OpenProductPage(const QString&, const QString&) {}
void TMainForm::btnAboutClick() {}
