// Placeholder translation unit; the host layer fills this library.
