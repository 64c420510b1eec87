// Passwords of user accounts: salted PBKDF2-HMAC-SHA256 hashes, never a reversible form.
#pragma once

#include <QString>

// "pbkdf2-sha256$" iterations "$" salt "$" key, salt and key in Base64; a new random salt each
// time, so two hashes of one password differ. Empty when the library of the hash cannot be opened.
QString HashPassword(const QString& APassword);
// Whether the password gives the stored hash; compared in constant time. False for a text that
// is no such hash (an empty one included).
bool VerifyPassword(const QString& APassword, const QString& AHash);
// The text is of the hash form (it may still belong to another password).
bool IsPasswordHash(const QString& AText);
