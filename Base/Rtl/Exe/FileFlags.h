// Open flags and error codes shared by the File API (File.h) and the file layer (ExeFile.h).
#pragma once

// Open flags.
enum : unsigned
{
    FILE_OPEN_READ = 1,  // read the contents into memory, asynchronously
    FILE_OPEN_WRITE = 2, // write access; created (an archive: created or repaired) when missing
    FILE_OPEN_ORDERED_WRITE = 4, // loose files: growing a file writes the new tail first
    FILE_OPEN_SHARED_READ = 8,   // open read-only and shared at once
};

// Error codes (the error out-parameters).
enum : unsigned
{
    FILE_SUCCESS = 0,
    FILE_ERROR_NOT_FOUND = 2,
    FILE_ERROR_BAD_PATH = 3,
    FILE_ERROR_ACCESS = 4,  // access denied, already exists, failed delete
    FILE_ERROR_SHARING = 5, // sharing violation, open as the other kind, deleting an open file
    FILE_ERROR_ARCHIVE = 6, // the archive cannot be opened or created
    FILE_ERROR_DISK_FULL = 112, // a write found no room (a full disk, or the user's quota)
};
