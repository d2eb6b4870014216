#pragma once

#include <vector>

#include "ui/dialog.h"

namespace ui {

/// Every dialog template the linked program declares, each one recorded where it is written:
/// one check can then lay out all of them (every control inside its window, none on another)
/// without opening each dialog through its command.
using DialogTemplateMaker = DialogTemplate (*)();
const std::vector<DialogTemplateMaker>& DeclaredDialogTemplates();

struct DialogTemplateRecord {
  explicit DialogTemplateRecord(DialogTemplateMaker make);
};

}  // namespace ui

#define RIMBO_DIALOG_TEMPLATE_JOIN2(a, b) a##b
#define RIMBO_DIALOG_TEMPLATE_JOIN(a, b) RIMBO_DIALOG_TEMPLATE_JOIN2(a, b)
/// Records a template maker (a function without arguments, or a lambda that calls one with its
/// arguments) in the program's list of dialog templates. The record's name is numbered by
/// __COUNTER__, not by line: the checked builds compile several source files as one.
#define RIMBO_DIALOG_TEMPLATE(maker)                                                   \
  [[maybe_unused]] static const ::ui::DialogTemplateRecord RIMBO_DIALOG_TEMPLATE_JOIN( \
      g_dialogTemplateRecord, __COUNTER__) {                                           \
    maker                                                                              \
  }
