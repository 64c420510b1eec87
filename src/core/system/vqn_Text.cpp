/*
 * Replaces placeholders name by name in list order, ignoring letter case and asking a handler for
 * each text.
 */
#include "core/system/vqn_Text.h"

QString TTextParser::Convert(const QString& AString) const {
  if (!OnConvertPlaceholder) return AString;
  QString result = AString;
  int replacements = 0;
  for (qsizetype i = 0; i < Count(); ++i) {
    const QString name = Strings(i);
    const QString placeholder = QStringLiteral("{%") + name + QStringLiteral("%}");
    qsizetype pos = result.indexOf(placeholder, 0, Qt::CaseInsensitive);
    while (pos >= 0 && replacements < MaxReplacements) {
      const QString replacement = OnConvertPlaceholder(name);
      result = result.left(pos) + replacement + result.mid(pos + placeholder.size());
      ++replacements;
      // The search restarts at the beginning, so a placeholder of this name inside the inserted
      // text is replaced as well.
      pos = result.indexOf(placeholder, 0, Qt::CaseInsensitive);
    }
  }
  return result;
}
