/*
 * Asks in a modal box whether a template may run, offers the program text as details, and returns
 * true only for Yes.
 */
#include "analysis/models/vqn_GUITemplateConfirmation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

bool TGUITemplateConfirmation::ConfirmForeignTemplate(const QString& ATemplateFile,
                                                      const QString& AAuthorID,
                                                      const QString& AProgramText) {
  // The program runs unchanged in the modelling software: the user reads it before it does.
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("Model Template"),
                      QStringLiteral("The template %1 was written by user %2. "
                                     "Run it?")
                          .arg(ATemplateFile, AAuthorID),
                      QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  box->setDetailedText(AProgramText);
  // Pressing Enter without reading declines.
  box->setDefaultButton(QMessageBox::No);
  const int answer = box->exec();
  // exec() runs a nested event loop in which the parent window may be destroyed and take the box
  // with it. The QPointer is then null, which prevents a second delete.
  if (box) delete box.data();
  return answer == QMessageBox::Yes;
}
