// The macro window (TGUIFormMacroAgent): mode and tasks on the Design page, the cast and the
// patches of the last run on the Analytics page, and "Build Auto Tasks" in automatic mode.
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"

class QAction;
class QLabel;
class TTimeDataPatch;
class TTimeDataPatchTree;

class TGUIFormMacroAgent : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormMacroAgent(TAgent* AAgent);

  // The window of a macro, made for the window factory; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);

  QWidget* PageAnalytics() const { return FPageAnalytics; }
  QAction* MIRunBuildAutoTasks() const { return FMIRunBuildAutoTasks; }
  TTimeDataPatchTree* PatchTree() const { return FPatchTree; }
  QLabel* LabelNoPatches() const { return FLabelNoPatches; }
  // Whether the coverage settings of the window show the patch.
  bool IsVisiblePatch(const TTimeDataPatch* APatch) const;
  void RebuildPatchTree();

  void MessageHandler(TAgentMessage& AMessage) override;
  void UpdateFont() override;

protected:
  bool IsVisibleSlot(TSlot* ASlot) override;
  QWidget* GetPageToolbar(QWidget* APage) const override;
  bool GetDefaultShowExternalEditor(TSlot* ASlot, QWidget* APage) override;
  void ConfigureRunMenu() override;
  void DoSlotValueChangedLogic(TSlot* ASlot) override;
  void Response_RefreshWindow(TAgentMessage& AMessage) override;

private:
  bool AutoModeOn() const;

  QWidget* FPageAnalytics{nullptr};
  QAction* FMIRunBuildAutoTasks{nullptr};
  TTimeDataPatchTree* FPatchTree{nullptr};
  QLabel* FLabelNoPatches{nullptr};
};
