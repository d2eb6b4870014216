#pragma once

#include <string>
#include <string_view>

// Small text helpers of the document commands: their messages, logs and reports.

/// printf into a string; outside texts go in as "%s" arguments.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The text of the current language (a printf format when both texts are: the compiler
/// checks both).
const char* LangText(const char* en, const char* fr) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));
/// Every line feed preceded by a carriage return: the line ends of the text files the
/// commands write for the user (reports, logs).
std::string ToCrLf(std::string_view text);
