#pragma once

// Checks of a rule that cost a walk of the competition (a count kept read again from every
// runner, a bib looked for in the whole list): never made on race day, made by the test programs
// on every use, where a fault they find fails the test.

/// Whether those checks run: off unless the test programs turn them on before their first test.
bool ThoroughRuleChecks();
/// Turns them on or off for the whole program; returns the switch as it was.
bool SetThoroughRuleChecks(bool on);
