// The windows of data evaluators (TGUIFormDataEval, also the data classifier's) and of the
// evaluation manager (TGUIFormEvalManager, the agent manager window).
#pragma once

#include "gui/forms/vqn_GUIFormAgent.h"
#include "gui/forms/vqn_GUIFormAgentManager.h"

class TGUIFormDataEval : public TGUIFormAgent {
  Q_OBJECT

public:
  explicit TGUIFormDataEval(TAgent* AAgent);
  // The window of a data evaluator; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};

class TGUIFormEvalManager : public TGUIFormAgentManager {
  Q_OBJECT

public:
  explicit TGUIFormEvalManager(TAgent* AAgent);
  // The window of the evaluation manager; nil for any other agent.
  static QObject* MakeWindow(TAgent* AAgent);
};
