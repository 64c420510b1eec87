// What the object trees, the filter controls and the agent list view share: reading and changing
// the list a tree shows, the wait cursor, a child that fills its panel and a menu's commands.
#pragma once

#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;
class TListObject;
class TObject;

namespace GUISelectParts {

TObject* ListObjectAt(const TListObject* AList, qsizetype AIndex);
qsizetype ListCount(const TListObject* AList);
// Every entry in order, taken at once: a loop over a long list asks the list's kind only once.
QList<TObject*> ListObjects(const TListObject* AList);
qsizetype ListIndexOf(const TListObject* AList, const TObject* AObject);
bool ListContains(const TListObject* AList, const TObject* AObject);
void ListInsert(TListObject* AList, TObject* AObject, qsizetype AIndex = -1);
void ListRemove(TListObject* AList, TObject* AObject);
void ListClear(TListObject* AList);
QWidget* FillParent(QWidget* AChild, QWidget* AParent);
// A menu entry whose choice runs ACommand while AContext lives.
QAction* AddMenuCommand(QMenu* AMenu, const QString& ACaption, QObject* AContext,
                        std::function<void()> ACommand);

// Restores the cursor even when the work raises.
class TWaitCursor {
public:
  TWaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace GUISelectParts
