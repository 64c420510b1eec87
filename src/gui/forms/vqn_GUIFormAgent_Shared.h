// What the parts of the agent window share: making its panels, buttons, labels and menu items,
// key, path and date conversions, list slots and list widgets, dragged data and store agents.
#pragma once

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QToolButton>
#include <QWidget>

#include <utility>

#include "core/agents/vqn_Agents.h"
#include "core/slots/vqn_Slots.h"
#include "core/system/all_Paths.h"
#include "core/system/all_Text.h"
#include "core/system/vqn_Services.h"
#include "gui/grids/vqn_GUISlotListEditor.h"

namespace GUIFormAgentParts {

using GUIFormParts::MakePanel;
using GUIFormParts::TightLayout;

inline QToolButton* MakeButton(QWidget* AParent, const char* AName, const QString& ACaption) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(QLatin1String(AName));
  button->setText(ACaption);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

inline QLabel* MakeLabel(QWidget* AParent, const char* AName, const QString& AText) {
  auto* label = new QLabel(AText, AParent);
  label->setObjectName(QLatin1String(AName));
  return label;
}

inline QLineEdit* MakeEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QLineEdit(AParent);
  edit->setObjectName(QLatin1String(AName));
  return edit;
}

inline QAction* AddItem(QMenu* AMenu, const char* AName, const QString& ACaption,
                        const QString& AHint = QString()) {
  QAction* item = AMenu->addAction(ACaption);
  item->setObjectName(QLatin1String(AName));
  if (!AHint.isEmpty()) item->setStatusTip(AHint);
  return item;
}

inline bool IsEnterKey(int AKey) {
  return AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
}

// A folder text without its trailing separator; the root keeps it.
inline QString WithoutTrailingSlash(const QString& APath) {
  QString path = NormalizeSeparators(APath);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

inline bool FolderExists(const QString& AFolder) {
  return !AFolder.isEmpty() && QFileInfo(AFolder).isDir();
}

inline QDate ToQDate(TDateTime ADate) {
  return DateTimeToQDateTime(ADate).date();
}

inline TDateTime FromQDate(const QDate& ADate) {
  return QDateTimeToDateTime(QDateTime(ADate, QTime(0, 0)));
}

inline bool IsListSlot(const TSlot* ASlot) {
  return ASlot && (ASlot->IsDataType(sviSlotDataType_SelectList) ||
                   ASlot->IsDataType(sviSlotDataType_ListCount));
}

// Every shown entry of a list as its texts; used to leave an unchanged list alone while one of its
// own signals is running.
inline QStringList ItemTexts(const QListWidget* AList) {
  QStringList texts;
  for (int i = 0; i < AList->count(); ++i)
    texts << AList->item(i)->text();
  return texts;
}

// Sets a list's entries (text and value index) unless it already shows exactly them.
inline void FillListWidget(QListWidget* AList, const QList<QPair<QString, int>>& AEntries) {
  QStringList texts;
  for (const auto& entry : AEntries)
    texts << entry.first;
  bool same = texts == ItemTexts(AList);
  for (int i = 0; same && i < AEntries.size(); ++i)
    same = AList->item(i)->data(Qt::UserRole).toInt() == AEntries.at(i).second;
  if (same) return;
  AList->clear();
  for (const auto& entry : AEntries) {
    auto* item = new QListWidgetItem(entry.first, AList);
    item->setData(Qt::UserRole, entry.second);
  }
}

inline const TDragObjectMimeData* DragData(const QMimeData* AData) {
  return TDragObjectMimeData::From(AData);
}

// The agent behind a record store, when the store is one.
inline TAgent* StoreAgent(const IRecordStore* AStore) {
  return AStore ? dynamic_cast<TAgent*>(const_cast<IRecordStore*>(AStore)) : nullptr;
}

// Widgets made late join their window's focus chain at its end. Moves the run that follows ATail
// there (up to the window AWindow) to right after AAfter, in its order, where it sits when made
// at that point.
void PlaceLateWidgetsInFocusChain(QWidget* AWindow, QWidget* ATail, QWidget* AAfter);

// Runs ABuild, which makes widgets late in AWindow, and moves them in its Tab order to right after
// AAfter, where they sit when made with the window.
template <class TBuild>
void BuildLateInFocusChain(QWidget* AWindow, QWidget* AAfter, TBuild&& ABuild) {
  QWidget* tail = AWindow->previousInFocusChain();
  std::forward<TBuild>(ABuild)();
  PlaceLateWidgetsInFocusChain(AWindow, tail, AAfter);
}

} // namespace GUIFormAgentParts
