#pragma once

#include <cstddef>

#include "script/quib_statements.h"

// Typed declarations of script variables and assignment to variables, elements and entries of
// association lists.

/// Storage one declaration may take: beyond it the declaration is refused.
constexpr size_t kQuibMaxDeclaredBytes = 64u * 1024u * 1024u;

/// Parses a declaration from its first keyword and declares its variables at once.
QuibStatementPtr QuibParseDeclaration();
/// Parses an assignment whose target starts at the current token.
QuibStatementPtr QuibParseAssignment();
/// Runs an assignment.
[[nodiscard]] int QuibExecAssignment(QuibStatement& statement);
