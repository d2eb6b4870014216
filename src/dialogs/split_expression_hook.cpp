/*
 * Holds the one split-expression window: the setter fills the slot that the getter hands out by
 * reference.
 */
#include "dialogs/split_expression_hook.h"

#include <utility>

namespace {

SplitExpressionDialog& Installed() {
  static SplitExpressionDialog dialog;
  return dialog;
}

}  // namespace

void SetSplitExpressionDialog(SplitExpressionDialog dialog) { Installed() = std::move(dialog); }

const SplitExpressionDialog& GetSplitExpressionDialog() { return Installed(); }
