#include "TMainForm.h"

// Placeholder until the batch conversion is written.
void TMainForm::btnConvertClick() {}
