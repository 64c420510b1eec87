// Windows-1252 text, and reading outside files that may be UTF-8 or Windows-1252.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QByteArray EncodeWindows1252(const QString& AText); // unmappable characters become "?"
// False when AText holds a character Windows-1252 lacks; ABad then names the first one.
bool TryEncodeWindows1252(const QString& AText, QByteArray& ABytes, qsizetype* ABad = nullptr);
// The same appended to ABytes; false, with ABytes as it was, when a character has no byte.
bool AppendWindows1252(QStringView AText, QByteArray& ABytes);
// True when Windows-1252 holds every character of the text.
bool IsWindows1252Text(const QString& AText);
// Our own settings files: Windows-1252 when it holds the text, else UTF-8 with a byte-order mark,
// so that no character is replaced; DecodeUtf8OrWindows1252 reads both.
QByteArray EncodeWindows1252OrUtf8(const QString& AText);
QString DecodeWindows1252(const QByteArray& ABytes);
bool IsValidUtf8(const QByteArray& ABytes);
// Every byte below 0x80: the same text read as UTF-8, Windows-1252 or Latin-1.
bool IsAsciiText(QByteArrayView ABytes);
// Valid UTF-8 (a leading BOM dropped) is read as UTF-8, anything else as Windows-1252.
QString DecodeUtf8OrWindows1252(const QByteArray& ABytes);
