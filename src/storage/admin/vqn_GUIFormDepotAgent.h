// The depot's window (TGUIFormDepotAgent): one page per library kind with its blocks' file lists,
// Select All and Unselect All, the library folder of the selected block, and Run by mode.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

#include <QList>

class QLabel;
class QToolButton;
class TDepotAgent;

class TGUIFormDepotAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormDepotAgent(TAgent* AAgent);

  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageResources() const { return FPages.value(0); }
  QWidget* LibraryPage(int AIndex) const { return FPages.value(AIndex); }
  QWidget* ToolbarPageDepot() const { return FToolbarPageDepot; }
  QToolButton* ToolButtonSelectAll() const { return FSelectAll; }
  QToolButton* ToolButtonUnselectAll() const { return FUnselectAll; }
  QLabel* LibraryFolderHyperlink() const { return FLibraryFolderHyperlink; }
  // The library page shown, -1 on any other page.
  int LibraryPageIndex() const;

protected:
  void DoRun() override;
  QWidget* GetDefaultPage() const override { return FPages.value(0); }
  void ConfigureRunMenu() override;
  void SetButtonCaption(THeaderButton AButton, QAction* AItem) override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  int GetPageToolbarHeight(QWidget* AToolbarPage) const override;
  void ConfigurePageToolbar(QWidget* AToolbarPage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool IsVisibleSlot(TSlot* ASlot) override;
  void SlotSelected(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;

private:
  TDepotAgent* Depot() const;
  void UpdateFolderLink(TSlot* ASlot);

  QList<QWidget*> FPages;
  QWidget* FToolbarPageDepot{nullptr};
  QToolButton* FSelectAll{nullptr};
  QToolButton* FUnselectAll{nullptr};
  QLabel* FLibraryFolderHyperlink{nullptr};
};
