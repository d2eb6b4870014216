#pragma once

// The profile builtins of the script library: values of .ini files read and written.

/// Registers the profile builtins.
void QuibRegisterProfileBuiltins();
