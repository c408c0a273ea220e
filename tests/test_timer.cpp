// The poll timer's interval rules.

#include <QTest>

#include <climits>

#include "platform/timer.h"

class TimerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameIntervalKeepsTheCount() {
    platform::Timer timer(1000);
    QTest::qWait(150);
    timer.SetInterval(1000);
    QVERIFY(timer.RemainingMs() <= 860);
  }

  void newIntervalRestartsTheCount() {
    platform::Timer timer(1000);
    QTest::qWait(150);
    timer.SetInterval(1001);
    QVERIFY(timer.RemainingMs() > 950);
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
  // gone, and the count goes on from it.
  void heldTickIsDropped() {
    int ticks = 0;
    platform::Timer timer(300);
    timer.OnTimer = [&](QObject*) { ++ticks; };
    {
      platform::Timer::Hold hold;
      QTest::qWait(400);
      QCOMPARE(ticks, 0);
    }
    QTest::qWait(100);
    QCOMPARE(ticks, 0);
    QVERIFY(timer.RemainingMs() <= 100);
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
