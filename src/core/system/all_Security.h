// The text cipher for stored credentials: RC4 under the SHA-1 digest of a key text, as Base64.
#pragma once

#include <QString>

#include <optional>

// Key and text go in as Windows-1252 (characters it lacks become "?"); the result comes back so.
// Both give an empty text when the cipher library cannot be opened.
QString EncryptWithKey(const QString& AKey, const QString& AText);
// A text these routines did not make gives a meaningless result, never an error.
QString DecryptWithKey(const QString& AKey, const QString& AText);

// The program's own key text is installation data, never a literal in the code. It comes from
// the environment variable PEMLA_CIPHER_KEY, else from the file that PEMLA_CIPHER_KEY_FILE names,
// else from $XDG_CONFIG_HOME/pemla/cipher.key (~/.config when unset): its first line. The file
// must belong to the user and be readable by that user only (mode 0600).
// False with AError saying what is missing or wrong; a key set with SetBuiltInKeyText wins.
bool LoadBuiltInKeyText(QString* AError = nullptr);
// For start-up and tests; an empty text forgets the key, so the configuration is read again.
void SetBuiltInKeyText(const QString& AKey);
// Loads the key from the configuration when none is set.
bool HasBuiltInKeyText();
// Without a key or the cipher library both give nothing and AError tells why, so that a stored
// secret never silently becomes empty.
std::optional<QString> EncryptWithBuiltInKey(const QString& AText, QString* AError = nullptr);
std::optional<QString> DecryptWithBuiltInKey(const QString& AText, QString* AError = nullptr);
