#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class CDlgRunner;
class CRimboDoc;
class CRunner;
namespace ui {
class Dialog;
}

// The checks the runner dialog's OK runs, in their order, and the refusals they share with
// the dialog.

/// One check of OK, run before the runner is committed and without the competition lock (it
/// may ask the user); false keeps the dialog open, the check having told the user why.
using RunnerEntryCheck = std::function<bool(CDlgRunner& dlg)>;
/// The checks OK runs, in their order; the first that fails ends OK. Filled with the
/// built-in checks; the checks of the entry rules replace or extend it.
std::vector<RunnerEntryCheck>& GetRunnerEntryChecks();
/// The built-in checks, in order: a birth date that reads as one, a last name (and a first name
/// when the competition wants one), a bib no other runner has, a race, a bib the race does not
/// exclude (or accepted), a first name the first-names list knows for the sex (or learned), no
/// runner of the same name and birth date (or accepted), a time that reads as one and only for a
/// race that has started, a category, and a category that fits the birth year (or accepted).
std::vector<RunnerEntryCheck> DefaultRunnerEntryChecks();

/// Whether another runner than `self` wears the bib; bib 0 is nobody's. Under the lock.
bool HasOtherRunnerWithBib(const CRimboDoc& doc, int32_t bib, const CRunner* self);
/// Whether a race's excluded-bib text holds the bib. Each entry is read on its own: an empty
/// entry or one without a number excludes nothing.
bool IsBibExcluded(std::string_view text, int32_t bib);

/// A refused field: the balloon of the string at the control, and the keyboard there, its text
/// selected.
void RefuseRunnerField(ui::Dialog& dlg, int stringId, const char* text, int32_t controlId);
/// "A runner must be in a race", at the race list.
void RefuseNoRace(ui::Dialog& dlg);
/// "Bib already given to another runner", at the bib, enabled again even when locked.
void RefuseBibTaken(ui::Dialog& dlg);
