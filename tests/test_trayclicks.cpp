// The tray icon's click rules alone: sequences of host reports with their times, against the
// clicks and double clicks they make and when.

#include <QTest>

#include <sstream>
#include <string>

#include "platform/trayclicks.h"

using platform::TrayAction;
using platform::TrayClickRules;

namespace {

constexpr std::int64_t kInterval = 400;

// Plays "P0 R80 D200" (press, release, host double click at those milliseconds) through the
// rules, with the expiry timer firing at each deadline that comes before the next report, and
// returns what ran: "C400 D200" (click at 400, double click at 200).
std::string Play(const std::string& events) {
  TrayClickRules rules(kInterval);
  std::ostringstream out;
  auto note = [&out](TrayAction a, std::int64_t t) {
    if (a == TrayAction::Click) out << (out.tellp() > 0 ? " " : "") << 'C' << t;
    if (a == TrayAction::DoubleClick) out << (out.tellp() > 0 ? " " : "") << 'D' << t;
  };
  auto expireUntil = [&](std::int64_t until) {
    while (auto due = rules.Deadline()) {
      if (*due > until) break;
      note(rules.Expire(*due), *due);
    }
  };
  std::istringstream in(events);
  std::string ev;
  while (in >> ev) {
    const std::int64_t t = std::stoll(ev.substr(1));
    expireUntil(t);
    switch (ev[0]) {
      case 'P':
        note(rules.Press(t), t);
        break;
      case 'R':
        note(rules.Release(t), t);
        break;
      case 'D':
        note(rules.DoubleClick(t), t);
        break;
      default:
        QTest::qFail(("bad event " + ev).c_str(), __FILE__, __LINE__);
    }
  }
  expireUntil(INT64_MAX);
  return out.str();
}

}  // namespace

class TrayClicksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sequences_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("actions");
    // An XEmbed tray reports press, release and the second press of a double click; a
    // StatusNotifierItem host one Activate per click, played as a press and release at once.
    QTest::newRow("single, XEmbed") << "P0 R90"
                                    << "C400";
    QTest::newRow("single, StatusNotifierItem") << "P0 R0"
                                                << "C400";
    QTest::newRow("double, XEmbed") << "P0 R80 D200 R260"
                                    << "D200";
    QTest::newRow("double, two Activates") << "P0 R0 P250 R250"
                                           << "D250";
    QTest::newRow("two Activates just too far apart") << "P0 R0 P400 R400"
                                                      << "C400 C800";
    QTest::newRow("slow double, XEmbed") << "P0 R80 P450 R520"
                                         << "C400 C850";
    QTest::newRow("slow double, StatusNotifierItem") << "P0 R0 P700 R700"
                                                     << "C400 C1100";
    QTest::newRow("held past the interval: at the release") << "P0 R1000"
                                                            << "C1000";
    QTest::newRow("released as the interval ends") << "P0 R400"
                                                   << "C400";
    QTest::newRow("held, never released") << "P0"
                                          << "";
    QTest::newRow("held, then pressed again") << "P0 P900 R950"
                                              << "C1300";
    QTest::newRow("triple Activate: a double, then a single") << "P0 R0 P200 R200 P300 R300"
                                                              << "D200 C700";
    QTest::newRow("host double after two Activates counts once") << "P0 R0 P200 R200 D210"
                                                                 << "D200";
    QTest::newRow("two doubles in a row, XEmbed") << "P0 R50 D150 R200 P600 R650 D750 R800"
                                                  << "D150 D750";
    QTest::newRow("host double alone") << "D100"
                                       << "D100";
    QTest::newRow("release without a press") << "R100"
                                             << "";
  }
  void sequences() {
    QFETCH(QString, events);
    QFETCH(QString, actions);
    QCOMPARE(QString::fromStdString(Play(events.toStdString())), actions);
  }

  void deadlineOnlyWhileAClickWaits() {
    TrayClickRules rules(kInterval);
    QVERIFY(!rules.Deadline());
    rules.Press(1000);
    QVERIFY(!rules.Deadline());  // held: the release decides
    rules.Release(1100);
    QCOMPARE(rules.Deadline().value_or(-1), 1400);
    QVERIFY(rules.Expire(1399) == TrayAction::None);  // a timer that fires early runs nothing
    QVERIFY(rules.Expire(1400) == TrayAction::Click);
    QVERIFY(!rules.Deadline());
  }
};

QTEST_APPLESS_MAIN(TrayClicksTest)
#include "test_trayclicks.moc"
