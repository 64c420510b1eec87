#include "gui/support/vqn_GUIImages.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// The theme installed with the program; it holds the classic full-colour names.
const QString InstalledTheme = QStringLiteral("Tango");

const QHash<int, QString>& WindowImageNames() {
  static const QHash<int, QString> names{
      {0, QStringLiteral("applications-other")},    // agent
      {1, QStringLiteral("drive-harddisk")},        // record store
      {2, QStringLiteral("x-office-calendar")},     // time agent
      {3, QStringLiteral("system-users")},          // user agent
      {4, QStringLiteral("text-x-script")},         // macro
      {5, QStringLiteral("folder-saved-search")},   // theme
      {6, QStringLiteral("folder-remote")},         // file sharing
      {7, QStringLiteral("preferences-system")},    // configuration
      {8, QStringLiteral("insert-link")},           // data link
      {9, QStringLiteral("x-office-spreadsheet")},  // data item
      {10, QStringLiteral("folder")},               // project manager
      {11, QStringLiteral("x-office-document")},    // project
      {12, QStringLiteral("system-file-manager")},  // manager
      {13, QStringLiteral("dialog-information")},   // reasoning item
      {14, QStringLiteral("emblem-symbolic-link")}, // reasoning link
  };
  return names;
}

const QHash<int, QString>& ControlImageNames() {
  static const QHash<int, QString> names{
      {ControlImages::Ok, QStringLiteral("dialog-ok")},
      {ControlImages::Cancel, QStringLiteral("dialog-cancel")},
      {ControlImages::Manage, QStringLiteral("document-properties")},
      {ControlImages::Options, QStringLiteral("emblem-system")},
      {ControlImages::Monitor, QStringLiteral("dialog-information")},
      {ControlImages::Data, QStringLiteral("document-save")},
      {ControlImages::Run, QStringLiteral("system-run")},
      {ControlImages::Refresh, QStringLiteral("view-refresh")},
      {ControlImages::View, QStringLiteral("go-jump")},
      {ControlImages::Clear, QStringLiteral("edit-clear")},
      {ControlImages::BlockAdd, QStringLiteral("list-add")},
      {ControlImages::BlockInsert, QStringLiteral("document-new")},
      {ControlImages::BlockDelete, QStringLiteral("list-remove")},
      {ControlImages::BlockDeleteAll, QStringLiteral("edit-delete")},
      {ControlImages::ExchangeSnapshot, QStringLiteral("view-refresh")},
      {ControlImages::ExchangeDownload, QStringLiteral("go-down")},
      {ControlImages::ExchangeUpload, QStringLiteral("go-up")},
      {ControlImages::AdminSlotsToXML, QStringLiteral("document-save-as")},
      {ControlImages::AdminRegistry, QStringLiteral("document-properties")},
      {ControlImages::AdminHelpFile, QStringLiteral("help-browser")},
      // The check-list buttons: out, in, all in, all out, in a column or a row.
      {25, QStringLiteral("go-previous")},
      {26, QStringLiteral("go-next")},
      {27, QStringLiteral("go-up")},
      {28, QStringLiteral("go-bottom")},
      {29, QStringLiteral("go-first")},
      {30, QStringLiteral("go-last")},
      {31, QStringLiteral("go-top")},
      {32, QStringLiteral("go-down")},
      // Links and agents in trees.
      {58, QStringLiteral("go-jump")},
      {59, QStringLiteral("emblem-symbolic-link")},
      {60, QStringLiteral("document-open")},
      {ControlImages::Copy, QStringLiteral("edit-copy")},
      {ControlImages::Paste, QStringLiteral("edit-paste")},
      {ControlImages::ClearCells, QStringLiteral("edit-clear")},
  };
  return names;
}

using TPainterFunction = void (*)(QPainter& APainter);

void PaintCheck(QPainter& APainter) {
  APainter.setPen(QPen(QColor(46, 139, 37), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  APainter.drawPolyline(QPolygonF{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)});
}

void PaintCross(QPainter& APainter) {
  APainter.setPen(QPen(QColor(204, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap));
  APainter.drawLine(QPointF(4, 4), QPointF(12, 12));
  APainter.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void PaintRun(QPainter& APainter) {
  APainter.setPen(QPen(QColor(40, 100, 30), 1));
  APainter.setBrush(QColor(78, 154, 6));
  APainter.drawPolygon(QPolygonF{QPointF(4, 2.5), QPointF(13.5, 8), QPointF(4, 13.5)});
}

void PaintLink(QPainter& APainter) {
  APainter.setPen(QPen(QColor(52, 101, 164), 1.8));
  APainter.setBrush(Qt::NoBrush);
  APainter.drawRoundedRect(QRectF(1.5, 5, 8, 6), 3, 3);
  APainter.drawRoundedRect(QRectF(6.5, 5, 8, 6), 3, 3);
}

const QHash<QString, TPainterFunction>& OwnPainters() {
  static const QHash<QString, TPainterFunction> painters{
      {QStringLiteral("dialog-ok"), &PaintCheck},
      {QStringLiteral("dialog-cancel"), &PaintCross},
      {QStringLiteral("system-run"), &PaintRun},
      {QStringLiteral("insert-link"), &PaintLink},
  };
  return painters;
}

// A theme image looked up only when it is first drawn or asked about: most of a window's
// buttons are never seen while a tool is docked, and the first name a theme lacks costs a walk
// through every theme it inherits from.
class TThemeImageEngine : public QIconEngine {
public:
  explicit TThemeImageEngine(const QString& AName) : FName(AName) {}

  void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode,
             QIcon::State AState) override {
    Resolved().paint(APainter, ARect, Qt::AlignCenter, AMode, AState);
  }
  QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override {
    // The caller scales for the screen already.
    return Resolved().pixmap(ASize, 1.0, AMode, AState);
  }
  QSize actualSize(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override {
    return Resolved().actualSize(ASize, AMode, AState);
  }
  QList<QSize> availableSizes(QIcon::Mode AMode, QIcon::State AState) override {
    return Resolved().availableSizes(AMode, AState);
  }
  QString iconName() override { return Resolved().name(); }
  // Buttons ask while they are laid out; a name we draw ourselves is never null, so its look-up
  // waits for the drawing.
  bool isNull() override {
    if (!FLookedUp && OwnPainters().contains(FName)) return false;
    return Resolved().isNull();
  }
  QString key() const override { return QStringLiteral("TThemeImageEngine"); }
  QIconEngine* clone() const override { return new TThemeImageEngine(*this); }

private:
  const QIcon& Resolved() {
    if (!FLookedUp) {
      FIcon = QIcon::hasThemeIcon(FName) ? QIcon::fromTheme(FName) : OwnImage(FName);
      FLookedUp = true;
    }
    return FIcon;
  }

  QString FName;
  QIcon FIcon;
  bool FLookedUp{false};
};

} // namespace

// Without a desktop (no theme, or the bare base theme) the installed theme serves; a desktop
// theme that lacks a name falls back to it.
void ChooseImageTheme() {
  static const bool chosen = [] {
    // A platform without a desktop of its own (the headless one) searches only the resources.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory))
      if (!paths.contains(folder)) paths << folder;
    QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
      QIcon::setThemeName(InstalledTheme);
    if (QIcon::fallbackThemeName().isEmpty() ||
        QIcon::fallbackThemeName() == QLatin1String("hicolor"))
      QIcon::setFallbackThemeName(InstalledTheme);
    return true;
  }();
  Q_UNUSED(chosen)
}

QString WindowImageName(int AIconIndex) {
  return WindowImageNames().value(AIconIndex);
}

QString ControlImageName(int AImageIndex) {
  return ControlImageNames().value(AImageIndex);
}

QIcon WindowImage(int AIconIndex) {
  const QString name = WindowImageName(AIconIndex);
  return name.isEmpty() ? QIcon() : ThemeImage(name);
}

QIcon ControlImage(int AImageIndex) {
  const QString name = ControlImageName(AImageIndex);
  return name.isEmpty() ? QIcon() : ThemeImage(name);
}

QIcon ThemeImage(const QString& AName) {
  ChooseImageTheme();
  return QIcon(new TThemeImageEngine(AName));
}

QIcon OwnImage(const QString& AName) {
  const TPainterFunction paint = OwnPainters().value(AName);
  if (!paint) return {};
  QIcon icon;
  // Drawn on a 16-unit grid at each size a window asks for.
  for (int size : {16, 22, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    paint(painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
