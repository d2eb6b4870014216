#pragma once

/// Deletes the detection-import log folders ("dozImport*" in the log files folder) whose date,
/// the last 8 characters of the name, is older than that many days; below 1 does nothing.
/// A folder that cannot be deleted is logged as an error.
void DeleteOldDetectionImportLogs(int days);
