#pragma once

class CRimboDoc;

/// Installs every dialog of the program into the hook through which a lower layer opens it:
/// the document's object dialogs and race choosers, the control-bib prompt of the keypad time
/// capture. Called once the document exists, before any command runs.
void InstallProgramDialogs(CRimboDoc& doc);
/// The certificate print station opened by the backdrop, with its password prompt (part of
/// InstallProgramDialogs; tests install it alone).
void InstallCertificateStation();
/// The federation's licensee list behind the runner dialog's look-up ("<<<  &Fichiers...",
/// F12) and its club list behind the club dialog's "&Fédération..." (part of
/// InstallProgramDialogs; tests install them alone).
void InstallFederationDialogs();

/// The split-times command: the split set-up of the race chosen in the main view, its
/// definitions replaced after OK. True on OK.
bool RunSplitTimesSetUp(CRimboDoc& doc);

/// The detectors command: the detectors dialog on the race chosen in the main view, its
/// detectors (and the race start agreed in the dialog) replaced after OK. True when applied.
bool RunDetectorsSetUp(CRimboDoc& doc);
