#pragma once
class QWidget;

// Reads the four colours of table syscolor and paints the form's grids, tree views and
// list boxes with them; an error passes to the caller and leaves every colour as it was.
void ApplyColourScheme(QWidget *Form);

inline constexpr unsigned DefaultGridColour = 15783624; // 0x00F0D6C8: red 200, green 214, blue 240
