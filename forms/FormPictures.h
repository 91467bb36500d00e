#pragma once
#include <QFont>
#include <QIcon>

// The pictures of the forms' buttons, drawn rather than shipped so that they scale to
// HiDPI screens: each icon carries a 1x and a 2x rendering of the same drawing.
enum class FormPicture {
    ExitDoor,       // a door with an arrow leaving it
    Binoculars,
    Printer,
    ColumnBars,
    PushPin,
    Funnel,
    SheetRefresh,   // a sheet with circular arrows
    PencilOnSheet,  // a pencil over a ruled sheet (the code list buttons, 20 x 20)
    FolderTree,     // a small tree of yellow folders
    ArrowIntoList,  // an arrow into a list, with a plus sign
    ArrowOutOfList, // an arrow out of a list, with a minus sign
    BarsAndLine,    // rising bars under a line of a running total
};

QIcon formPicture(FormPicture picture);
// The design size of a picture in logical pixels (16, or 20 for the pencil).
int formPictureSize(FormPicture picture);

// songFont(), the report's font, is the output layer's.
#include "output/ReportPrintTexts.h"
