#pragma once
// Qt's print preview writes its zoom factor with a decimal point and no space
// ("51.9%") whatever the locale, and reads it back only so. Its box is hidden
// and replaced by one that writes and reads the factor in the conventions in
// use ("51,9 %") and drives the same preview.
class QPrintPreviewDialog;

// False, nothing changed, when the dialog does not have the parts Qt gives it.
bool LocalizePrintPreviewZoom(QPrintPreviewDialog *Dialog);
