#pragma once

// The file and folder builtins of the script library: creating, moving, copying and removing
// files and folders, their sizes, folder searches, and taking file names apart.

/// Registers the file and folder builtins.
void QuibRegisterFolderBuiltins();
/// Ends every folder search a script left open.
void QuibCloseFolderSearches();
