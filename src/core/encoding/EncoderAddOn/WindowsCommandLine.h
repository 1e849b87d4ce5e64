#pragma once

// Splits a command line into arguments by the rules of the Microsoft C runtime (the rules that
// programs built for Windows apply to their own command line):
// - blanks and tabs outside double quotes separate arguments;
// - the first argument, the program, starts at the first character (leading blanks give an empty
//   program, an empty line one empty argument) and is taken literally: double quotes only group,
//   and backslashes are ordinary characters;
// - in the other arguments, 2n backslashes before a double quote give n backslashes and the quote
//   opens or closes a quoted part; 2n+1 backslashes before a double quote give n backslashes and
//   a literal quote; backslashes not before a double quote are literal;
// - inside a quoted part, two double quotes in a row give one literal quote and the part stays
//   open (the runtime's rule since 2008).
// Works on UTF-16 and on UTF-8 text alike, since every character that matters is ASCII.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::u16string> splitWindowsCommandLine(std::u16string_view commandLine);
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

// The command line that splitWindowsCommandLine splits back into arguments, for CreateProcess: the
// program in double quotes when it holds a blank or is empty (a program's path holds no double
// quote), every other argument as it is unless it is empty or holds a blank, a tab or a double
// quote, then quoted so that its quotes and backslashes come back as they were. UTF-8.
std::string joinWindowsCommandLine(const std::vector<std::string>& arguments);
