#pragma once

#include <functional>
#include <string>

class CRimboDoc;

/// The window that builds a custom print's split-time expression ("+Swim£-Bike") from the
/// split labels of the competition's races. It lives in a folder above this one: the program
/// installs it at start-up. Given the print's name as title and its expression, it rewrites
/// the expression and returns true on OK; it changes nothing on Cancel.
using SplitExpressionDialog =
    std::function<bool(CRimboDoc& doc, const std::string& title, std::string& expression)>;

void SetSplitExpressionDialog(SplitExpressionDialog dialog);
/// The installed window, or an empty function.
const SplitExpressionDialog& GetSplitExpressionDialog();
