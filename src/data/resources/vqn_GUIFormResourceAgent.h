// The resource agent's window (TGUIFormResourceAgent): its slots with the version blocks, a link to
// the selected resource file and a preview of it.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class TFileHyperlinkPanel;
class TFileView;
class TResourceAgent;

class TGUIFormResourceAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormResourceAgent(TAgent* AAgent);
  void AfterConstruction() override;

  // The window of a resource agent, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  TFileHyperlinkPanel* FileLink() const { return FFileLink; }
  TFileView* FileView() const { return FFileView; }
  QAction* MISortVersionsAscending() const { return FMISortAscending; }
  QAction* MISortVersionsDescending() const { return FMISortDescending; }
  QAction* MIRunEstablishLocators() const { return FMIRunEstablishLocators; }
  QAction* MIViewUnHide() const { return FMIViewUnHide; }

  // The file of "Resource Folder" and "Resource File Name", shown with its version's layout.
  void RefreshFileView();
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void ConfigureRunMenu() override;
  void ConfigurePageToolbar(QWidget* AToolbarPage) override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  bool GetMustShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void SlotSelected(TSlot* ASlot) override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void SlotsRefreshed() override;

private:
  TResourceAgent* Resource() const;
  int VersionCount() const;
  void SlotMenuPopup();

  TFileHyperlinkPanel* FFileLink{nullptr};
  TFileView* FFileView{nullptr};
  QAction* FMISortAscending{nullptr};
  QAction* FMISortDescending{nullptr};
  QAction* FMIRunEstablishLocators{nullptr};
  QAction* FMIViewUnHide{nullptr};
};
