#pragma once

// The stream builtins of the script library: `fprint`, `fprints`, the `fopen` family, the
// standard-input readers and `WriteInFile`. A stream is an entry of the handle table; the
// script closes it with `fclose`, and the interpreter closes what is left when it ends.

/// Registers the stream builtins (after the output builtins, whose grammar macros they use).
void QuibRegisterFileBuiltins();
/// Closes every stream a script left open.
void QuibCloseScriptStreams();
