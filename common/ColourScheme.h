#pragma once
// The statement and the read of the colours are report/InstallationSettings.h's.
#include "report/InstallationSettings.h"

class QWidget;

// Reads the four colours of table syscolor and paints the form's grids, tree views and
// list boxes with them; an error passes to the caller and leaves every colour as it was.
void ApplyColourScheme(QWidget *Form);
