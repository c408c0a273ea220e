// The poll timer's interval rules.

#include <QElapsedTimer>
#include <QTest>

#include <climits>

#include "platform/timer.h"

class TimerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Bounds from the test's own clocks: one started after a count began has run no longer than
  // the count, one started before it no shorter.
  void sameIntervalKeepsTheCount() {
    platform::Timer timer(10000);
    QElapsedTimer sinceStart;  // has run at most as long as the count
    sinceStart.start();
    QTest::qWait(150);
    timer.SetInterval(10000);
    const std::int64_t waited = sinceStart.elapsed();
    const std::int64_t remaining = timer.RemainingMs();
    QVERIFY2(remaining > 0 && remaining <= 10000 - waited,
             qPrintable(QString("%1 ms left after %2 ms").arg(remaining).arg(waited)));
  }

  void newIntervalRestartsTheCount() {
    platform::Timer timer(10000);
    QTest::qWait(150);
    QElapsedTimer sinceSet;  // has run at least as long as the new count
    sinceSet.start();
    timer.SetInterval(10001);
    const std::int64_t remaining = timer.RemainingMs();
    QVERIFY2(remaining >= 10001 - sinceSet.elapsed() && remaining <= 10001,
             qPrintable(QString("%1 ms left").arg(remaining)));
  }

  void zeroStops() {
    int ticks = 0;
    platform::Timer timer(10);
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.SetInterval(0);
    QCOMPARE(timer.RemainingMs(), -1);
    QTest::qWait(50);
    QCOMPARE(ticks, 0);
    timer.SetInterval(10);
    QTRY_VERIFY(ticks >= 2);
  }

  void ticksRepeatWithTheTimerAsSender() {
    QObject* sender = nullptr;
    int ticks = 0;
    platform::Timer timer(15);
    timer.OnTimer = [&](QObject* s) {
      sender = s;
      ++ticks;
    };
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(sender, &timer);
  }

  // No tick while a hold lives: the one that fell due is dropped, not made up once the hold is
  // gone, and the count goes on from it (the next tick one interval after the dropped one).
  void heldTickIsDropped() {
    int ticks = 0;
    QElapsedTimer beforeStart;  // has run at least as long as the timer
    beforeStart.start();
    platform::Timer timer(1000);
    QElapsedTimer sinceStart;  // has run at most as long as the timer
    sinceStart.start();
    timer.OnTimer = [&](QObject*) { ++ticks; };
    {
      platform::Timer::Hold hold;
      QTest::qWait(1200);
      QTRY_VERIFY2(timer.RemainingMs() > 0, "the tick due at 1 s is held over");
      QCOMPARE(ticks, 0);
    }
    QTest::qWait(100);
    const std::int64_t elapsed = sinceStart.elapsed();
    const std::int64_t remaining = timer.RemainingMs();
    if (beforeStart.elapsed() >= 2000) QSKIP("too slow a machine to tell: the next tick is due");
    QCOMPARE(ticks, 0);
    // Counted from the end of the hold instead, at least 200 ms more.
    QVERIFY2(remaining > 0 && remaining <= 2000 - elapsed,
             qPrintable(QString("%1 ms left after %2 ms").arg(remaining).arg(elapsed)));
    QTRY_COMPARE(ticks, 1);
  }

  // Intervals past what QTimer takes in one go (INT_MAX ms) still count the full time.
  void intervalBeyondIntRange() {
    platform::Timer timer(4294967000u);
    QVERIFY(timer.RemainingMs() > std::int64_t{INT_MAX});
    QVERIFY(timer.RemainingMs() <= 4294967000);
  }
};

QTEST_GUILESS_MAIN(TimerTest)
#include "test_timer.moc"
