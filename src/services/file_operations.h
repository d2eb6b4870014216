#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// File and shell chores shared by many commands.

/// Deletes the folder's files (read-only ones too) and sub-folders, leaving sub-folders whose
/// name begins with "." as they are, then the folder itself when `removeSelf` is set. Links are
/// never followed: a link inside the tree, or the folder named when it is a link, is removed
/// itself and what it points to stays. TRUE when everything asked for is gone (a missing folder
/// included); FALSE when something stays, what could be deleted being deleted all the same.
[[nodiscard]] bool DeleteFolderTree(std::string_view folder, bool removeSelf);
/// Copies a file byte for byte; TRUE when it was copied whole. The target is replaced only by a
/// whole copy: on failure it stays as it was.
[[nodiscard]] bool CopyFileContents(std::string_view source, std::string_view target);
/// The file's size in bytes (cut to 32 bits); 0 when it does not exist.
uint32_t GetFileSizeByName(std::string_view path);
/// Opens a text file in the user's editor ($VISUAL, else the desktop's program for it).
void OpenInNotepad(std::string_view path);
/// Opens a file, folder or address with the program the desktop associates with it. FALSE,
/// after telling the user and logging it, when the desktop's opener cannot be started (the
/// package xdg-utils provides it).
bool ShellOpen(std::string_view target);
/// Starts a program: argv[0] (found in PATH) and its arguments, never through a shell. With
/// `wait`, waits for its end and stores its exit code when `exitCode` is given. Returns 0, or
/// the error number of the failed start.
int RunProcessHidden(const std::vector<std::string>& argv, bool wait, int* exitCode = nullptr);
