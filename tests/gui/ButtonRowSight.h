// The row of command buttons in a window's header as a user meets it, for tests that make the row
// at different moments and compare what each shows.
#pragma once

#include <QFrame>
#include <QMenu>
#include <QStringList>
#include <QToolButton>

#include <ostream>

struct TButtonRowSight {
  QStringList Buttons;
  QStringList Chain;
  bool Confirmed{false};
  int CancelTag{0};
  bool operator==(const TButtonRowSight&) const = default;
};

inline void PrintTo(const TButtonRowSight& ASight, std::ostream* AOut) {
  *AOut << ASight.Buttons.join(QLatin1String(" / ")).toStdString() << " | "
        << ASight.Chain.join(QLatin1Char(' ')).toStdString() << " | " << ASight.Confirmed << ' '
        << ASight.CancelTag;
}

// Each button of the row in APanelHeader, in order, with every state that tells two apart; none
// without a row.
inline QStringList ButtonRowStates(const QWidget* APanelHeader) {
  QStringList states;
  const auto* row = APanelHeader->findChild<QFrame*>(QStringLiteral("PanelControl"));
  if (!row) return states;
  for (const QToolButton* button : row->findChildren<QToolButton*>())
    states << QStringList{button->objectName(),
                          button->text(),
                          button->toolTip(),
                          QString::number(button->isHidden()),
                          QString::number(button->isVisible()),
                          QString::number(button->isEnabled()),
                          QString::number(button->isCheckable()),
                          QString::number(button->isChecked()),
                          button->menu() ? button->menu()->objectName() : QString(),
                          QString::number(button->popupMode()),
                          QString::number(button->toolButtonStyle()),
                          QString::number(button->width())}
                  .join(QLatin1Char(','));
  return states;
}
