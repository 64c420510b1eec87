/*
 * Turns outside text into file names that stay below a given folder, and writes files so that a
 * failed write leaves the old content in place. JoinUnderRoot first confines the name to one
 * component, then has IsPathUnderRoot check the joined result.
 */
#include "all_Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString ConfinePathComponent(const QString& AText) {
  QString result;
  result.reserve(AText.size());
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    const bool forbidden = u < 0x20 || u == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                           c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                           c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                           c == QLatin1Char('|');
    // One character replaces one, so "a/b:c" becomes "a_b_c" and the length holds.
    result += forbidden ? QLatin1Char('_') : c;
  }
  if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
    return QStringLiteral("_");
  return result;
}

QString NormalizeSeparators(const QString& APath) {
  QString path = APath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return path;
}

bool IsPathUnderRoot(const QString& ARoot, const QString& APath) {
  // An empty root contains nothing. JoinUnderRoot relies on this, as it would otherwise return
  // "/name" for an empty root.
  if (ARoot.isEmpty()) return false;
  const QString root = QDir::cleanPath(QFileInfo(NormalizeSeparators(ARoot)).absoluteFilePath());
  const QString path = QDir::cleanPath(QFileInfo(NormalizeSeparators(APath)).absoluteFilePath());
  if (path == root) return true;
  // The closing slash keeps "/data/app2" from passing as inside "/data/app"; a root of "/" already
  // has it.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return path.startsWith(prefix);
}

QString JoinUnderRoot(const QString& ARoot, const QString& AComponent) {
  const QString root = NormalizeSeparators(ARoot);
  const QString joined =
      (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + ConfinePathComponent(AComponent);
  return IsPathUnderRoot(root, joined) ? joined : QString();
}

bool WriteFileAtomically(const QString& AFileName, const QByteArray& AData, QString* AError) {
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    if (AError) *AError = file.errorString();
    return false;
  }
  if (file.write(AData) != AData.size()) {
    // The error text is taken before cancelWriting. A short write counts as a failure too and does
    // not reach the target file.
    if (AError) *AError = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (AError) *AError = file.errorString();
    return false;
  }
  return true;
}
