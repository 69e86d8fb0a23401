// Placeholder: the file dialog.
