// The question whether a model template written by another user may run: shown with its text.
#pragma once

#include "analysis/models/vqn_ModelAgent.h"

class TGUITemplateConfirmation : public ITemplateConfirmation {
public:
  bool ConfirmForeignTemplate(const QString& ATemplateFile, const QString& AAuthorID,
                              const QString& AProgramText) override;
};
