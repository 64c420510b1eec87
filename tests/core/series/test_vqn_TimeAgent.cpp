/*
 * Exercises the time agent against a fixed clock, mainly by sending it slot changes and messages
 * and reading back its spans, label lists, slot limits and conversions. The fixture pins the date
 * and makes the agent on first use, so a test can first write a settings file, add projects or
 * move the clock. Expected indices are plain arithmetic on the default axis, 1991 to 2027, which
 * the visible range 2000 to 2027 lies within. Notifications are checked in two shared records, Log
 * for agents in the container and MainWindow.Received for the main window. Both collect from the
 * start, so tests clear them just before the step they examine.
 */
#include "TestUtils.h"
#include "TimeFakes.h"

#include "core/agents/vqn_Containers.h"
#include "core/slots/vqn_SlotLists.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Holds one lazily made agent and one lazily made listener per test. GoogleTest builds a new
// fixture object for each test, so both pointers start as null again and no test sees another's
// agent.
class TTimeAgentTest : public TTimeFixture {
protected:
  void SetUp() override {
    TTimeFixture::SetUp();
    // The clock has to be set before the agent is made, because the agent derives its default
    // years and forecast date from it. The base SetUp runs first, so this date is the one that
    // stays. The fraction puts the time within the day, while the expected dates are whole days.
    FClock.Set(D(2026, 12, 12) + 0.4);
  }
  // Makes the agent on the first call and returns the same one afterwards. Slot, Int and Date go
  // through here too, so any of them can be the call that creates it. Preparation that must
  // precede creation has to come before the first of these calls.
  TTimeAgent* Agent() {
    if (!FAgent) FAgent = MakeTimeAgent();
    return FAgent;
  }
  TSlot* Slot(const char* AName) { return Agent()->Slots()->GetSlotByName(QLatin1String(AName)); }
  int Int(const char* AName) { return Slot(AName)->VInteger(); }
  TDateTime Date(const char* AName) { return Slot(AName)->VDate(); }
  // The time agent's saved settings, there before the agent is made.
  void WriteSavedValues(const QByteArray& ALines) {
    // The folder is stored in System.Folder and created before the file is written, since writing
    // a file does not create its directory. A call after the agent exists would be too late to
    // affect the values it starts with.
    System.Folder = HomePath() + QStringLiteral("/Ini");
    QDir().mkpath(System.Folder);
    WriteBytes(System.Folder + QStringLiteral("/TimeAgent-IX-0.ini"), ALines);
  }
  // A probe in the container that logs what reaches every agent.
  TProbeAgent* Listener() {
    // Created on demand like the agent. A test must call this before the change it examines, or
    // there is no probe in the container to log the message.
    if (!FListener) FListener = Make<TProbeAgent>({.IntraClassName = QStringLiteral("Listener")});
    return FListener;
  }

  // Kept as a plain pointer that the fixture does not delete. A test that removes the agent from
  // the container has to reset it, or the next Agent() call would return a dangling pointer.
  TTimeAgent* FAgent{nullptr};
  TProbeAgent* FListener{nullptr};
};

TEST_F(TTimeAgentTest, DefaultsFollowTheRegistryClock) {
  TTimeAgent* agent = Agent();
  EXPECT_EQ(Services().TimeAgent, agent);
  EXPECT_EQ(Services().TimeAxis, agent->Axis());
  EXPECT_EQ(TTimeAgent::Instance(), agent);
  EXPECT_EQ(agent->Name(), QStringLiteral("Time"));
  EXPECT_EQ(agent->Caption(), QStringLiteral("Time Range"));
  EXPECT_EQ(agent->IconIndex(), 2);

  // The range ends with the year after the clock's year: 2026 gives 31 December 2027.
  EXPECT_EQ(agent->TotalSpan()->BegDate(), D(1991, 1, 1));
  EXPECT_EQ(agent->TotalSpan()->EndDate(), D(2027, 12, 31));
  EXPECT_EQ(agent->Frequency(), FrequencyQuarter);
  EXPECT_EQ(Slot("Frequency")->Value(), QStringLiteral("2"));
  EXPECT_EQ(agent->ForecastDate(), D(2026, 10, 1)); // the quarter that holds 23 October 2026
  // Counted in quarters from the start of the axis: 35 full years from 1991 to 2025 give 140, and
  // the fourth quarter of 2026 adds 3.
  EXPECT_EQ(agent->ForecastLine(), 143);
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2026-Q4"));
  EXPECT_EQ(Int("Visible Start Year"), 2000);
  EXPECT_EQ(Int("Visible Finish Year"), 2027);
  // The active period counts from the first visible period, unlike the forecast line, which counts
  // from the start of the axis. Period 0 is therefore 2000-Q1 and not 1991-Q1.
  EXPECT_EQ(agent->ActivePeriod(), 0);
  EXPECT_EQ(agent->ActiveDate(), D(2000, 1, 1));
  EXPECT_EQ(Date("Active Date"), D(2000, 1, 1));

  EXPECT_EQ(Int("Years"), 37);
  EXPECT_EQ(Int("Half-years"), 74);
  EXPECT_EQ(Int("Quarters"), 148);
  EXPECT_EQ(Int("Months"), 444);
  // Follows the frequency in force, so it equals the quarter count here: 37 years times 4.
  EXPECT_EQ(Int("Number of Observations"), 148);
  EXPECT_EQ(DaysToTimeCount(FrequencyYear, 365), 1);
  EXPECT_EQ(DaysToTimeCount(FrequencyMonth, 365), 12);

  // Spans: ex post up to the day before the forecast date, ex ante from it.
  EXPECT_EQ(agent->ExPostSpan()->EndDate(), D(2026, 9, 30));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2026, 10, 1));
  EXPECT_EQ(agent->ExAnteSpan()->EndDate(), D(2027, 12, 31));
  EXPECT_EQ(agent->VisibleSpan()->BegDate(), D(2000, 1, 1));
  EXPECT_EQ(agent->VisibleSpan()->EndDate(), D(2027, 12, 31));

  // One label list per "Frequency" record, under the record's name, and the visible labels.
  ASSERT_EQ(agent->TimeLabelLists()->Count(), 4);
  EXPECT_EQ(agent->TimeLabelLists()->Strings(3), QStringLiteral("Month"));
  const TTextValueList* quarters = agent->TimeLabelList(FrequencyQuarter);
  ASSERT_EQ(quarters->Count(), 148);
  EXPECT_EQ(quarters->Strings(0), QStringLiteral("1991-Q1"));
  EXPECT_EQ(quarters->Strings(147), QStringLiteral("2027-Q4"));
  EXPECT_EQ(agent->TimeLabelList(FrequencyMonth)->Strings(443), QStringLiteral("2027-M12"));
  // 28 visible years, 2000 to 2027, times 4 quarters.
  ASSERT_EQ(agent->VisibleTimeLabels()->Count(), 112);
  EXPECT_EQ(agent->VisibleTimeLabels()->Strings(0), QStringLiteral("2000-Q1"));
  EXPECT_EQ(Slot("Active Period")->Value(), QStringLiteral("2000-Q1"));
}

// Start and finish limit each other so that a range keeps at least one year between them. Start
// Year may go up to 2026 because Finish Year is 2027, and Visible Finish Year starts at 2001
// because Visible Start Year is 2000. The visible years are also bounded by the axis. A pair of
// zeros is what slots without limits report.
TEST_F(TTimeAgentTest, SlotLimitsAndSavableFlagsAsCreated) {
  struct TCase {
    const char* Name;
    double Min, Max;
    bool Savable, Editable;
  } cases[] = {
      {"Start Year", 1900, 2026, true, true},
      {"Finish Year", 1992, 9999, true, true},
      {"Forecast Date", D(1991, 1, 1), D(2027, 12, 31), true, true},
      {"Visible Start Year", 1991, 2026, true, true},
      {"Visible Finish Year", 2001, 2027, true, true},
      {"Start Date", 0, 0, false, false},
      {"Finish Date", 0, 0, false, false},
      {"Forecast Line", 0, 0, false, true},
      {"Active Period", 0, 0, false, true},
      {"Active Date", 0, 0, true, false},
      {"Frequency", 0, 0, true, true},
      {"Months", 0, 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSlot* slot = Slot(c.Name);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->NumericMin(), c.Min);
    EXPECT_EQ(slot->NumericMax(), c.Max);
    EXPECT_EQ(slot->Savable(), c.Savable);
    EXPECT_EQ(slot->Editable(), c.Editable);
  }
  EXPECT_EQ(Agent()->Slots()->ResultSlot(), Slot("Frequency"));
  // The groups are consecutive: start slots, then finish slots, then the period counts.
  EXPECT_EQ(Slot("Start Year")->GroupIndex(), Slot("Start Date")->GroupIndex());
  EXPECT_EQ(Slot("Finish Year")->GroupIndex(), Slot("Start Year")->GroupIndex() + 1);
  EXPECT_EQ(Slot("Months")->GroupIndex(), Slot("Start Year")->GroupIndex() + 2);
}

TEST_F(TTimeAgentTest, NowComesFromTheRegistryClock) {
  struct TCase {
    TDateTime Now;
    // The end year is the clock's year plus one. The forecast is the first day of the quarter that
    // holds the day 50 days earlier, so the first two rows sit on both sides of a quarter
    // boundary: 20 February 2024 less 50 days is 1 January. For 1 July 2010 the day is 12 May, in
    // the quarter that starts on 1 April.
    int EndYear;
    TDateTime Forecast;
  } cases[] = {
      {D(2024, 2, 19), 2025, D(2023, 10, 1)}, // 50 days before is 31 December 2023
      {D(2024, 2, 20), 2025, D(2024, 1, 1)},
      {D(2010, 7, 1) + 0.99, 2011, D(2010, 4, 1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(DateText(c.Now).toStdString());
    FClock.Set(c.Now);
    // Made directly and not through Agent(), which would cache the first agent and hand it back
    // after it was removed. Removing it at the end of the round lets the next one start from its
    // own clock date.
    TTimeAgent* agent = MakeTimeAgent();
    EXPECT_EQ(agent->TotalSpan()->EndDate(), D(c.EndYear, 12, 31));
    EXPECT_EQ(agent->ForecastDate(), c.Forecast);
    EXPECT_EQ(agent->Slots()->GetSlotByName(QStringLiteral("Visible Finish Year"))->VInteger(),
              c.EndYear);
    Container->RemoveAgent(agent);
  }
}

TEST_F(TTimeAgentTest, FreeingTheAgentClearsTheRegistry) {
  TTimeAgent* agent = Agent();
  // Lives on the stack and is tied to the agent's axis, so it still exists when the axis goes. The
  // axis must clear the span's pointer, or the span's later use or destruction would reach freed
  // memory.
  TTimeSpan outside(nullptr, 5, agent->Axis());
  Container->RemoveAgent(agent);
  FAgent = nullptr;
  EXPECT_EQ(Services().TimeAgent, nullptr);
  EXPECT_EQ(Services().TimeAxis, nullptr);
  EXPECT_EQ(outside.Axis(), nullptr) << "a span that outlives the axis forgets it";
}

TEST_F(TTimeAgentTest, FrequencyChangeRelabelsAndTellsProjectAndMainWindow) {
  TFakeProjectManager* projects = MakeProjectManager();
  TFakeProjectAgent* project = AddProject(projects, QStringLiteral("P"));
  TTimeAgent* agent = Agent();
  // Making the manager, project and agent may already have left messages, so both records are
  // emptied to leave just those of the frequency change.
  Log.clear();
  MainWindow.Received.clear();

  // The slot takes the record's key as text, "3" for months, and not the record's name.
  SetSlot(agent, QStringLiteral("Frequency"), QStringLiteral("3"));

  EXPECT_EQ(agent->Frequency(), FrequencyMonth);
  EXPECT_EQ(Slot("Forecast Line")->ValueList(), agent->TimeLabelList(FrequencyMonth));
  // The label is rebuilt from the forecast date, which stays 1 October 2026: the same day that was
  // in 2026-Q4 is now in 2026-M10.
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2026-M10"));
  EXPECT_EQ(agent->ForecastDate(), D(2026, 10, 1));
  EXPECT_EQ(Int("Number of Observations"), 444);
  // 28 visible years times 12 months.
  EXPECT_EQ(agent->VisibleTimeLabels()->Count(), 336);
  EXPECT_EQ(agent->VisibleTimeLabels()->Strings(1), QStringLiteral("2000-M02"));
  EXPECT_TRUE(Log.contains(project->Name() + QStringLiteral("<32931")))
      << Log.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(MainWindow.Received.contains(msgTimeSpanChanged));
}

TEST_F(TTimeAgentTest, FinishYearBelowVisibleFinishYearPullsTheVisibleRangeAlong) {
  TTimeAgent* agent = Agent();
  TProbeAgent* listener = Listener();
  TTimeSpan registered(nullptr, 5, agent->Axis());
  registered.SetSpan(2010, 2012);
  Log.clear();
  MainWindow.Received.clear();

  // 2020 lies below the visible finish year 2027, so this one change has to move the axis, the
  // visible range, the limits of the neighbouring year slots, the labels and the forecast.
  SetSlot(agent, QStringLiteral("Finish Year"), QStringLiteral("2020"));

  EXPECT_EQ(Date("Finish Date"), D(2020, 12, 31));
  EXPECT_EQ(agent->TotalSpan()->EndDate(), D(2020, 12, 31));
  EXPECT_EQ(Int("Visible Finish Year"), 2020);
  EXPECT_EQ(Int("Visible Start Year"), 2000);
  EXPECT_EQ(Slot("Visible Finish Year")->NumericMin(), 2001);
  EXPECT_EQ(Slot("Visible Finish Year")->NumericMax(), 2020);
  EXPECT_EQ(Slot("Visible Start Year")->NumericMax(), 2019);
  EXPECT_EQ(Slot("Start Year")->NumericMax(), 2019);
  EXPECT_EQ(agent->VisibleSpan()->EndDate(), D(2020, 12, 31));
  EXPECT_EQ(agent->TimeLabelList(FrequencyQuarter)->Count(), 120);
  EXPECT_EQ(Int("Years"), 30);
  // The forecast date is kept inside the range, and its line follows.
  EXPECT_EQ(agent->ForecastDate(), D(2020, 12, 31));
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2020-Q4"));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2020, 12, 31));

  // A log entry is the receiver's name, a "<" and the message number, so this prefix selects what
  // the listener received.
  const QString name = listener->Name() + QLatin1Char('<');
  EXPECT_TRUE(Log.contains(name + QString::number(msgTotalTimeSpanChanged)));
  EXPECT_TRUE(Log.contains(name + QString::number(msgForecastChanged)));
  EXPECT_TRUE(Log.contains(name + QString::number(msgTimeSpanChanged)));
  EXPECT_TRUE(MainWindow.Received.contains(msgTimeSpanChanged));
  EXPECT_TRUE(MainWindow.Received.contains(msgMainForecastChanged));
  // Cutting the end does not shift indices, which count from the start: 2010 less 1991 is 19
  // years, or 76 quarters.
  EXPECT_EQ(registered.BegIndex(FrequencyQuarter), 76);
}

TEST_F(TTimeAgentTest, StartYearMovesTheAxisAndReindexesRegisteredSpans) {
  TTimeAgent* agent = Agent();
  TTimeSpan registered(nullptr, 5, agent->Axis());
  registered.SetSpan(2010, 2012);
  ASSERT_EQ(registered.BegIndex(FrequencyYear), 19);

  // Moving the start shifts every index, though the registered span keeps its dates. 2010 was year
  // 19 from 1991 and is year 5 from 2005. The last quarter of 2012 is 7 times 4 plus 3, which is
  // 31.
  SetSlot(agent, QStringLiteral("Start Year"), QStringLiteral("2005"));

  EXPECT_EQ(agent->TotalSpan()->BegDate(), D(2005, 1, 1));
  EXPECT_EQ(registered.BegIndex(FrequencyYear), 5);
  EXPECT_EQ(registered.EndIndex(FrequencyQuarter), 31);
  EXPECT_EQ(Int("Visible Start Year"), 2005);
  EXPECT_EQ(Slot("Finish Year")->NumericMin(), 2006);
  EXPECT_EQ(Slot("Visible Start Year")->NumericMin(), 2005);
  // The active date fell out of the visible range: the first visible period when the task ends.
  EXPECT_EQ(agent->ActivePeriod(), 0);
  EXPECT_EQ(agent->ActiveDate(), D(2005, 1, 1));
  EXPECT_EQ(agent->TimeLabelList(FrequencyQuarter)->Strings(0), QStringLiteral("2005-Q1"));
  // The forecast date has not moved, but its line is counted anew from 2005: 21 years times 4 plus
  // 3 gives 87.
  EXPECT_EQ(agent->ForecastLine(), agent->DateToTimeIndex(D(2026, 10, 1)));
}

TEST_F(TTimeAgentTest, NavigationSetsActivePeriodAndDate) {
  TTimeAgent* agent = Agent();
  TProbeAgent* listener = Listener();
  Log.clear();
  MainWindow.Received.clear();

  // The parameter is an index into the visible labels: 5 quarters after 2000-Q1 is 2001-Q2, which
  // begins on 1 April 2001.
  Send(agent, msgNavigateTime, 5);
  EXPECT_EQ(agent->ActivePeriod(), 5);
  EXPECT_EQ(agent->ActiveDate(), D(2001, 4, 1));
  EXPECT_TRUE(MainWindow.Received.contains(msgActiveDateChanged));
  EXPECT_TRUE(
      Log.contains(listener->Name() + QLatin1Char('<') + QString::number(msgActiveDateChanged)));

  // An index past the visible labels ends on the first visible period, not outside the axis.
  Send(agent, msgNavigateTime, 999);
  EXPECT_EQ(agent->ActivePeriod(), 0);
  EXPECT_EQ(agent->ActiveDate(), D(2000, 1, 1));
  Send(agent, msgNavigateTime, -3);
  EXPECT_EQ(agent->ActivePeriod(), 0);
}

TEST_F(TTimeAgentTest, NarrowingTheVisibleYearsMovesTheActivePeriodWhenTheTaskEnds) {
  TTimeAgent* agent = Agent();
  // Eight quarters after 2000-Q1 is 2002-Q1, chosen so that the next change leaves it before the
  // visible range.
  Send(agent, msgNavigateTime, 8);
  ASSERT_EQ(agent->ActiveDate(), D(2002, 1, 1));

  SetSlot(agent, QStringLiteral("Visible Start Year"), QStringLiteral("2005"));
  EXPECT_EQ(agent->VisibleSpan()->BegDate(), D(2005, 1, 1));
  EXPECT_EQ(Slot("Visible Finish Year")->NumericMin(), 2006);
  EXPECT_EQ(agent->VisibleTimeLabels()->Strings(0), QStringLiteral("2005-Q1"));
  EXPECT_EQ(agent->ActivePeriod(), 0);
  EXPECT_EQ(agent->ActiveDate(), D(2005, 1, 1));

  // Inside the range the active date stays and the period is counted from the new begin.
  Send(agent, msgNavigateTime, 6);
  SetSlot(agent, QStringLiteral("Visible Start Year"), QStringLiteral("2004"));
  EXPECT_EQ(agent->ActiveDate(), D(2006, 7, 1));
  EXPECT_EQ(agent->ActivePeriod(), 10);
}

TEST_F(TTimeAgentTest, ForecastLineAndDateFollowEachOther) {
  TTimeAgent* agent = Agent();
  TProbeAgent* listener = Listener();
  Log.clear();
  MainWindow.Received.clear();

  // Setting the line by its label gives the index 25 years times 4, and moves the forecast date to
  // the first day of that quarter.
  SetSlot(agent, QStringLiteral("Forecast Line"), QStringLiteral("2016-Q1"));
  EXPECT_EQ(agent->ForecastLine(), 100);
  EXPECT_EQ(agent->ForecastDate(), D(2016, 1, 1));
  EXPECT_EQ(agent->ExPostSpan()->EndDate(), D(2015, 12, 31));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2016, 1, 1));
  EXPECT_TRUE(MainWindow.Received.contains(msgMainForecastChanged));
  EXPECT_TRUE(
      Log.contains(listener->Name() + QLatin1Char('<') + QString::number(msgForecastChanged)));

  // A date inside the line's period leaves the line's period alone.
  SetSlot(agent, QStringLiteral("Forecast Date"), DateText(D(2016, 2, 15)));
  EXPECT_EQ(agent->ForecastLine(), 100);
  EXPECT_EQ(agent->ForecastDate(), D(2016, 2, 15));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2016, 2, 15));
}

TEST_F(TTimeAgentTest, SpansAtTheEdgesOfTheAxis) {
  TTimeAgent* agent = Agent();
  const TTimeSpan* total = agent->TotalSpan();

  // Forecast on the first day: everything is ex ante and no period of the axis is ex post.
  SetSlot(agent, QStringLiteral("Forecast Date"), DateText(total->BegDate()));
  EXPECT_EQ(agent->ForecastLine(), 0);
  for (int f = FrequencyYear; f <= FrequencyMonth; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(agent->ExAnteSpan()->BegIndex(f), 0);
    EXPECT_EQ(agent->ExAnteSpan()->EndIndex(f), total->EndIndex(f));
    // Ex post would end on 31 December 1990, the day before the axis begins, so its end index is
    // negative at every frequency. Code that loops from 0 to the end index then has nothing to
    // visit.
    EXPECT_LT(agent->ExPostSpan()->EndIndex(f), 0);
  }

  // Forecast on the last day: the last period of each frequency is ex ante, the rest ex post.
  SetSlot(agent, QStringLiteral("Forecast Date"), DateText(total->EndDate()));
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2027-Q4"));
  for (int f = FrequencyYear; f <= FrequencyMonth; ++f) {
    SCOPED_TRACE(f);
    const int last = agent->CountObservations(f) - 1;
    EXPECT_EQ(total->EndIndex(f), last);
    EXPECT_EQ(agent->ExAnteSpan()->BegIndex(f), last);
    EXPECT_EQ(agent->ExAnteSpan()->EndIndex(f), last);
    EXPECT_EQ(agent->ExPostSpan()->BegIndex(f), 0);
    EXPECT_EQ(agent->ExPostSpan()->EndIndex(f), last - 1);
  }

  // The visible range may cover the whole axis; then its indices are the total span's.
  SetSlot(agent, QStringLiteral("Visible Start Year"), QStringLiteral("1991"));
  EXPECT_EQ(agent->VisibleSpan()->BegIndex(FrequencyMonth), 0);
  EXPECT_EQ(agent->VisibleSpan()->EndIndex(FrequencyMonth), 443);
  EXPECT_EQ(agent->VisibleTimeLabels()->Count(), 148);
  // Visible and axis indices differ by the offset of the visible start, which is zero here, so the
  // last quarter maps to itself.
  EXPECT_EQ(agent->VisibleTimeIndexToTimeIndex(FrequencyQuarter, 147), 147);

  // A one-year axis: the visible years are pinned and can no longer be edited.
  SetSlot(agent, QStringLiteral("Start Year"), QStringLiteral("2026"));
  EXPECT_EQ(agent->TotalSpan()->Count(FrequencyYear), 2);
  EXPECT_EQ(Int("Visible Start Year"), 2026);
  EXPECT_EQ(Slot("Visible Start Year")->NumericMin(), 2026);
  EXPECT_EQ(Slot("Visible Start Year")->NumericMax(), 2026);
  EXPECT_FALSE(Slot("Visible Start Year")->Editable());
  EXPECT_FALSE(Slot("Visible Finish Year")->Editable());
  EXPECT_TRUE(Slot("Finish Year")->Editable());
}

// A code's own form decides the frequency of its index, whatever the agent's frequency is: 2012 is
// year 21, 2012-M04 is 21 times 12 plus 3, or 255, and 2012-H2 is 21 times 2 plus 1, or 43. A
// well-formed code beyond the axis gets an error naming the axis ends in that same frequency. A
// malformed code, such as a month with one digit, gets the other text.
TEST_F(TTimeAgentTest, TimeCodesOffTheAxisGiveAnErrorText) {
  TTimeAgent* agent = Agent();
  struct TCase {
    const char* Code;
    int Index;
    const char* Error;
  } cases[] = {
      {"1991-Q1", 0, ""},
      {"2027-Q4", 147, ""},
      {"2012", 21, ""},
      {"2012-M04", 255, ""},
      {"2012-H2", 43, ""},
      {"1990-Q4", -1, "Time code 1990-Q4 lies outside the time axis (1991-Q1 to 2027-Q4)."},
      {"2028-M01", -1, "Time code 2028-M01 lies outside the time axis (1991-M01 to 2027-M12)."},
      {"1850", -1, "Time code 1850 lies outside the time axis (1991 to 2027)."},
      {"2012-Q5", -1, "Invalid time code \"2012-Q5\"."},
      {"2012-M4", -1, "Invalid time code \"2012-M4\"."},
      {"2012Q3", -1, "Invalid time code \"2012Q3\"."},
      {"abcd-Q1", -1, "Invalid time code \"abcd-Q1\"."},
      {"", -1, "Invalid time code \"\"."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // Starts at a value no row expects, so the check shows that a failed call also writes the
    // index, setting it to -1.
    int index = 99;
    QString error;
    const bool ok = agent->TimeCodeToAxisIndex(QLatin1String(c.Code), index, error);
    EXPECT_EQ(ok, c.Index >= 0);
    EXPECT_EQ(index, c.Index);
    EXPECT_EQ(error, QLatin1String(c.Error));
    // The unchecked conversions answer without failing.
    agent->TimeCodeToTimeIndex(QLatin1String(c.Code));
    agent->TimeCodeToFinishDate(QLatin1String(c.Code));
  }
  EXPECT_EQ(agent->TimeCodeToTimeIndex(QStringLiteral("1990-Q4")), -1);
  // An invalid code gives the zero date, which callers can test for.
  EXPECT_EQ(agent->TimeCodeToFinishDate(QStringLiteral("2012-Q5")), 0);
}

TEST_F(TTimeAgentTest, SetTotalTimeSpanTakesTheTagsDates) {
  TTimeAgent* agent = Agent();
  // Has no axis of its own, so what the agent can take from it is its dates. 1995 to 2030 is 36
  // years, hence 144 quarters.
  TTimeSpan span(nullptr, 9, nullptr);
  span.SetSpan(1995, 2030);
  Send(agent, msgSetTotalTimeSpan, 0, QString(), QString(), &span);
  EXPECT_EQ(agent->TotalSpan()->BegDate(), D(1995, 1, 1));
  EXPECT_EQ(agent->TotalSpan()->EndDate(), D(2030, 12, 31));
  EXPECT_EQ(Int("Quarters"), 144);
  EXPECT_EQ(agent->TimeLabelList(FrequencyYear)->Strings(0), QStringLiteral("1995"));
  EXPECT_EQ(Slot("Forecast Date")->NumericMax(), D(2030, 12, 31));

  // Any other tag is ignored.
  TValueObject other;
  // The tag is passed as a general object, so the agent has to check its type before reading dates
  // from it.
  Send(agent, msgSetTotalTimeSpan, 0, QString(), QString(), &other);
  EXPECT_EQ(agent->TotalSpan()->BegDate(), D(1995, 1, 1));
}

TEST_F(TTimeAgentTest, ProjectSettingsAreAdoptedFromTheActiveProjectOnly) {
  TFakeProjectManager* projects = MakeProjectManager();
  TFakeProjectAgent* active = AddProject(projects, QStringLiteral("A"));
  TFakeProjectAgent* other = AddProject(projects, QStringLiteral("B"));
  TTimeAgent* agent = Agent();
  active->Slot(QStringLiteral("Frequency"))->SetValue(QStringLiteral("0"));
  active->Slot(QStringLiteral("Forecast Date"))->SetVDate(D(2015, 5, 5));
  other->Slot(QStringLiteral("Frequency"))->SetValue(QStringLiteral("3"));

  // The sender is not the active project, so its monthly frequency must not be adopted and
  // quarters stay in force.
  SendFrom(other, agent, msgProjectSettingsChanged);
  EXPECT_EQ(agent->Frequency(), FrequencyQuarter);

  SendFrom(active, agent, msgProjectSettingsChanged);
  EXPECT_EQ(agent->Frequency(), FrequencyYear);
  // The project's exact day is kept, while the line shows the year that contains it.
  EXPECT_EQ(agent->ForecastDate(), D(2015, 5, 5));
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2015"));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2015, 5, 5));

  // A change of the active project adopts, whoever sends it.
  projects->ActiveIndex = 1;
  Send(agent, msgActiveProjectChanged);
  EXPECT_EQ(agent->Frequency(), FrequencyMonth);
  EXPECT_EQ(agent->ForecastDate(), D(2020, 1, 1));

  // A project without a frequency of the table leaves the one in force.
  other->Slot(QStringLiteral("Frequency"))->SetValue(QString());
  Send(agent, msgActiveProjectChanged);
  EXPECT_EQ(agent->Frequency(), FrequencyMonth);
  EXPECT_EQ(Slot("Frequency")->Value(), QStringLiteral("3"));
}

TEST_F(TTimeAgentTest, TheVisibleYearsTakeInTheActiveProjectsAsFarAsTheTimeFrameHoldsThem) {
  TFakeProjectManager* projects = MakeProjectManager();
  TFakeProjectAgent* project = AddProject(projects, QStringLiteral("A"));
  TTimeAgent* agent = Agent();
  // In this order, from the default view 2000 to 2027.
  const struct {
    int BegYear, EndYear;
    int VisibleStart, VisibleFinish;
    const char* FirstLabel;
  } cases[] = {
      {2010, 2012, 2000, 2027, "2000-Q1"}, // inside the view: it stays
      {1995, 2024, 1995, 2027, "1995-Q1"}, // starts before the view
      {1985, 2035, 1991, 2027, "1991-Q1"}, // reaches past the time frame on both sides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BegYear);
    project->SetRange(D(c.BegYear, 1, 1), D(c.EndYear, 12, 31), D(2005, 1, 1));
    SendFrom(project, agent, msgProjectSettingsChanged);
    EXPECT_EQ(Int("Visible Start Year"), c.VisibleStart);
    EXPECT_EQ(Int("Visible Finish Year"), c.VisibleFinish);
    EXPECT_EQ(agent->VisibleSpan()->BegDate(), D(c.VisibleStart, 1, 1));
    EXPECT_EQ(agent->VisibleSpan()->EndDate(), D(c.VisibleFinish, 12, 31));
    EXPECT_EQ(agent->VisibleTimeLabels()->Strings(0), QLatin1String(c.FirstLabel));
    // The limits of the visible years must follow a range set by a project just as they follow an
    // edit, or the slots would refuse valid years or accept crossed ones.
    EXPECT_EQ(Slot("Visible Start Year")->NumericMax(), c.VisibleFinish - 1);
    EXPECT_EQ(Slot("Visible Finish Year")->NumericMin(), c.VisibleStart + 1);
    EXPECT_GE(agent->ActiveDate(), agent->VisibleSpan()->BegDate());
    EXPECT_LE(agent->ActiveDate(), agent->VisibleSpan()->EndDate());
  }
  // Nothing the project holds widens the time frame itself.
  EXPECT_EQ(agent->TotalSpan()->BegDate(), D(1991, 1, 1));
  EXPECT_EQ(agent->TotalSpan()->EndDate(), D(2027, 12, 31));
}

TEST_F(TTimeAgentTest, SavedValuesAreReadOverTheDefaults) {
  // A fatal assertion in a helper returns from that helper alone. The wrapper also ends the test,
  // so it does not go on without its settings file.
  ASSERT_NO_FATAL_FAILURE(
      WriteSavedValues("<sn>Frequency</sn><si>0</si><sv>3</sv>\r\n"
                       "<sn>Finish Year</sn><si>0</si><sv>2030</sv>\r\n"
                       "<sn>Forecast Date</sn><si>0</si><sv>2024-02-10</sv>\r\n"
                       "<sn>Visible Start Year</sn><si>0</si><sv>2010</sv>\r\n"));

  TTimeAgent* agent = Agent();
  EXPECT_EQ(agent->Frequency(), FrequencyMonth);
  EXPECT_EQ(agent->TotalSpan()->EndDate(), D(2030, 12, 31));
  EXPECT_EQ(Date("Finish Date"), D(2030, 12, 31));
  // The counts use the saved finish year: 1991 to 2030 is 40 years, or 480 months.
  EXPECT_EQ(Int("Months"), 480);
  EXPECT_EQ(Int("Number of Observations"), 480);
  EXPECT_EQ(Slot("Forecast Line")->Value(), QStringLiteral("2024-M02"));
  EXPECT_EQ(agent->ExAnteSpan()->BegDate(), D(2024, 2, 10));
  EXPECT_EQ(Slot("Visible Finish Year")->NumericMax(), 2030);
  EXPECT_EQ(agent->VisibleSpan()->BegDate(), D(2010, 1, 1));
  EXPECT_EQ(agent->VisibleTimeLabels()->Strings(0), QStringLiteral("2010-M01"));
  // The active date follows the saved visible start, 2010, and not the default of 2000.
  EXPECT_EQ(agent->ActiveDate(), D(2010, 1, 1));
  EXPECT_EQ(agent->ActivePeriod(), 0);
}

TEST_F(TTimeAgentTest, ConversionsCountFromTheTotalSpan) {
  TTimeAgent* agent = Agent();
  // Index to date runs on past the start of the axis, so -1 is the quarter before 1991-Q1. The
  // reverse conversion does not: a date before the axis gives 0, the first period, so the two are
  // not inverses there.
  EXPECT_EQ(agent->TimeIndexToBegDate(FrequencyQuarter, -1), D(1990, 10, 1));
  EXPECT_EQ(agent->DateToTimeIndex(FrequencyQuarter, D(1990, 12, 15)), 0);
  EXPECT_EQ(agent->TimeIndexToTimeCode(FrequencyMonth, 2, true), QStringLiteral("1991-M03"));
  // Nine years after 1991, times two half-years.
  EXPECT_EQ(agent->YearToTimeIndex(2000, FrequencyHalfYear), 18);
  // Index 4 is 1992-Q1, the first quarter of the second year, and index 5 is 1992-Q2.
  EXPECT_TRUE(agent->IsFirstInYear(FrequencyQuarter, 4));
  EXPECT_FALSE(agent->IsFirstInYear(FrequencyQuarter, 5));
  EXPECT_EQ(agent->GetTimeSpan(1), agent->ExPostSpan());
  EXPECT_EQ(agent->GetTimeSpan(3), nullptr);
  EXPECT_EQ(agent->VisibleTimeIndexToDate(FrequencyQuarter, 1), D(2000, 4, 1));
  EXPECT_EQ(agent->RegTimeSpans()->TimeSpans(0), agent->TotalSpan());
}

} // namespace

// Stands after the unnamed namespace, whose fixture is still visible in the rest of the file. The
// saved years apply from the start, and later edits must refill the label lists at every
// frequency.
TEST_F(TTimeAgentTest, PeriodLabelsFollowStoredAndChangedDates) {
  ASSERT_NO_FATAL_FAILURE(WriteSavedValues("<sn>Start Year</sn><si>0</si><sv>2001</sv>\r\n"
                                           "<sn>Finish Year</sn><si>0</si><sv>2010</sv>\r\n"));

  TTimeAgent* agent = Agent();
  struct TCase {
    int Frequency;
    qsizetype Count;
    const char* First;
    const char* Last;
  };
  // The assertions inside return from the lambda and not from the test, so a wrong count skips the
  // string checks, which would index past the list, and the test then continues.
  const auto expectLabels = [agent](std::initializer_list<TCase> ACases) {
    for (const TCase& c : ACases) {
      SCOPED_TRACE(c.Frequency);
      const TTextValueList* labels = agent->TimeLabelList(c.Frequency);
      ASSERT_NE(labels, nullptr);
      ASSERT_EQ(labels->Count(), c.Count);
      EXPECT_EQ(labels->Strings(0), QLatin1String(c.First));
      EXPECT_EQ(labels->Strings(c.Count - 1), QLatin1String(c.Last));
    }
  };
  // The dates read from the file replace the defaults the lists were first made from.
  expectLabels({{FrequencyYear, 10, "2001", "2010"},
                {FrequencyHalfYear, 20, "2001-H1", "2010-H2"},
                {FrequencyQuarter, 40, "2001-Q1", "2010-Q4"},
                {FrequencyMonth, 120, "2001-M01", "2010-M12"}});
  // The pointer is kept to compare later. The Forecast Line slot refers to this same list, so the
  // lists must be refilled in place: a replaced list would leave the slot with the old one.
  const TTextValueList* quarters = agent->TimeLabelList(FrequencyQuarter);
  EXPECT_EQ(Slot("Forecast Line")->ValueList(), quarters);

  SetSlot(agent, QStringLiteral("Start Year"), QStringLiteral("2005"));
  expectLabels({{FrequencyYear, 6, "2005", "2010"}, {FrequencyQuarter, 24, "2005-Q1", "2010-Q4"}});
  // 2005 to 2012 is 8 years, or 96 months.
  SetSlot(agent, QStringLiteral("Finish Year"), QStringLiteral("2012"));
  expectLabels({{FrequencyMonth, 96, "2005-M01", "2012-M12"}});
  // Back to dates used before: made again, in the same lists.
  SetSlot(agent, QStringLiteral("Start Year"), QStringLiteral("2001"));
  SetSlot(agent, QStringLiteral("Finish Year"), QStringLiteral("2010"));
  expectLabels({{FrequencyYear, 10, "2001", "2010"}, {FrequencyQuarter, 40, "2001-Q1", "2010-Q4"}});
  EXPECT_EQ(agent->TimeLabelList(FrequencyQuarter), quarters);
  EXPECT_EQ(Slot("Forecast Line")->ValueList(), quarters);
}
