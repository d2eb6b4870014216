/*
 * Gathers dialog template makers into one list as their records are constructed.
 */
#include "ui/dialog_templates.h"

namespace ui {

namespace {

// Built on first call, so static records in other files can register in any initialization order.
std::vector<DialogTemplateMaker>& TemplateMakers() {
  static std::vector<DialogTemplateMaker> makers;
  return makers;
}

}  // namespace

const std::vector<DialogTemplateMaker>& DeclaredDialogTemplates() { return TemplateMakers(); }

DialogTemplateRecord::DialogTemplateRecord(DialogTemplateMaker make) {
  TemplateMakers().push_back(make);
}

}  // namespace ui
