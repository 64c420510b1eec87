/*
 * Ties file extensions to a program on a freedesktop desktop by writing two files for a type into
 * the user's data folder: a MIME package that gives the extension a type, and a desktop entry that
 * names the program for that type. The entry also carries two keys of its own, which are the only
 * record of what is registered; lookup and removal both start by reading them back. Registering
 * clears the extension's earlier entries, writes the new pair and refreshes the desktop's caches.
 * The remaining functions report version and build data and answer registry reads from a fixed
 * table.
 */
#include "core/system/all_System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <algorithm>

#include "all_Version.h"
#include "core/system/UVerInfoClass.h"
#include "core/system/all_Paths.h"

namespace {

// Desktop entries leave keys starting with "X-" to applications. Renaming either key would make
// entries already on users' disks invisible to lookup and removal.
const QLatin1String TypeNameKey("X-PEMLA-TypeName");
const QLatin1String ExtensionKey("X-PEMLA-Extension");

QString UserDataFolder() {
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the base directory rules ask, and the usual default is
  // used.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  return QDir::homePath() + QStringLiteral("/.local/share");
}

QString ApplicationsFolder() {
  return UserDataFolder() + QStringLiteral("/applications");
}

// update-mime-database takes this folder, whereas the XML sources belong in its "packages"
// subfolder.
QString MimeFolder() {
  return UserDataFolder() + QStringLiteral("/mime");
}

QString MimePackagesFolder() {
  return MimeFolder() + QStringLiteral("/packages");
}

QString NormalizedExt(const QString& AExt) {
  const QString ext = AExt.trimmed();
  // "prj" and " .prj " both become ".prj"; a blank text or a lone dot becomes empty, which the
  // callers refuse. Letter case is kept, so comparisons must ignore it.
  if (ext.isEmpty() || ext == QLatin1String(".")) return {};
  return ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
}

// "PEMLA Project File" -> "pemla-project-file": the MIME subtype and the files' base name.
QString TypeSlug(const QString& ATypeName) {
  QString slug;
  // A run of other characters becomes one hyphen, and none is put at the start: "A/B (x)" gives
  // "a-b-x" once the loop below has cut the last hyphen. Only a-z and 0-9 survive, so a name
  // wholly in another script gives an empty slug.
  for (QChar c : ATypeName.toLower()) {
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
      slug += c;
    else if (!slug.isEmpty() && !slug.endsWith(QLatin1Char('-')))
      slug += QLatin1Char('-');
  }
  while (slug.endsWith(QLatin1Char('-')))
    slug.chop(1);
  return slug;
}

QString EscapeDesktopValue(const QString& AValue) {
  QString result;
  // A raw line break would end the value and let its rest be read as another key.
  for (QChar c : AValue) {
    if (c == QLatin1Char('\\'))
      result += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      result += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r'))
      result += QStringLiteral("\\r");
    else if (c == QLatin1Char('\t'))
      result += QStringLiteral("\\t");
    else
      result += c;
  }
  return result;
}

QString UnescapeDesktopValue(const QString& AValue) {
  QString result;
  for (qsizetype i = 0; i < AValue.size(); ++i) {
    const QChar c = AValue.at(i);
    // A backslash at the very end has nothing to escape and is kept.
    if (c != QLatin1Char('\\') || i + 1 == AValue.size()) {
      result += c;
      continue;
    }
    // Taking the escaped character together with its backslash keeps the pairs apart: two
    // backslashes and an "n" give one backslash and an "n", where replacing in separate passes
    // could make a line feed.
    const QChar next = AValue.at(++i);
    if (next == QLatin1Char('n'))
      result += QLatin1Char('\n');
    else if (next == QLatin1Char('r'))
      result += QLatin1Char('\r');
    else if (next == QLatin1Char('t'))
      result += QLatin1Char('\t');
    else if (next == QLatin1Char('s'))
      result += QLatin1Char(' ');
    else
      result += next;
  }
  return result;
}

// One quoted argument of an Exec line: the desktop entry rules for quotes and field codes.
QString QuoteExecArgument(const QString& AText) {
  // Inside the quotes these four characters need a backslash, and a percent sign is doubled so
  // that the launcher does not take it for a field code: 50%$x becomes "50%%\$x".
  QString result = QStringLiteral("\"");
  for (QChar c : AText) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      result += QLatin1Char('\\');
    if (c == QLatin1Char('%')) result += QLatin1Char('%');
    result += c;
  }
  return result + QLatin1Char('"');
}

QString ExecLine(const QString& AProgram, const QString& ADocParam) {
  // Only a parameter that is exactly "%1" becomes the field code: /opt/p with it gives "/opt/p"
  // %f. Other text is passed as one literal argument, spaces included, and an empty one adds
  // nothing.
  QString line = QuoteExecArgument(AProgram);
  // The document placeholder is a field code, which must stand unquoted.
  if (ADocParam == QLatin1String("%1"))
    line += QStringLiteral(" %f");
  else if (!ADocParam.isEmpty())
    line += QLatin1Char(' ') + QuoteExecArgument(ADocParam);
  return line;
}

// FileName is the full path, ready for removal; the other two are held unescaped.
struct TDesktopEntry {
  QString FileName;
  QString TypeName;
  QString Extension;
};

// The entries this program wrote, read back from their own keys.
QList<TDesktopEntry> OwnDesktopEntries() {
  QList<TDesktopEntry> result;
  const QDir dir(ApplicationsFolder());
  // A folder that does not exist yet lists nothing, so the result is simply empty.
  for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    TDesktopEntry entry{dir.filePath(name), {}, {}};
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      // The first "=" splits the line, so a value may hold more of them. Group headers and blank
      // lines have none and are skipped.
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (eq < 0) continue;
      const QString key = line.left(eq).trimmed();
      if (key == TypeNameKey)
        entry.TypeName = UnescapeDesktopValue(line.mid(eq + 1));
      else if (key == ExtensionKey)
        entry.Extension = UnescapeDesktopValue(line.mid(eq + 1));
    }
    // Both keys are required, which keeps entries without them, such as those of other programs,
    // out of the reach of RemoveEntriesOf.
    if (!entry.TypeName.isEmpty() && !entry.Extension.isEmpty()) result << entry;
  }
  return result;
}

// The desktop's caches, where their tools are installed; the files alone are enough otherwise.
void RefreshDesktopCaches() {
  const struct {
    const char* Tool;
    QString Folder;
  } tools[] = {{"update-mime-database", MimeFolder()},
               {"update-desktop-database", ApplicationsFolder()}};
  for (const auto& tool : tools) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool.Tool));
    if (program.isEmpty() || !QFileInfo(tool.Folder).isDir()) continue;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {tool.Folder});
    // A hanging tool holds the caller for ten seconds at most before it is killed; the short
    // second wait lets it end before its QProcess is destroyed. The exit code is not looked at, so
    // a failing tool does not fail the registration.
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(1000);
    }
  }
}

QByteArray MimePackage(const QString& AMimeType, const QString& ADescription, const QString& AExt) {
  QByteArray data;
  // The writer escapes markup characters, so the description may hold "&" or "<".
  QXmlStreamWriter xml(&data);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("mime-info"));
  xml.writeDefaultNamespace(
      QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  xml.writeStartElement(QStringLiteral("mime-type"));
  xml.writeAttribute(QStringLiteral("type"), AMimeType);
  xml.writeTextElement(QStringLiteral("comment"), ADescription);
  // An empty element takes the attribute that follows and closes itself; the two end calls below
  // belong to mime-type and mime-info. An extension ".PRJ" gives the pattern "*.prj", and such
  // patterns match without regard to case by default.
  xml.writeEmptyElement(QStringLiteral("glob"));
  xml.writeAttribute(QStringLiteral("pattern"), QLatin1Char('*') + AExt.toLower());
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return data;
}

QByteArray DesktopEntry(const QString& AMimeType, const QString& ATypeName, const QString& AExt,
                        const QString& ADocParam, const QString& AProgram) {
  // /opt/app/prog.bin gives "prog", used for both Name and Icon; without a base name the type name
  // serves as Name.
  const QString name = QFileInfo(AProgram).completeBaseName();
  // Exec is escaped twice, first as a quoted argument and then as a desktop value, so a "$" in the
  // program's path ends up behind two backslashes. NoDisplay keeps the entry out of the menus
  // while it can still open its type.
  const QStringList lines = {
      QStringLiteral("[Desktop Entry]"),
      QStringLiteral("Type=Application"),
      QStringLiteral("Name=") + EscapeDesktopValue(name.isEmpty() ? ATypeName : name),
      QStringLiteral("Exec=") + EscapeDesktopValue(ExecLine(AProgram, ADocParam)),
      QStringLiteral("Icon=") + EscapeDesktopValue(name),
      QStringLiteral("MimeType=") + AMimeType + QLatin1Char(';'),
      QStringLiteral("NoDisplay=true"),
      QStringLiteral("Terminal=false"),
      TypeNameKey + QLatin1Char('=') + EscapeDesktopValue(ATypeName),
      ExtensionKey + QLatin1Char('=') + EscapeDesktopValue(AExt),
  };
  return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

bool RemoveEntriesOf(const QString& AExt) {
  bool removed = false;
  // The list is complete before the first file is deleted, so removal does not disturb the reading
  // of the folder.
  for (const TDesktopEntry& entry : OwnDesktopEntries()) {
    if (entry.Extension.compare(AExt, Qt::CaseInsensitive) != 0) continue;
    // The package's name is not stored but derived again from the type name; a change to TypeSlug
    // would leave packages written earlier behind.
    const QString package =
        JoinUnderRoot(MimePackagesFolder(), TypeSlug(entry.TypeName) + QStringLiteral(".xml"));
    if (!package.isEmpty()) QFile::remove(package);
    // The removal stands left of the "||" so that it runs for each match; the other way round, the
    // first success would skip the rest. Only desktop entries count for the result, not packages.
    removed = QFile::remove(entry.FileName) || removed;
  }
  return removed;
}

} // namespace

bool RegisterFileAssociation(const QString& AExt, const QString& ATypeName,
                             const QString& ADescription, int AIconIndex, const QString& ADocParam,
                             const QString& AProgram) {
  Q_UNUSED(AIconIndex) // the desktop names icons by theme name, not by index
  const QString ext = NormalizedExt(AExt);
  const QString slug = TypeSlug(ATypeName);
  // Refused before anything on the disk is touched.
  if (ext.isEmpty() || slug.isEmpty()) return false;
  const QString mimeType = QStringLiteral("application/x-") + slug;
  if (!QDir().mkpath(ApplicationsFolder()) || !QDir().mkpath(MimePackagesFolder())) return false;
  // Both file names come from the slug alone, so registering a type name again overwrites its
  // pair, whatever the extension.
  const QString desktopFile =
      JoinUnderRoot(ApplicationsFolder(), slug + QStringLiteral(".desktop"));
  const QString packageFile = JoinUnderRoot(MimePackagesFolder(), slug + QStringLiteral(".xml"));
  if (desktopFile.isEmpty() || packageFile.isEmpty()) return false;

  // One type per extension, as the registry key of the extension holds one.
  RemoveEntriesOf(ext);
  // The package goes first: if it fails, the entry, which lookup relies on, is not written.
  const bool ok =
      WriteFileAtomically(packageFile, MimePackage(mimeType, ADescription, ext)) &&
      WriteFileAtomically(desktopFile, DesktopEntry(mimeType, ATypeName, ext, ADocParam, AProgram));
  // Needed after a failure too, since the removal above may already have changed both folders.
  RefreshDesktopCaches();
  return ok;
}

bool UnregisterFileAssociation(const QString& AExt) {
  const QString ext = NormalizedExt(AExt);
  if (ext.isEmpty()) return false;
  const bool removed = RemoveEntriesOf(ext);
  // Without a removed entry the tools are not started, and the caller gets false.
  if (removed) RefreshDesktopCaches();
  return removed;
}

QString GetFileAssociation(const QString& AExt) {
  const QString ext = NormalizedExt(AExt);
  if (ext.isEmpty()) return {};
  // Compared without regard to case, so "prj" finds an entry stored as ".PRJ"; with several
  // matches the first one listed wins.
  for (const TDesktopEntry& entry : OwnDesktopEntries())
    if (entry.Extension.compare(ext, Qt::CaseInsensitive) == 0) return entry.TypeName;
  return {};
}

QString GetProductVersion() {
  // QStringLiteral takes only a literal, so this macro and the build date's must expand to quoted
  // text.
  return QStringLiteral(PEMLA_PROJECT_VERSION);
}

QString GetBuildDate() {
  return QStringLiteral(PEMLA_BUILD_DATE);
}

QString GetApplicationVersion() {
  // The running program's own: the file on disk may already be a newer one.
  static const QString version = [] {
    // Runs once and its result is kept, an empty one included. Catching the error here matters for
    // that: an exception leaving the initializer would make each later call try again.
    try {
      const TVerInfo info = TVerInfo::RunningProgram();
      if (!info.HasVerInfo()) return QString();
      const TFixedFileInfo& fixed = info.FixedFileInfo();
      return QStringLiteral("%1.%2.%3.%4")
          .arg(fixed.FileVersionMS >> 16)
          .arg(fixed.FileVersionMS & 0xFFFF)
          .arg(fixed.FileVersionLS >> 16)
          .arg(fixed.FileVersionLS & 0xFFFF);
    } catch (const EVerInfoError&) {
      return QString();
    }
  }();
  return version;
}

QString ReadRegistryString(TRegistryRoot ARoot, const QString& AKey, const QString& AName) {
  // One row answers one registry value; whatever is not in the table reads as empty, like a value
  // that is not there.
  struct TEntry {
    TRegistryRoot Root;
    const char* Key;
    const char* Name;
    const char* Value;
  };
  // The one value the program's defaults read: where programs are installed.
  static const TEntry entries[] = {
      {TRegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
       "ProgramFilesDir", "/usr/bin"},
  };
  // Leading backslashes are dropped, so a key written from the root as "\Software\..." matches its
  // row as well.
  QString key = AKey;
  while (key.startsWith(QLatin1Char('\\')))
    key.remove(0, 1);
  // Registry keys and value names do not tell letter case apart.
  for (const TEntry& entry : entries)
    if (entry.Root == ARoot && key.compare(QLatin1String(entry.Key), Qt::CaseInsensitive) == 0 &&
        AName.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
      return QLatin1String(entry.Value);
  return {};
}
