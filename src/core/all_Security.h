// The text cipher for stored credentials: RC4 under the SHA-1 digest of a key text, as Base64.
#pragma once

#include <QString>

// Key and text go in as Windows-1252 (characters it lacks become "?"); the result comes back so.
QString EncryptWithKey(const QString& AKey, const QString& AText);
// A text these routines did not make gives a meaningless result, never an error.
QString DecryptWithKey(const QString& AKey, const QString& AText);

// The program's own key text is a setting written at install, never a literal in the code:
// start-up hands it over here. Without it the two routines below give an empty text.
void SetBuiltInKeyText(const QString& AKey);
bool HasBuiltInKeyText();
QString EncryptWithBuiltInKey(const QString& AText);
QString DecryptWithBuiltInKey(const QString& AText);
