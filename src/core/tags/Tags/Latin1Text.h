#pragma once

// Text for fields that hold Latin-1 only, such as ID3v1's, which older players and car stereos
// show when they read nothing else.

#include <QByteArray>
#include <QString>

// The nearest Latin-1 spelling of text, as Latin-1 bytes, at most size of them. Latin-1 characters
// stay as they are; others take their nearest Latin-1 form: dashes become "-", curly quotes
// straight ones, "…" "...", a letter with a diacritic Latin-1 lacks its base letter ("ő" "o", "ł"
// "l") and a ligature its letters ("Œ" "OE"). A visible character with no such form (Cyrillic,
// Japanese, an emoji) becomes one "?", so that a field whose text has letters is never empty and
// shows where something was left out; what has no look of its own (a combining mark, a zero-width
// joiner) is dropped. The cut falls between the spellings of two characters, never inside one (no
// "..." cut to ".."); surrounding white space is left out.
QByteArray nearestLatin1(const QString& text, qsizetype size);
